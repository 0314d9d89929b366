// The patient selector against real worklist and archive servers on the
// loopback: what it asks, what it shows, and how it ends every query.

#include <array>
#include <functional>
#include <optional>
#include <tuple>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcsequen.h"

#include "common/DicomPeers.h"
#include "common/PdfFixtures.h"
#include "common/RunProgram.h"
#include "common/TextPdf.h"
#include "common/TestSupport.h"
#include "query/OrvanePatientSelectorListView.h"
#include "query/QueryRetrieveThread.h"
#include "support/DataSetBuilding.h"
#include "support/Elements.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using support::PutAnsiElement;

// Runs the event loop until `done` holds, at most `ms` milliseconds.
template <typename Done>
bool pump(Done done, int ms = 20000) {
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  tick.start(10);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  if (!done()) loop.exec();
  return done();
}

struct WorklistItem {
  std::string charset, name, id, birthDate, sex, accession, requestedProcedure, spsDate, spsDescription;
};

void writeWorklistItem(const fs::path& file, const WorklistItem& w) {
  toolkit::TDcmDataSet ds;
  if (!w.charset.empty()) PutAnsiElement(ds, 0x0008, 0x0005, w.charset);
  PutAnsiElement(ds, 0x0008, 0x0050, w.accession);
  PutAnsiElement(ds, 0x0008, 0x0090, "REFERRER^ONE");
  PutAnsiElement(ds, 0x0010, 0x0010, w.name);
  PutAnsiElement(ds, 0x0010, 0x0020, w.id);
  PutAnsiElement(ds, 0x0010, 0x0030, w.birthDate);
  PutAnsiElement(ds, 0x0010, 0x0040, w.sex);
  PutAnsiElement(ds, 0x0020, 0x000D, "1.2.826.0.1.3680043.2.1125.7." + w.id);
  PutAnsiElement(ds, 0x0040, 0x1001, w.requestedProcedure);
  auto step = ds.StartSeq(0x0040, 0x0100);
  auto put = [&](std::uint16_t g, std::uint16_t e, const std::string& v) {
    auto element = std::make_unique<toolkit::TDcmElement>(g, e);
    element->PutString(v);
    step->Insert(std::move(element));
  };
  put(0x0008, 0x0060, "OT");
  put(0x0040, 0x0001, "STATION1");
  put(0x0040, 0x0002, w.spsDate);
  put(0x0040, 0x0003, "101500");
  put(0x0040, 0x0007, w.spsDescription);
  ASSERT_TRUE(toolkit::TDcmFileFormat(ds).SaveFile(file.string()).Good());
}

class PatientSelector : public ::testing::Test {
 protected:
  void SetUp() override {
    view.setListTree(&rows);
    view.setStudiesListView(&studies);
    view.setPacsHostName("127.0.0.1");
    view.setCallingAET("QUILLTEST");
    view.setTimeout(5000);
    QObject::connect(&view, &TOrvanePatientSelectorListView::OnSearchCompleted, [this] {
      completedWithCount.push_back(view.NumberOfItems);
    });
    QObject::connect(&view, &TOrvanePatientSelectorListView::queryFinished, [this](const QString& error, bool current) {
      if (!current) {
        droppedResponses.push_back(view.NumberOfItems);
        return;
      }
      ++finished;
      lastError = error;
    });
    QObject::connect(&view, &TOrvanePatientSelectorListView::OnPatientSelected,
                     [this](const TPatientData& p) { selectedIds.push_back(p.ID_0010_0020); });
    writePdf(pdf.string(), {{}});
  }

  // Runs one search to its end.
  void searchAndWait() {
    const int before = finished;
    view.Search();
    ASSERT_TRUE(pump([&] { return finished > before; }));
  }

  void startWorklist(const std::vector<WorklistItem>& items) {
    fs::create_directories(dir / "wl/WORKLIST");
    for (std::size_t i = 0; i < items.size(); ++i) {
      writeWorklistItem(dir / "wl/WORKLIST" / ("item" + std::to_string(i) + ".wl"), items[i]);
    }
    port = freeLoopbackPort();
    server = startWlmscpfs((dir / "wl").string(), "WORKLIST", port);
    view.setPacsPort(static_cast<std::uint32_t>(port));
    view.setPacsAET("WORKLIST");
    view.setInformationModel(INFORMATION_MODEL_MODALITY_WORKLIST);
  }

  // An archive holding one object per (patient ID, name, study UID).
  void startArchive(const std::vector<std::array<std::string, 3>>& objects) {
    const auto db = dir / "db";
    fs::create_directories(db);
    std::vector<std::string> files;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      TDataSetParameters p;
      p.PatientID_0010_0020 = objects[i][0];
      p.PatientName_0010_0010 = objects[i][1];
      p.StudyInstanceUID_0020_000D = objects[i][2];
      p.StudyID_0020_0010 = "ST" + std::to_string(i);
      p.StudyDate_0008_0020 = "2026120" + std::to_string(i % 9 + 1);
      p.StudyDescription_0008_1030 = "Letter " + std::to_string(i);
      std::unique_ptr<toolkit::TDcmDataSet> ds;
      ASSERT_TRUE(support::CreateFillDataSet(0, INFORMATION_MODEL_PATIENT_ROOT, ds, support::kEncapsulatedPdfStorage,
                                             "", p));
      ASSERT_TRUE(support::CreatePDFDataSet(*ds, ""));
      support::AddPdfToDataSet(pdf.string(), *ds);
      const auto file = (dir / ("object" + std::to_string(i) + ".dcm")).string();
      ASSERT_TRUE(toolkit::TDcmFileFormat(*ds).SaveFile(file).Good());
      files.push_back(file);
    }
    std::vector<std::string> index {db.string()};
    index.insert(index.end(), files.begin(), files.end());
    ASSERT_EQ(runProgram("/usr/bin/dcmqridx", index).status, 0);
    port = freeLoopbackPort();
    writeFile(dir / "dcmqrscp.cfg", dcmqrscpConfig(port, "ARCHIVE", db.string()));
    server = startDcmqrscp((dir / "dcmqrscp.cfg").string(), port);
    view.setPacsPort(static_cast<std::uint32_t>(port));
    view.setPacsAET("ARCHIVE");
  }

  TempDir dir;
  ScopedEnv local {"XDG_DATA_HOME", (dir / "local").string()};
  fs::path pdf = dir / "doc.pdf";
  TListTree rows;
  QTreeWidget studies;
  TOrvanePatientSelectorListView view;
  int port = 0;
  std::unique_ptr<PeerProcess> server;
  std::vector<int> completedWithCount;
  std::vector<std::string> selectedIds;
  int finished = 0;  // ends of the current query
  QString lastError;
  std::vector<int> droppedResponses;  // response count of every query that a newer one replaced
};

TEST_F(PatientSelector, WorklistRowsShowSixColumnsAndTheStepDateAsADate) {
  startWorklist({{"ISO_IR 126", "\xC1\xCB\xC6\xC1^B", "WL1", "19700101", "F", "ACC1", "RP1", "20261213", "Scan letter"},
                 {"", "DOE^JOHN", "WL2", "19800202", "M", "", "RP2", "20261214", "Referral"}});
  searchAndWait();

  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(view.model()->columnCount(), 6);
  // Each column as wide as designed, wider only where its caption needs it.
  const int widths[] = {150, 85, 75, 80, 105, 95};
  const int margin = view.header()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view.header());
  for (int c = 0; c < 6; ++c) {
    const QString caption = view.model()->headerData(c, Qt::Horizontal).toString();
    const int needed = QFontMetrics(view.header()->font()).horizontalAdvance(caption) + 2 * margin;
    EXPECT_EQ(view.columnWidth(c), std::max(widths[c], needed)) << c;
  }
  EXPECT_EQ(view.model()->headerData(3, Qt::Horizontal).toString(), "Req. Proc. ID");
  int greek = rows[0]->patient().ID_0010_0020 == "WL1" ? 0 : 1;
  EXPECT_EQ(view.HandleOwnerData(greek, 0), QString::fromUtf8("\xCE\x91\xCE\x9B\xCE\x96\xCE\x91^B"));
  // The step's date and time.
  EXPECT_EQ(view.HandleOwnerData(greek, 5), TOrvanePatientSelectorListView::FormatDate(QDate(2026, 12, 13)) + " 10:15");
  EXPECT_EQ(view.HandleOwnerData(1 - greek, 2), ">Unknown<");
  const TPatientData& p = rows[static_cast<std::size_t>(greek)]->patient();
  EXPECT_EQ(p.MWL_AccessionNumber_0008_0050, "ACC1");
  EXPECT_EQ(p.MWL_SeqSPSAET_0040_0001, "STATION1");
  EXPECT_EQ(p.MWL_SeqSPSStartTime_0040_0003, "101500");
  EXPECT_EQ(p.MWL_ReferringPhysicianName_0008_0090, "REFERRER^ONE");
  EXPECT_EQ(rows[0]->Studies(), nullptr);

  // Results first (count of the previous query), then the end with the new count.
  EXPECT_EQ(completedWithCount, (std::vector<int> {0, 2}));
  EXPECT_EQ(view.NumberOfItems, 2);
  EXPECT_EQ(view.SelectedItem(), 0);

  studies.addTopLevelItem(new QTreeWidgetItem(QStringList {"stale"}));
  view.selectRow(1);
  EXPECT_EQ(studies.topLevelItemCount(), 0);
  EXPECT_FALSE(view.queryRunning());  // a worklist patient has no studies to ask for
  EXPECT_EQ(selectedIds.size(), 2u);  // fired before and after the studies
}

// Worklist items written as dump2dcm reads them: one "(gggg,eeee) VR [value]"
// per line, the values' bytes as they stand.
void dumpWorklistItem(const fs::path& file, const std::string& dump) {
  const auto text = file.string() + ".dump";
  writeFile(text, dump);
  ASSERT_EQ(runProgram("/usr/bin/dump2dcm", {"-q", text, file.string()}).status, 0);
}

TEST_F(PatientSelector, WorklistNamesKeepTheirBytesAndDecodeForDisplay) {
  const fs::path folder = dir / "wl/WORKLIST";
  fs::create_directories(folder);
  const struct {
    const char* id;
    std::string charset;
    std::string name;
    const char* display;  // UTF-8
  } items[] = {
      {"LATIN", "ISO_IR 100", "M\xFCller^Hans", "M\xC3\xBCller^Hans"},
      {"JAPANESE", "\\ISO 2022 IR 87",
       "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B",
       "Yamada^Tarou=\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E="
       "\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0^\xE3\x81\x9F\xE3\x82\x8D\xE3\x81\x86"},
      {"UNICODE", "ISO_IR 192", "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1",
       "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1"},
      {"PLAIN", "", "DOE^JOHN", "DOE^JOHN"},
  };
  for (const auto& item : items) {
    std::string dump;
    if (!item.charset.empty()) dump += "(0008,0005) CS [" + item.charset + "]\n";
    dump += "(0010,0010) PN [" + item.name + "]\n(0010,0020) LO [" + item.id + "]\n";
    dumpWorklistItem(folder / (std::string(item.id) + ".wl"), dump);
  }
  // One item with every field the worklist rows take over.
  dumpWorklistItem(folder / "full.wl",
                   "(0008,0050) SH [ACC9]\n(0008,0090) PN [HOUSE^GREGORY]\n(0010,0010) PN [FULL^ITEM]\n"
                   "(0010,0020) LO [FULL]\n(0010,0030) DA [19700101]\n(0010,0040) CS [M]\n"
                   "(0010,1000) LO [OTHER1\\OTHER2]\n(0020,000d) UI [1.2.826.0.1.3680043.2.1125.99]\n"
                   "(0040,1001) SH [RP9]\n(0040,0100) SQ (Sequence with undefined length)\n"
                   "(fffe,e000) na (Item with undefined length)\n(0008,0060) CS [OT]\n(0040,0001) AE [STATION9]\n"
                   "(0040,0002) DA [20261224]\n(0040,0003) TM [083000]\n(0040,0007) LO [Scan of the letter]\n"
                   "(fffe,e00d) na\n(fffe,e0dd) na\n");
  port = freeLoopbackPort();
  server = startWlmscpfs((dir / "wl").string(), "WORKLIST", port);
  view.setPacsPort(static_cast<std::uint32_t>(port));
  view.setPacsAET("WORKLIST");
  view.setInformationModel(INFORMATION_MODEL_MODALITY_WORKLIST);
  searchAndWait();

  std::map<std::string, const TPatientData*> byId;
  for (const auto& row : rows) byId[row->patient().ID_0010_0020] = &row->patient();
  ASSERT_EQ(byId.size(), 5u) << lastError.toStdString();
  for (const auto& item : items) {
    SCOPED_TRACE(item.id);
    const TPatientData& p = *byId.at(item.id);
    EXPECT_EQ(p.Name_0010_0010, item.name);
    EXPECT_EQ(p.CharacterSet_0008_0005, item.charset);
    EXPECT_EQ(p.UTF8DisplayName, QString::fromUtf8(item.display));
  }
  const TPatientData& full = *byId.at("FULL");
  EXPECT_EQ(full.MWL_AccessionNumber_0008_0050, "ACC9");
  EXPECT_EQ(full.MWL_ReferringPhysicianName_0008_0090, "HOUSE^GREGORY");
  EXPECT_EQ(full.MWL_OtherPatientIds_0010_1000, "OTHER1\\OTHER2");
  EXPECT_EQ(full.MWL_StudyInstanceUID_0020_000D, "1.2.826.0.1.3680043.2.1125.99");
  EXPECT_EQ(full.MWL_RequestedProcedureID_0040_1001, "RP9");
  EXPECT_EQ(full.MWL_SeqModality_0008_0060, "OT");
  EXPECT_EQ(full.MWL_SeqSPSAET_0040_0001, "STATION9");
  EXPECT_EQ(full.MWL_SeqSPSStartDate_0040_0002, "20261224");
  EXPECT_EQ(full.MWL_SeqSPSDescription_0040_0007, "Scan of the letter");
  EXPECT_EQ(full.MWL_SeqSPSStartTime_0040_0003, "083000");
  EXPECT_EQ(full.BirthDate_0010_0030, "19700101");
  EXPECT_EQ(full.Sex_0010_0040, "M");
}

TEST_F(PatientSelector, StudyRootGroupsStudiesByPatientIdWithCase) {
  startArchive({{"P1", "ALPHA^A", "1.2.826.0.1.3680043.2.1125.91"},
                {"P1", "ALPHA^A", "1.2.826.0.1.3680043.2.1125.92"},
                {"p1", "alpha^a", "1.2.826.0.1.3680043.2.1125.93"}});
  view.setInformationModel(INFORMATION_MODEL_STUDY_ROOT);
  searchAndWait();

  ASSERT_EQ(rows.size(), 2u) << lastError.toStdString();
  std::map<std::string, std::size_t> studiesOf;
  for (const auto& row : rows) {
    ASSERT_NE(row->Studies(), nullptr);
    studiesOf[row->patient().ID_0010_0020] = row->Studies()->size();
  }
  EXPECT_EQ(studiesOf, (std::map<std::string, std::size_t> {{"P1", 2}, {"p1", 1}}));
  EXPECT_EQ(view.model()->columnCount(), 4);

  const int upper = rows[0]->patient().ID_0010_0020 == "P1" ? 0 : 1;
  view.selectRow(upper);
  EXPECT_FALSE(view.queryRunning());  // known studies are shown at once
  EXPECT_EQ(studies.topLevelItemCount(), 2);
}

TEST_F(PatientSelector, PatientRootAsksForStudiesOnceAndKeepsThem) {
  startArchive({{"A1", "ANNA^A", "1.2.826.0.1.3680043.2.1125.81"},
                {"A1", "ANNA^A", "1.2.826.0.1.3680043.2.1125.82"},
                {"B2", "BERT^B", "1.2.826.0.1.3680043.2.1125.83"}});
  view.setInformationModel(INFORMATION_MODEL_PATIENT_ROOT);
  searchAndWait();
  ASSERT_EQ(rows.size(), 2u) << lastError.toStdString();
  EXPECT_EQ(rows[0]->Studies(), nullptr);

  const int anna = rows[0]->patient().ID_0010_0020 == "A1" ? 0 : 1;
  int before = finished;
  view.selectRow(anna);
  EXPECT_TRUE(view.queryRunning());
  ASSERT_TRUE(pump([&] { return finished > before; }));
  ASSERT_NE(rows[static_cast<std::size_t>(anna)]->Studies(), nullptr) << lastError.toStdString() << " n=" << view.NumberOfItems;
  EXPECT_EQ(rows[static_cast<std::size_t>(anna)]->Studies()->size(), 2u);
  EXPECT_EQ(studies.topLevelItemCount(), 2);
  EXPECT_EQ(view.NumberOfItems, 2);  // the study count, not the patient count

  before = finished;
  view.selectRow(1 - anna);
  ASSERT_TRUE(pump([&] { return finished > before; }));
  view.selectRow(anna);
  EXPECT_FALSE(view.queryRunning());
  EXPECT_EQ(studies.topLevelItemCount(), 2);
  const std::set<QString> ids {studies.topLevelItem(0)->text(0), studies.topLevelItem(1)->text(0)};
  EXPECT_EQ(ids, (std::set<QString> {"ST0", "ST1"}));
}

TEST_F(PatientSelector, FailedSearchShowsItsTextAndStillFinishes) {
  const int closed = freeLoopbackPort();
  const int refusing = freeLoopbackPort();
  auto refuser = startTestScp("refuse", refusing);
  startWorklist({});
  const struct {
    int port;
    const char* aet;
    const char* text;
    const char* detail;  // the toolkit's words, in the lines' tooltip
  } cases[] = {
      {closed, "WORKLIST", "refused the connection", "Connection refused"},
      {port, "NOBODY", "does not answer to the AE title NOBODY", "Called AE Title Not Recognized"},
      {refusing, "WORKLIST", "No presentation context", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    view.setPacsPort(static_cast<std::uint32_t>(c.port));
    view.setPacsAET(c.aet);
    completedWithCount.clear();
    searchAndWait();
    EXPECT_TRUE(view.errorLines().join("\n").contains(c.text)) << view.errorLines().join("\n").toStdString();
    EXPECT_TRUE(view.model()->data(view.model()->index(0, 0), Qt::ToolTipRole).toString().contains(c.detail));
    EXPECT_EQ(view.model()->columnCount(), 1);
    EXPECT_EQ(view.columnWidth(0), 1000);
    EXPECT_EQ(view.model()->rowCount(), view.errorLines().size());
    EXPECT_EQ(completedWithCount.size(), 1u);  // only the end
  }
  // An empty result: no rows, nothing selected.
  view.setPacsPort(static_cast<std::uint32_t>(port));
  view.setPacsAET("WORKLIST");
  searchAndWait();
  EXPECT_EQ(view.model()->rowCount(), 0);
  EXPECT_EQ(view.SelectedItem(), -1);
}

// Clear leaves nothing to pick: no patient, no message, no study, and a
// search it stopped shows none of its answers, not even after it has ended.
TEST_F(PatientSelector, ClearEmptiesEveryKindOfRowAndStopsTheRunningSearch) {
  startArchive({{"C1", "CLEAR^ONE", "1.2.826.0.1.3680043.2.1125.71"},
                {"C1", "CLEAR^ONE", "1.2.826.0.1.3680043.2.1125.72"}});
  const int archive = port;
  const int silent = freeLoopbackPort();
  auto silentPeer = startTestFindScp("silent", silent, 2, 0);
  const struct {
    const char* name;
    int port;
    bool waitForEnd;  // false: Clear while the search runs
  } cases[] = {
      {"patients and their studies", archive, true},
      {"message rows", freeLoopbackPort(), true},
      {"a search that still runs", silent, false},
  };
  view.setInformationModel(INFORMATION_MODEL_STUDY_ROOT);
  view.setTimeout(1000);  // the silent peer's find ends after it
  int dropped = 0;
  QObject::connect(&view, &TOrvanePatientSelectorListView::queryFinished,
                   [&](const QString&, bool current) { dropped += !current; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.setPacsPort(static_cast<std::uint32_t>(c.port));
    view.setPacsAET(c.port == silent ? "ANYONE" : "ARCHIVE");
    if (c.waitForEnd) {
      searchAndWait();
      ASSERT_GT(view.model()->rowCount(), 0);
      if (!rows.empty()) {
        view.selectRow(0);
        ASSERT_EQ(studies.topLevelItemCount(), 2);
      }
    } else {
      view.Search();
      QCoreApplication::sendPostedEvents(&view);  // the search is under way
      ASSERT_TRUE(view.queryRunning());
    }
    completedWithCount.clear();
    dropped = 0;
    view.Clear();
    EXPECT_FALSE(view.queryRunning());
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(view.errorLines().isEmpty());
    EXPECT_EQ(studies.topLevelItemCount(), 0);
    EXPECT_EQ(view.SelectedItem(), -1);
    view.showAllRows();  // a column click shows what the list still holds
    EXPECT_EQ(view.model()->rowCount(), 0);
    if (!c.waitForEnd) {
      ASSERT_TRUE(pump([&] { return dropped > 0; }));
      QCoreApplication::processEvents();
      EXPECT_EQ(view.model()->rowCount(), 0);
      EXPECT_TRUE(rows.empty());
      EXPECT_TRUE(completedWithCount.empty());  // the host hears nothing of it
    }
  }
  // The next search fills the list again.
  view.setPacsPort(static_cast<std::uint32_t>(archive));
  view.setPacsAET("ARCHIVE");
  searchAndWait();
  EXPECT_EQ(rows.size(), 1u);
}

// A new search while the slow archive is being asked, at every stage of that
// query. The new search waits for the old one, so the old find must never be
// answered in full (a lost C-CANCEL lets the slow archive send all 40
// answers). The archive sees either no find or a find cancelled after its
// first answers: a cancel sent before any answer can overtake the find itself.
// Only the new search's rows are shown, and its end is told apart from the
// dropped query's, which is reported first.
TEST_F(PatientSelector, NewSearchStopsTheRunningOneAtAnyStage) {
  const int slow = freeLoopbackPort();
  const auto marker = dir / "cancelled";
  auto slowPeer = std::make_unique<PeerProcess>(
      QH_TEST_STORE_SCP,
      std::vector<std::string> {"--port", std::to_string(slow), "--mode", "slowfind", "--marker", marker.string()}, slow);
  startWorklist({{"", "FAST^ONE", "F1", "", "", "", "", "20261213", ""}});
  const int fast = port;
  // How long the slow query runs first: from its association under way
  // through its find being written to its answers arriving.
  for (const int us : {0, 200, 500, 1000, 2000, 5000, 20000, 700000}) {
    SCOPED_TRACE(us);
    fs::remove(marker);
    droppedResponses.clear();
    view.setPacsPort(static_cast<std::uint32_t>(slow));
    view.Search();
    QCoreApplication::sendPostedEvents(&view);  // starts the worker now
    ASSERT_TRUE(view.queryRunning());
    std::this_thread::sleep_for(std::chrono::microseconds(us));

    view.setPacsPort(static_cast<std::uint32_t>(fast));
    searchAndWait();
    ASSERT_EQ(droppedResponses.size(), 1u);
    EXPECT_LT(droppedResponses[0], 40);
    EXPECT_EQ(fs::exists(marker), droppedResponses[0] > 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->patient().ID_0010_0020, "F1");
    EXPECT_EQ(view.model()->rowCount(), 1);
  }
}

TEST_F(PatientSelector, FirstColumnSortsByRawNameBytes) {
  for (const char* name : {"bob", "Alice", "alice", "Bob"}) {
    auto row = std::make_unique<TListViewData>();
    TPatientData p;
    p.Name_0010_0010 = name;
    p.UTF8DisplayName = name;
    row->setPatientData(p);
    rows.push_back(std::move(row));
  }
  view.header()->sectionClicked(1);
  EXPECT_EQ(rows[0]->patient().Name_0010_0010, "bob");  // other columns only refresh
  view.header()->sectionClicked(0);
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r->patient().Name_0010_0010);
  EXPECT_EQ(order, (std::vector<std::string> {"Alice", "Bob", "alice", "bob"}));
}

// One date form everywhere, the locale's, never a two-digit year.
TEST(FormatDicomDate, TheLocalesShortDateWithFourDigitYearsOrAsReceived) {
  const QLocale before;
  const struct {
    const char* locale;
    const char* shown;
  } cases[] = {{"en_US", "12/24/1955"}, {"de_DE", "24.12.1955"}, {"en_GB", "24/12/1955"}, {"ja_JP", "1955/12/24"}};
  for (const auto& c : cases) {
    QLocale::setDefault(QLocale(c.locale));
    EXPECT_EQ(TOrvanePatientSelectorListView::FormatDicomDate("19551224"), c.shown) << c.locale;
  }
  QLocale::setDefault(before);
  for (const char* odd : {"2026", "20261340", "2026-12-13", "abcdefgh"}) {
    EXPECT_EQ(TOrvanePatientSelectorListView::FormatDicomDate(odd), odd);
  }
}

TEST_F(PatientSelector, FindToolWritesEveryByteAndItsStatus) {
  startWorklist({{"ISO_IR 126", "\xC1\xCB\xC6\xC1^B", "WL1", "19700101", "F", "ACC1", "RP1", "20261213", "Scan"}});
  const auto r = runProgram(QH_FIND_TOOL, {"--model", "mwl", "--host", "127.0.0.1", "--port", std::to_string(port),
                                           "--aet", "WORKLIST", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Raw bytes C1 CB C6 C1 as the code points U+00C1...; the display name decoded as Greek.
  EXPECT_NE(r.out.find("\"Name_0010_0010\":\"\xC3\x81\xC3\x8B\xC3\x86\xC3\x81^B\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"UTF8DisplayName\":\"\xCE\x91\xCE\x9B\xCE\x96\xCE\x91^B\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"MWL_RequestedProcedureID_0040_1001\":\"RP1\""), std::string::npos);

  // Told apart also where the system would say it in German.
  ScopedEnv german {"LC_ALL", "de_DE.UTF-8"};
  const auto failed = runProgram(QH_FIND_TOOL, {"--model", "mwl", "--host", "127.0.0.1", "--port",
                                                std::to_string(freeLoopbackPort()), "--aet", "WORKLIST"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("refused the connection"), std::string::npos) << failed.err;
  EXPECT_EQ(runProgram(QH_FIND_TOOL, {"--model", "series", "--host", "h", "--port", "1", "--aet", "A"}).status, 2);
  EXPECT_EQ(runProgram(QH_FIND_TOOL, {"--model", "mwl", "--port", "1", "--aet", "A"}).status, 2);
}

// "--name" is the tool's, not Qt's; and an SSH terminal's QT_QPA_PLATFORM=xcb
// without a display does not stop it.
TEST_F(PatientSelector, FindToolReadsItsOwnArgumentsAndNeedsNoDisplay) {
  startWorklist({{"ISO_IR 100", "SMITH^ANN", "WL1", "19700101", "F", "ACC1", "RP1", "20261213", "Scan"},
                 {"ISO_IR 100", "XYZ^BOB", "WL2", "19700101", "M", "ACC2", "RP2", "20261213", "Scan"}});
  const auto r = runProgram("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", QH_FIND_TOOL,
                                             "--model", "mwl", "--host", "127.0.0.1", "--port", std::to_string(port),
                                             "--aet", "WORKLIST", "--name", "XYZ*", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"WL2\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"WL1\""), std::string::npos) << r.out;
}

TEST_F(PatientSelector, FindToolListsTheStudiesOfOnePatient) {
  startArchive({{"A1", "ANNA^A", "1.2.826.0.1.3680043.2.1125.71"}, {"A1", "ANNA^A", "1.2.826.0.1.3680043.2.1125.72"}});
  const auto r = runProgram(QH_FIND_TOOL, {"--model", "patient", "--host", "127.0.0.1", "--port", std::to_string(port),
                                           "--aet", "ARCHIVE", "--studies-of", "A1", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"InstanceUID_0020_000D\":\"1.2.826.0.1.3680043.2.1125.71\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"InstanceUID_0020_000D\":\"1.2.826.0.1.3680043.2.1125.72\""), std::string::npos) << r.out;
}


// Every way a worklist or archive can fail in the middle of a find ends the
// search with an error: the rows that arrived stay, under message rows that
// call the list incomplete; nothing is shown as a complete answer.
TEST_F(PatientSelector, FindsThatFailMidwayEndWithAnErrorOverWhatArrived) {
  view.setTimeout(1000);  // the silent peer is given up after it
  const struct {
    const char* mode;
    INFORMATION_MODEL model;
    int pending, bad;
    std::vector<std::string> ids;  // the rows that must show, in order
    const char* error;             // part of the error; empty: the search ran to its end
  } cases[] = {
      {"success", INFORMATION_MODEL_MODALITY_WORKLIST, 3, 0, {"P1", "P2", "P3"}, ""},
      {"status:C000", INFORMATION_MODEL_MODALITY_WORKLIST, 3, 0, {"P1", "P2", "P3"}, "status 0xC000"},
      {"status:A700", INFORMATION_MODEL_STUDY_ROOT, 0, 0, {}, "status 0xA700 (out of resources)"},
      {"close", INFORMATION_MODEL_MODALITY_WORKLIST, 3, 0, {"P1", "P2", "P3"}, "broke off the connection"},
      {"abort", INFORMATION_MODEL_PATIENT_ROOT, 3, 0, {"P1", "P2", "P3"}, "broke off the connection"},
      {"truncated", INFORMATION_MODEL_STUDY_ROOT, 3, 2, {"P1", "P3"}, "Answer 2 carried a damaged data set"},
      {"truncated", INFORMATION_MODEL_MODALITY_WORKLIST, 3, 1, {"P2", "P3"}, "Answer 1 carried a damaged data set"},
      {"garbage", INFORMATION_MODEL_MODALITY_WORKLIST, 3, 2, {"P1"}, "could not be read"},
      {"silent", INFORMATION_MODEL_MODALITY_WORKLIST, 3, 0, {"P1", "P2", "P3"}, "no answer within 1 s"},
  };
  bool failedAtCompletion = false;
  QObject::connect(&view, &TOrvanePatientSelectorListView::OnSearchCompleted,
                   [&] { failedAtCompletion = !view.searchError().isEmpty(); });
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.model));
    const int peerPort = freeLoopbackPort();
    auto peer = startTestFindScp(c.mode, peerPort, c.pending, c.bad);
    view.setPacsPort(static_cast<std::uint32_t>(peerPort));
    view.setPacsAET("ANYONE");
    view.setInformationModel(c.model);
    rows.clear();
    searchAndWait();

    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row->patient().ID_0010_0020);
    EXPECT_EQ(ids, c.ids);
    const bool failed = std::string(c.error).size() > 0;
    EXPECT_TRUE(lastError.contains(c.error)) << lastError.toStdString();
    EXPECT_EQ(lastError.isEmpty(), !failed);
    EXPECT_EQ(failedAtCompletion, failed);  // what OnSearchCompleted's handler reads
    EXPECT_EQ(view.listIncomplete(), failed && !c.ids.empty());
    const int messages = static_cast<int>(view.errorLines().size());
    EXPECT_EQ(messages > 0, failed);
    if (failed && !c.ids.empty()) {
      EXPECT_TRUE(view.errorLines().front().startsWith("Incomplete list: ")) << view.errorLines().join("|").toStdString();
      EXPECT_EQ(view.model()->rowCount(), messages + static_cast<int>(c.ids.size()));
      EXPECT_EQ(view.HandleOwnerData(0, 0), view.errorLines().front());
      EXPECT_EQ(view.HandleOwnerData(messages, 1), QString::fromStdString(c.ids.front()));
      // Picking a row below the messages picks that patient.
      view.selectRow(0);
      ASSERT_FALSE(selectedIds.empty());
      EXPECT_EQ(selectedIds.back(), c.ids.front());
      if (view.queryRunning()) ASSERT_TRUE(pump([&] { return !view.queryRunning(); }));
    } else if (failed) {
      EXPECT_EQ(view.model()->columnCount(), 1);
      EXPECT_EQ(view.model()->rowCount(), messages);
    } else {
      EXPECT_EQ(view.model()->rowCount(), static_cast<int>(c.ids.size()));
    }
  }
}

// A peer with more matches than the list keeps is asked to stop; the first
// matches stay, and the list says there are more.
TEST_F(PatientSelector, TooManyMatchesAreCancelledAtTheCap) {
  const int peerPort = freeLoopbackPort();
  const auto marker = dir / "flood";
  auto peer = startTestFindScp("flood", peerPort, 4 * kMaxMatches, 0, marker.string());
  view.setPacsPort(static_cast<std::uint32_t>(peerPort));
  view.setPacsAET("ANYONE");
  view.setInformationModel(INFORMATION_MODEL_MODALITY_WORKLIST);
  searchAndWait();

  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kMaxMatches));
  EXPECT_EQ(rows.front()->patient().ID_0010_0020, "P1");
  EXPECT_EQ(rows.back()->patient().ID_0010_0020, "P" + std::to_string(kMaxMatches));
  EXPECT_TRUE(lastError.contains("more matches than shown; refine the search")) << lastError.toStdString();
  EXPECT_TRUE(view.listIncomplete());
  EXPECT_EQ(readFile(marker).rfind("cancelled after", 0), 0u) << readFile(marker);

  const auto tool = runProgram(QH_FIND_TOOL, {"--model", "mwl", "--host", "127.0.0.1", "--port",
                                              std::to_string(peerPort), "--aet", "ANYONE", "--json"});
  EXPECT_EQ(tool.status, 1);
  EXPECT_EQ(tool.out.rfind("{\"incomplete\":true,", 0), 0u) << tool.out.substr(0, 200);
  std::size_t count = 0;
  for (std::size_t at = tool.out.find("\"ID_0010_0020\""); at != std::string::npos && count <= 2u * kMaxMatches;
       at = tool.out.find("\"ID_0010_0020\"", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, static_cast<std::size_t>(kMaxMatches));
  EXPECT_NE(tool.err.find("more matches than shown; refine the search"), std::string::npos) << tool.err;
}

// Answers without (0008,0005) but with 8-bit bytes (wlmscpfs without -csk):
// the record declares a set that holds the bytes, UTF-8 when they are valid
// UTF-8, else ISO_IR 100, and the name shows right. With the set kept
// (-csk), a declared UTF-8 name that is not valid UTF-8 still shows.
TEST_F(PatientSelector, AnswersWithoutCharacterSetDeclareOneThatHoldsTheirBytes) {
  const struct {
    const char* id;
    std::string fileCharset, name, description;
    bool keepCharset;            // served by wlmscpfs -csk
    std::string recordCharset;   // what the record declares
    const char* display;         // UTF-8
  } items[] = {
      {"LATIN", "ISO_IR 100", "M\xFCller^Hans", "R\xF6ntgen", false, "ISO_IR 100", "M\xC3\xBCller^Hans"},
      {"UTF8", "ISO_IR 192", "M\xC3\xBCller^J\xC3\xBCrgen", "R\xC3\xB6ntgen", false, "ISO_IR 192",
       "M\xC3\xBCller^J\xC3\xBCrgen"},
      {"MIXED", "", "M\xC3\xBCller^Hans", "R\xF6ntgen", false, "ISO_IR 100", "M\xC3\x83\xC2\xBCller^Hans"},
      {"PLAIN", "ISO_IR 100", "DOE^JOHN", "Scan", false, "", "DOE^JOHN"},
      {"BROKEN", "ISO_IR 192", "M\xFCller^Hans", "Scan", true, "ISO_IR 192", "M\xEF\xBF\xBDller^Hans"},
  };
  for (const bool keep : {false, true}) {
    const fs::path folder = dir / (keep ? "kept" : "plain") / "WORKLIST";
    fs::create_directories(folder);
    for (const auto& item : items) {
      if (item.keepCharset != keep) continue;
      std::string dump;
      if (!item.fileCharset.empty()) dump += "(0008,0005) CS [" + item.fileCharset + "]\n";
      dump += "(0010,0010) PN [" + item.name + "]\n(0010,0020) LO [" + item.id + "]\n";
      dump += "(0040,0100) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
              "(0040,0007) LO [" + item.description + "]\n(fffe,e00d) na\n(fffe,e0dd) na\n";
      dumpWorklistItem(folder / (std::string(item.id) + ".wl"), dump);
    }
  }
  if (FILE* f = std::fopen((dir / "plain/WORKLIST/lockfile").c_str(), "a")) std::fclose(f);
  const int plainPort = freeLoopbackPort();
  PeerProcess plain("wlmscpfs", {"-dfr", "-dfp", (dir / "plain").string(), std::to_string(plainPort)}, plainPort);
  const int keptPort = freeLoopbackPort();
  auto kept = startWlmscpfs((dir / "kept").string(), "WORKLIST", keptPort);
  view.setPacsAET("WORKLIST");
  view.setInformationModel(INFORMATION_MODEL_MODALITY_WORKLIST);

  std::map<std::string, TPatientData> byId;
  std::map<std::string, QString> descriptionShown;
  for (const int p : {plainPort, keptPort}) {
    view.setPacsPort(static_cast<std::uint32_t>(p));
    searchAndWait();
    ASSERT_TRUE(lastError.isEmpty()) << lastError.toStdString();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      byId[rows[r]->patient().ID_0010_0020] = rows[r]->patient();
      descriptionShown[rows[r]->patient().ID_0010_0020] = view.HandleOwnerData(static_cast<int>(r), 4);
    }
  }
  ASSERT_EQ(byId.size(), std::size(items));
  for (const auto& item : items) {
    SCOPED_TRACE(item.id);
    const TPatientData& p = byId.at(item.id);
    EXPECT_EQ(p.Name_0010_0010, item.name);  // the bytes stay as sent
    EXPECT_EQ(p.CharacterSet_0008_0005, item.recordCharset);
    EXPECT_EQ(p.UTF8DisplayName, QString::fromUtf8(item.display));
  }
  EXPECT_EQ(descriptionShown.at("LATIN"), QString::fromUtf8("R\xC3\xB6ntgen"));
  EXPECT_EQ(descriptionShown.at("UTF8"), QString::fromUtf8("R\xC3\xB6ntgen"));
}

// quillharbor-find on a failing peer still prints what arrived, marked
// incomplete, says why on stderr and ends with 1.
TEST_F(PatientSelector, FindToolSaysWhenAQueryFailed) {
  const struct {
    const char* mode;
    bool json;
    bool studiesOf;  // one patient's studies (Patient Root) instead of the worklist search
    int status;
    std::vector<const char*> out;  // in stdout, in this order
    const char* err;
  } cases[] = {
      {"success", true, false, 0, {"[{\"CharacterSet_0008_0005\"", "\"P3\""}, ""},
      // The archive's own words come with its status.
      {"status:C000", true, false, 1,
       {"{\"incomplete\":true,\"error\":\"The search failed", "\"patients\":[", "\"P3\""},
       "status 0xC000 (unable to process): Wildcards are not allowed."},
      {"abort", false, false, 1, {"PENDING^1", "PENDING^3", "(incomplete list)"}, "broke off the connection"},
      {"status:A700", true, false, 1, {"{\"incomplete\":true,", "\"patients\":[]}"}, "0xA700"},
      // The peer answers with P1, P2 and P3 whatever is asked: only P1's study is P1's.
      {"status:C000", true, true, 1, {"{\"incomplete\":true,", "\"studies\":[", "\"ST1\"", "]}"}, "0xC000"},
      {"close", false, true, 1, {"ST1", "(incomplete list)"}, "broke off the connection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.studiesOf ? " studies" : ""));
    const int peerPort = freeLoopbackPort();
    auto peer = startTestFindScp(c.mode, peerPort, std::string(c.mode) == "status:A700" ? 0 : 3, 2, "",
                                 std::string(c.mode) == "status:C000" ? "Wildcards are not allowed" : "");
    std::vector<std::string> args {"--model", c.studiesOf ? "patient" : "mwl", "--host", "127.0.0.1", "--port",
                                   std::to_string(peerPort), "--aet", "ANYONE"};
    if (c.studiesOf) args.insert(args.end(), {"--studies-of", "P1"});
    if (c.json) args.push_back("--json");
    const auto r = runProgram(QH_FIND_TOOL, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::size_t at = 0;
    for (const char* part : c.out) {
      at = r.out.find(part, at);
      EXPECT_NE(at, std::string::npos) << part << "\n" << r.out;
      if (at == std::string::npos) break;
    }
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// What a user sees of quillharbor-find outside the search itself.
TEST_F(PatientSelector, FindToolHelpAndTableText) {
  ScopedEnv noRuntimeDir {"XDG_RUNTIME_DIR", std::nullopt};
  const auto help = runProgram(QH_FIND_TOOL, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: quillharbor-find", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");  // no note of Qt's about XDG_RUNTIME_DIR

  // One name of 8-bit characters and control bytes (ESC, BEL) in other fields.
  const fs::path folder = dir / "wl/WORKLIST";
  fs::create_directories(folder);
  dumpWorklistItem(folder / "a.wl",
                   "(0008,0005) CS [ISO_IR 100]\n(0010,0010) PN [M\xFC\xFC\xFCller^\xC4nne]\n"
                   "(0010,0020) LO [ID\x1b[31mRED]\n(0008,0050) SH [ACC\x07]\n");
  dumpWorklistItem(folder / "b.wl", "(0010,0010) PN [DOE^JOHN]\n(0010,0020) LO [PLAIN]\n(0008,0050) SH [ACC2]\n");
  port = freeLoopbackPort();
  server = startWlmscpfs((dir / "wl").string(), "WORKLIST", port);
  const auto table = runProgram(QH_FIND_TOOL, {"--model", "mwl", "--host", "127.0.0.1", "--port", std::to_string(port),
                                               "--aet", "WORKLIST"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.err, "");
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(table.out.find('\x07'), std::string::npos);
  // The second column starts at the same character on every line.
  std::vector<int> secondColumn;
  for (const auto& line : lines(table.out)) {
    const QString text = QString::fromUtf8(line.c_str());
    for (const char* start : {"Patient ID", "ID\xEF\xBF\xBD", "PLAIN"}) {
      const int at = text.indexOf(QString::fromUtf8(start));
      if (at >= 0) secondColumn.push_back(at);
    }
  }
  EXPECT_EQ(secondColumn, (std::vector<int> {25, 25, 25}));
  EXPECT_NE(table.out.find("M\xC3\xBC\xC3\xBC\xC3\xBCller^\xC3\x84nne"), std::string::npos) << table.out;
}

}  // namespace
}  // namespace qh::test

namespace qh::test {
namespace {

// One answer of the recording peer: (group, element, value) at the top
// level, and the values of each scheduled procedure step.
struct Answer {
  std::vector<std::tuple<std::uint16_t, std::uint16_t, std::string>> top;
  std::vector<std::vector<std::tuple<std::uint16_t, std::uint16_t, std::string>>> steps;
};

void writeAnswer(const fs::path& file, const Answer& a) {
  toolkit::TDcmDataSet ds;
  for (const auto& [g, e, v] : a.top) PutAnsiElement(ds, g, e, v);
  if (!a.steps.empty()) {
    DcmSequenceOfItems* sequence = new DcmSequenceOfItems(DCM_ScheduledProcedureStepSequence);
    for (const auto& step : a.steps) {
      auto* item = new DcmItem;
      for (const auto& [g, e, v] : step) item->putAndInsertString(DcmTagKey(g, e), v.c_str());
      sequence->append(item);
    }
    ds.raw().insert(sequence, true);
  }
  ASSERT_TRUE(toolkit::TDcmFileFormat(ds).SaveFile(file.string()).Good());
}

std::optional<std::string> recorded(const fs::path& file, std::uint16_t g, std::uint16_t e) {
  DcmFileFormat f;
  if (f.loadFile(file.string().c_str()).bad()) return std::nullopt;
  OFString value;
  if (f.getDataset()->findAndGetOFStringArray(DcmTagKey(g, e), value).bad()) return std::nullopt;
  return std::string(value.c_str(), value.length());
}

// What the selector asks of a peer that records the request, and which of
// its answers become rows: identifiers asked for exactly keep only their own
// answers, one ID of two issuers or two persons stays two rows, typed text
// beyond ASCII says its set, dates carry no wildcard, a backslash is never
// sent, and each scheduled procedure step is a row.
TEST_F(PatientSelector, AsksWithTheRightKeysAndListsOnlyTheAskedFor) {
  using Keys = std::vector<std::tuple<std::uint16_t, std::uint16_t, std::string>>;
  const auto studyAnswer = [](const std::string& id, const std::string& issuer, const std::string& name,
                              const std::string& birth, const std::string& study) {
    return Answer {{{0x0008, 0x0052, "STUDY"}, {0x0010, 0x0010, name}, {0x0010, 0x0020, id}, {0x0010, 0x0021, issuer},
                    {0x0010, 0x0030, birth}, {0x0020, 0x000D, study}, {0x0020, 0x0010, "S" + study.substr(study.size() - 1)}},
                   {}};
  };
  const struct {
    const char* what;
    INFORMATION_MODEL model;
    std::function<void(TOrvanePatientSelectorListView&)> criteria;
    std::vector<Answer> answers;
    Keys asked;                           // keys the request must hold with these values
    std::vector<std::string> rowIds;      // Patient ID of each row, in order; empty with `error`
    std::vector<std::size_t> rowStudies;  // studies per row (Study Root)
    const char* error;
  } cases[] = {
      {"an ID asked for exactly keeps only its own answers", INFORMATION_MODEL_STUDY_ROOT,
       [](auto& v) {
         v.setPatientID("AB?1");
         v.setAppendAsterixToQuery(false);
         v.setExactIdentifiers(QString("AB?1"), std::nullopt);
       },
       {studyAnswer("AB?1", "", "DOE^JANE", "19700101", "1.2.3.1"),
        studyAnswer("ABX1", "", "ROE^RITA", "19800101", "1.2.3.2")},
       {{0x0010, 0x0020, "AB?1"}},
       {"AB?1"},
       {1},
       ""},
      {"a typed search keeps its wildcards and every match", INFORMATION_MODEL_STUDY_ROOT,
       [](auto& v) {
         v.setPatientID("AB?1");
         v.setAppendAsterixToQuery(true);
       },
       {studyAnswer("AB?1", "", "DOE^JANE", "19700101", "1.2.3.1"),
        studyAnswer("ABX1", "", "ROE^RITA", "19800101", "1.2.3.2")},
       {{0x0010, 0x0020, "AB?1*"}},
       {"AB?1", "ABX1"},
       {1, 1},
       ""},
      {"one ID of two issuers, or of two persons, stays apart", INFORMATION_MODEL_STUDY_ROOT,
       [](auto& v) { v.setPatientID("12345"); },
       {studyAnswer("12345", "SITE-A", "DOE^JANE", "19700101", "1.2.3.1"),
        studyAnswer("12345", "SITE-B", "DOE^JANE", "19700101", "1.2.3.2"),
        studyAnswer("12345", "SITE-A", "DOE^JANE", "19700101", "1.2.3.3"),
        studyAnswer("12345", "SITE-A", "DOE^JANE", "19711111", "1.2.3.4")},
       {{0x0010, 0x0021, ""}},
       {"12345", "12345", "12345"},
       {2, 1, 1},
       ""},
      {"typed text beyond ASCII declares UTF-8; dates carry no wildcard", INFORMATION_MODEL_PATIENT_ROOT,
       [](auto& v) {
         v.setPatientName(QString::fromUtf8("M\xC3\x9CLLER"));
         v.setPatientBirthDate("19700101");
         v.setStudyDate("20261201-20261213");
         v.setAppendAsterixToQuery(true);
       },
       {Answer {{{0x0008, 0x0005, "ISO_IR 100"}, {0x0010, 0x0010, "M\xDCLLER^HANS"}, {0x0010, 0x0020, "P1"}}, {}}},
       {{0x0008, 0x0005, "ISO_IR 192"},
        {0x0010, 0x0010, "M\xC3\x9CLLER*"},
        {0x0010, 0x0030, "19700101"},
        {0x0008, 0x0020, "20261201-20261213"}},
       {"P1"},
       {},
       ""},
      {"a backslash is not sent", INFORMATION_MODEL_PATIENT_ROOT, [](auto& v) { v.setPatientName("DOE\\JANE"); }, {},
       {}, {}, {}, "\\ cannot be searched"},
      {"each scheduled procedure step is a row of its own", INFORMATION_MODEL_MODALITY_WORKLIST,
       [](auto& v) { v.setPatientID("WL1"); },
       {Answer {{{0x0010, 0x0010, "DOE^JANE"}, {0x0010, 0x0020, "WL1"}, {0x0008, 0x0050, "ACC1"}},
                {{{0x0040, 0x0002, "20261213"}, {0x0040, 0x0007, "CT Thorax"}, {0x0008, 0x0060, "CT"}},
                 {{0x0040, 0x0002, "20261214"}, {0x0040, 0x0007, "CT Abdomen"}, {0x0008, 0x0060, "MR"}}}}},
       {{0x0010, 0x0021, ""}, {0x0032, 0x1060, ""}, {0x0038, 0x0010, ""}, {0x0010, 0x1000, ""}},
       {"WL1", "WL1"},
       {},
       ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path answers = dir / ("answers" + std::to_string(n));
    const fs::path request = dir / ("request" + std::to_string(n++) + ".dcm");
    fs::create_directories(answers);
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      writeAnswer(answers / ("a" + std::to_string(i) + ".dcm"), c.answers[i]);
    }
    port = freeLoopbackPort();
    server = startRecordingFindScp(port, answers.string(), request.string());
    view.setPacsPort(static_cast<std::uint32_t>(port));
    view.setPacsAET("ANYONE");
    view.setInformationModel(c.model);
    for (auto setter : {&TOrvanePatientSelectorListView::setPatientName, &TOrvanePatientSelectorListView::setPatientID,
                        &TOrvanePatientSelectorListView::setPatientBirthDate,
                        &TOrvanePatientSelectorListView::setStudyDate}) {
      (view.*setter)(QString());
    }
    c.criteria(view);
    searchAndWait();
    if (*c.error) {
      EXPECT_EQ(lastError, QString(c.error));
      EXPECT_FALSE(fs::exists(request));
      EXPECT_EQ(view.errorLines(), QStringList {c.error});
      continue;
    }
    EXPECT_EQ(lastError, "");
    for (const auto& [g, e, value] : c.asked) {
      EXPECT_EQ(recorded(request, g, e), std::optional<std::string>(value)) << std::hex << g << "," << e;
    }
    std::vector<std::string> ids;
    std::vector<std::size_t> studyCounts;
    for (const auto& row : rows) {
      ids.push_back(row->patient().ID_0010_0020);
      if (row->Studies() != nullptr) studyCounts.push_back(row->Studies()->size());
    }
    EXPECT_EQ(ids, c.rowIds);
    EXPECT_EQ(studyCounts, c.rowStudies);
    if (c.model == INFORMATION_MODEL_MODALITY_WORKLIST) {
      // What links a document to its order is asked for, the step's own ID
      // and time inside the step; study and series keys no worklist holds are not.
      DcmFileFormat f;
      ASSERT_TRUE(f.loadFile(request.string().c_str()).good());
      DcmDataset& asked = *f.getDataset();
      for (const DcmTagKey& key : {DcmTagKey(0x0008, 0x0051), DcmTagKey(0x0008, 0x1110), DcmTagKey(0x0032, 0x1064)}) {
        EXPECT_TRUE(asked.tagExists(key)) << key.toString().c_str();
      }
      DcmItem* step = nullptr;
      ASSERT_TRUE(asked.findAndGetSequenceItem(DcmTagKey(0x0040, 0x0100), step, 0).good());
      for (const DcmTagKey& key : {DcmTagKey(0x0040, 0x0003), DcmTagKey(0x0040, 0x0008), DcmTagKey(0x0040, 0x0009)}) {
        EXPECT_TRUE(step->tagExists(key)) << key.toString().c_str();
      }
      for (const DcmTagKey& key : {DcmTagKey(0x0008, 0x1030), DcmTagKey(0x0008, 0x103E), DcmTagKey(0x0020, 0x0010)}) {
        EXPECT_FALSE(asked.tagExists(key)) << key.toString().c_str();
      }
    }
  }
  // The issuer shows with the ID, and the steps with their own values.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->patient().MWL_SeqSPSDescription_0040_0007, "CT Thorax");
  EXPECT_EQ(rows[1]->patient().MWL_SeqSPSDescription_0040_0007, "CT Abdomen");
  EXPECT_EQ(rows[1]->patient().MWL_SeqSPSStartDate_0040_0002, "20261214");
  EXPECT_EQ(rows[1]->patient().MWL_SeqModality_0008_0060, "MR");
  TPatientData issued;
  issued.ID_0010_0020 = "12345";
  issued.IssuerOfPatientID_0010_0021 = "SITE-A";
  EXPECT_EQ(TOrvanePatientSelectorListView::PatientIdText(issued), "12345 (SITE-A)");
}

// The studies of a Patient Root patient are asked for by ID alone: those
// the archive names another issuer for belong to someone else, and a patient
// without an ID asks for none (the question would match every study).
TEST_F(PatientSelector, StudiesOfAnotherIssuerOrOfNoIdAreNotListed) {
  const fs::path answers = dir / "answers";
  fs::create_directories(answers);
  const char* issuers[] = {"SITE-A", "SITE-B", ""};
  for (int i = 0; i < 3; ++i) {
    writeAnswer(answers / ("a" + std::to_string(i) + ".dcm"),
                Answer {{{0x0010, 0x0010, "DOE^JANE"}, {0x0010, 0x0020, "12345"},
                         {0x0010, 0x0021, issuers[i]}, {0x0020, 0x000D, "1.2.3." + std::to_string(i)},
                         {0x0020, 0x0010, "S" + std::to_string(i)}},
                        {}});
  }
  writeAnswer(answers / "a3.dcm", Answer {{{0x0010, 0x0010, "NOID^NORA"}}, {}});
  port = freeLoopbackPort();
  server = startRecordingFindScp(port, answers.string(), (dir / "request.dcm").string());
  view.setPacsPort(static_cast<std::uint32_t>(port));
  view.setPacsAET("ANYONE");
  view.setInformationModel(INFORMATION_MODEL_PATIENT_ROOT);
  searchAndWait();
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(rows[0]->patient().IssuerOfPatientID_0010_0021, "SITE-A");
  const int before = finished;
  view.selectRow(0);
  ASSERT_TRUE(pump([&] { return finished > before; }));
  std::vector<std::string> listed;
  for (const auto& node : view.lastStudies()) listed.push_back(node.Study.ID_0020_0010);
  EXPECT_EQ(listed, (std::vector<std::string> {"S0", "S2"}));  // SITE-B's is someone else's
  EXPECT_EQ(recorded(dir / "request.dcm", 0x0010, 0x0020), std::optional<std::string>("12345"));

  fs::remove(dir / "request.dcm");
  view.selectRow(3);  // NOID^NORA
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.queryRunning());
  EXPECT_FALSE(fs::exists(dir / "request.dcm"));
}

// quillharbor-find --match searches as the window does: the document's ID
// as written, and only the entry that carries it exactly.
TEST_F(PatientSelector, FindToolMatchListsOnlyTheDocumentsPatient) {
  const fs::path answers = dir / "answers";
  fs::create_directories(answers);
  writeAnswer(answers / "a0.dcm", Answer {{{0x0010, 0x0010, "DOE^JANE"}, {0x0010, 0x0020, "AB?1"}}, {}});
  writeAnswer(answers / "a1.dcm", Answer {{{0x0010, 0x0010, "ROE^RITA"}, {0x0010, 0x0020, "ABX1"}}, {}});
  port = freeLoopbackPort();
  server = startRecordingFindScp(port, answers.string(), (dir / "request.dcm").string());
  writeTextPdf((dir / "letter.pdf").string(), {{"Patient ID: AB?1"}});
  const auto r = runProgram(QH_FIND_TOOL, {"--match", (dir / "letter.pdf").string(), "--model", "patient", "--host",
                                           "127.0.0.1", "--port", std::to_string(port), "--aet", "ANYONE"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("search: --id AB?1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DOE^JANE"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ROE^RITA"), std::string::npos) << r.out;
  EXPECT_EQ(recorded(dir / "request.dcm", 0x0010, 0x0020), std::optional<std::string>("AB?1"));  // no "*"
}

// A search that could not start is said in a user's words, with where it went.
TEST(AssociationFailureText, SaysWhatWentWrongAndWhere) {
  const struct {
    const char* toolkit;
    const char* said;
  } cases[] = {
      {"TCP Initialization Error: Connection refused",
       "The worklist at 10.1.2.3:104 refused the connection: nothing listens on that port."},
      {"DUL network read timeout", "The worklist at 10.1.2.3:104 did not answer within 10 s."},
      {"Association Rejected: Result: Rejected Permanent, Source: Service User\nReason: Calling AE Title Not Recognized",
       "The worklist at 10.1.2.3:104 does not know this station's AE title QHPRINT."},
      {"Association Rejected: Result: Rejected Permanent, Source: Service User\nReason: Called AE Title Not Recognized",
       "The worklist at 10.1.2.3:104 does not answer to the AE title WORKLIST: check the AE title in the options."},
      {"TCP Initialization Error: Name or service not known", "The worklist's host name 10.1.2.3 is not known on this network."},
      {"Something new", "The worklist at 10.1.2.3:104 could not be reached (Something new)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AssociationFailureText(true, "10.1.2.3", 104, "QHPRINT", "WORKLIST", 10, c.toolkit).toStdString(),
              c.said);
  }
  // A host or an AE title holding "%1" or "%2" is put in as it stands.
  EXPECT_EQ(AssociationFailureText(false, "h%2", 104, "QH", "A%1", 10, "Reason: Called AE Title Not Recognized")
                .toStdString(),
            "The archive at h%2:104 does not answer to the AE title A%1: check the AE title in the options.");
}

}  // namespace
}  // namespace qh::test
