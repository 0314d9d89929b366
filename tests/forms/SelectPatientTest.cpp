// The selection window driven through its controls by object name, against
// real worklist and archive servers on the loopback.

#include <filesystem>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "common/DicomPeers.h"
#include "common/PdfFixtures.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "forms/CheckDatePicker.h"
#include "forms/SelectPatientForm.h"
#include "platform/Notifier.h"
#include "query/OrvanePatientSelectorListView.h"
#include "support/AppFolders.h"
#include "support/ExitCode.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using forms::TCheckDatePicker;
using forms::TSelectPatient;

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

struct Destination {
  std::string description, host, port, aet;
  int type;  // 0 worklist, 1 study root, 2 patient root, 3 storage
};

class SelectPatient : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setNotifier(notifier);
    support::ClearDataFolderCache();  // each test has folders of its own
    writePdf(pdf.string(), {{}, {}, {}});
  }
  void TearDown() override { platform::setNotifier(std::make_shared<platform::ConsoleNotifier>()); }

  // The options file: destinations and "_Checked"/"_Text" values.
  void writeOptions(const std::vector<Destination>& destinations, const std::map<std::string, std::string>& values = {},
                    const std::vector<std::string>& series = {}, const std::vector<std::string>& studies = {}) {
    std::string text = "[DicomOptions]\r\nStringGrid1_RowCount=" + std::to_string(destinations.size() + 1) + "\r\n";
    for (std::size_t i = 0; i < destinations.size(); ++i) {
      const auto& d = destinations[i];
      const std::string row = std::to_string(i + 1);
      text += "Cell_" + row + "_0=" + d.description + "\r\nCell_" + row + "_1=" + d.host + "\r\nCell_" + row +
              "_2=" + d.port + "\r\nCell_" + row + "_3=" + d.aet + "\r\nCell_" + row + "_4=" +
              std::to_string(d.type) + "\r\n";
    }
    for (const auto& [key, value] : values) text += key + "=" + value + "\r\n";
    auto list = [&](const char* name, const std::vector<std::string>& items) {
      text += std::string("\r\n[DicomOptions\\") + name + "_Items]\r\nCount=" + std::to_string(items.size()) + "\r\n";
      for (std::size_t i = 0; i < items.size(); ++i) text += "Item[" + std::to_string(i) + "]=" + items[i] + "\r\n";
    };
    list("LBDefaultSeriesDescription", series);
    list("LBDefaultStudyDescription", studies);
    writeFile(settingsFile, readFile(settingsFile).empty() ? text : text + "\r\n" + savedQueries());
  }
  std::string savedQueries() const {
    const std::string all = readFile(settingsFile);
    const auto at = all.find("[SavedQueries]");
    return at == std::string::npos ? std::string() : all.substr(at);
  }

  std::unique_ptr<TSelectPatient> open() {
    auto form = std::make_unique<TSelectPatient>();
    form->findChild<QLineEdit*>("Edit1")->setText(QString::fromStdString(pdf.string()));
    form->show();
    return form;
  }

  template <typename T>
  static T* c(TSelectPatient& form, const char* name) {
    auto* w = form.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Runs one search through the window and waits for its end.
  void search(TSelectPatient& form) {
    int finished = 0;
    auto connection = QObject::connect(&form.listView(), &TOrvanePatientSelectorListView::queryFinished,
                                       [&](const QString&, bool current) { finished += current; });
    c<QPushButton>(form, "SBSearch")->click();
    ASSERT_TRUE(pump([&] { return finished > 0; }));
    QCoreApplication::processEvents();
    QObject::disconnect(connection);
  }

  TempDir dir;
  ScopedEnv local {"XDG_DATA_HOME", (dir / "local").string()};
  ScopedEnv common {"QUILLHARBOR_COMMON_DATA", (dir / "common").string()};
  ScopedEnv client {"CLIENTNAME", std::nullopt};
  fs::path settingsFile = dir / "local/Quillharbor/Config/Quillharbor.ini";
  fs::path pdf = dir / "doc.pdf";
  std::shared_ptr<platform::RecordingNotifier> notifier = std::make_shared<platform::RecordingNotifier>();
};

TEST_F(SelectPatient, EveryControlByItsNameAndAWindowWithoutCloseButton) {
  writeOptions({{"Archive", "127.0.0.1", "104", "ARCHIVE", 2}, {"Store", "127.0.0.1", "105", "STORE", 3}});
  auto form = open();
  for (const char* name : {"SEPName", "SEPid", "SEAccessNr", "SEReqProcId", "SESchedStatAET", "SLEStudyID",
                           "SLESeriesNumber", "SLERefPhysician", "SLEOperatorName", "SLEQueryName", "AEPatientName",
                           "AEPatientId", "ALEStudyId", "ALESeriesNumber", "ALERefPhysician", "ALEOperatorname"}) {
    EXPECT_NE(form->findChild<QLineEdit*>(name), nullptr) << name;
  }
  for (const char* name : {"SCBSex", "SCBModality", "CBQueryDestinations", "ComboBox1", "SCBStudyDescription",
                           "SCBSeriesDescription", "CBStorageDestinations", "ACBSex", "ACBStudyDescription",
                           "CBSeriesDescription"}) {
    EXPECT_NE(form->findChild<QComboBox*>(name), nullptr) << name;
  }
  for (const char* name : {"SDTPickBirthDate", "SDTPickStudyDate", "SDTPickProcDate", "ADTPickBirthDate"}) {
    EXPECT_NE(form->findChild<TCheckDatePicker*>(name), nullptr) << name;
  }
  // Every field is named by its caption: the label's buddy.
  for (QLabel* label : form->findChildren<QLabel*>()) {
    if (label->buddy()) EXPECT_FALSE(label->text().isEmpty()) << label->objectName().toStdString();
  }
  EXPECT_EQ(c<QLabel>(*form, "SLPName")->buddy(), c<QLineEdit>(*form, "SEPName"));
  EXPECT_EQ(c<QLabel>(*form, "Label5")->buddy(), c<QWidget>(*form, "SDTPickBirthDate"));
  EXPECT_EQ(c<QComboBox>(*form, "SCBSex")->currentText(), "Unkown");
  EXPECT_EQ(c<QComboBox>(*form, "SCBModality")->count(), 40);
  EXPECT_EQ(c<QComboBox>(*form, "ComboBox1")->itemText(4), "-- empty slot 5 --");
  auto* studies = c<QTreeWidget>(*form, "ListView1");
  EXPECT_EQ(studies->columnCount(), 4);
  EXPECT_EQ(studies->headerItem()->text(3), "Accession number");
  EXPECT_NE(c<QWidget>(*form, "Panel1")->findChild<TOrvanePatientSelectorListView*>("OrvanePatientSelectorListView1"),
            nullptr);
  EXPECT_TRUE(c<QLineEdit>(*form, "Edit1")->isHidden());
  EXPECT_EQ(c<QPushButton>(*form, "Button5")->text(), "Don't print");
  EXPECT_EQ(c<QPushButton>(*form, "Save")->text(), "Continue");
  EXPECT_EQ(form->windowTitle(), "Select Patient and Study");
  QStringList menus;
  for (QAction* a : c<QMenuBar>(*form, "OptionsMenu")->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList {"Options", "Help"}));
  const auto flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_EQ(c<QLabel>(*form, "LPageCount")->text(), "Pages : 3");
}

TEST_F(SelectPatient, CloseRequestAsksBeforeTheDocumentIsDiscarded) {
  writeOptions({{"Archive", "127.0.0.1", "104", "ARCHIVE", 2}});
  auto form = open();
  support::SetExitCode(1);
  notifier->queueAnswer(platform::Notifier::kNo);
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(support::ExitCode(), 1);
  ASSERT_EQ(notifier->entries().size(), 1u);
  EXPECT_EQ(notifier->entries()[0].text, "Discard this document?");
  notifier->queueAnswer(platform::Notifier::kYes);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(support::ExitCode(), 0);
}

TEST_F(SelectPatient, DestinationsDecideWhatTheWindowOffers) {
  const Destination mwl {"Worklist", "127.0.0.1", "4001", "WL", 0};
  const Destination study {"Studies", "127.0.0.2", "4002", "ST", 1};
  const Destination patient {"Patients", "127.0.0.3", "4003", "PR", 2};
  const Destination store1 {"Store1", "10.0.0.1", "5001", "S1", 3};
  const Destination store2 {"Store2", "10.0.0.2", "5002", "S2", 3};
  const struct {
    const char* name;
    std::vector<Destination> destinations;
    std::string timeout;
    bool queryChoice, storageChoice, searchEnabled;
    const char* notice;  // a part of the window's line, or "" for none
    INFORMATION_MODEL model;
    std::uint32_t port, timeoutMs;
  } cases[] = {
      {"one of each", {mwl, store1}, "12", false, false, true, "", INFORMATION_MODEL_MODALITY_WORKLIST, 4001, 12000},
      {"three and two", {mwl, study, patient, store1, store2}, "x", true, true, true, "", INFORMATION_MODEL_PATIENT_ROOT, 0, 5000},
      {"two queries", {study, patient, store1}, "3", true, false, true, "", INFORMATION_MODEL_PATIENT_ROOT, 0, 3000},
      {"no query", {store1}, "5", false, false, false, "No query source is configured", INFORMATION_MODEL_PATIENT_ROOT, 0, 5000},
      {"no storage", {study}, "5", false, false, true, "No storage destination", INFORMATION_MODEL_STUDY_ROOT, 4002, 5000},
      {"bad port", {{"Bad", "127.0.0.1", "12a", "B", 1}, store1}, "5", false, false, true, "no valid port",
       INFORMATION_MODEL_PATIENT_ROOT, 0, 5000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove(settingsFile);
    writeOptions(k.destinations, {{"LETimeout_Text", k.timeout}});
    auto form = open();
    auto& lv = form->listView();
    EXPECT_EQ(c<QComboBox>(*form, "CBQueryDestinations")->isVisible(), k.queryChoice);
    EXPECT_EQ(c<QLabel>(*form, "LQuerySource")->isVisible(), k.queryChoice);
    EXPECT_EQ(c<QComboBox>(*form, "CBStorageDestinations")->isVisible(), k.storageChoice);
    EXPECT_EQ(c<QPushButton>(*form, "SBSearch")->isEnabled(), k.searchEnabled);
    EXPECT_EQ(lv.InformationModel(), k.model);
    EXPECT_EQ(lv.PacsPort(), k.port);
    EXPECT_EQ(lv.Timeout(), k.timeoutMs);
    if (std::string(k.notice).empty()) EXPECT_TRUE(form->noticeText().isEmpty()) << form->noticeText().toStdString();
    else EXPECT_TRUE(form->noticeText().contains(k.notice)) << form->noticeText().toStdString();
    EXPECT_TRUE(notifier->entries().empty());
    EXPECT_FALSE(c<QPushButton>(*form, "Save")->isEnabled());
    if (k.queryChoice && k.destinations.size() == 5) {
      // Picking one configures the list view and its layout.
      auto* combo = c<QComboBox>(*form, "CBQueryDestinations");
      const int heightBefore = form->height();
      combo->setCurrentIndex(combo->findText("Worklist"));
      emit combo->textActivated("Worklist");
      EXPECT_EQ(lv.InformationModel(), INFORMATION_MODEL_MODALITY_WORKLIST);
      EXPECT_EQ(lv.PacsPort(), 4001u);
      EXPECT_TRUE(c<QWidget>(*form, "SGBMwl")->isVisible());
      EXPECT_FALSE(c<QWidget>(*form, "ListView1")->isVisible());
      EXPECT_LT(form->height(), heightBefore);
      EXPECT_EQ(combo->currentText(), "Worklist");
      // A typed name of no destination changes nothing and says so once.
      combo->lineEdit()->setText("Nowhere");
      emit combo->lineEdit()->textEdited("Nowhere");
      emit combo->lineEdit()->textEdited("Nowhere");
      EXPECT_EQ(lv.PacsPort(), 4001u);
      EXPECT_EQ(form->noticeText().count("Nowhere"), 1);
    }
    form->findChild<QPushButton*>("Button5")->click();
  }
}

TEST_F(SelectPatient, StoredPropertiesRoundTripInTheirOrder) {
  writeOptions({{"A", "127.0.0.1", "4001", "WLA", 0}, {"B", "127.0.0.9", "4009", "PRB", 2}});
  {
    auto form = open();
    auto* combo = c<QComboBox>(*form, "CBQueryDestinations");
    combo->setCurrentIndex(combo->findText("A"));
    emit combo->textActivated("A");
    form->findChild<QPushButton*>("Button5")->click();
  }
  const std::string saved = savedQueries();
  std::vector<std::string> keys;
  for (const auto& line : lines(saved)) {
    if (line.find('=') != std::string::npos && !line.starts_with("Count") && !line.starts_with("Item")) {
      keys.push_back(line.substr(0, line.find('=')));
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string> {"FormVersion", "ComboBox1_ItemIndex", "CBQueryDestinations_ItemIndex",
                                             "CBQueryDestinations_Text",
                                             "OrvanePatientSelectorListView1_InformationModel",
                                             "OrvanePatientSelectorListView1_PacsAET",
                                             "OrvanePatientSelectorListView1_PacsHostName",
                                             "OrvanePatientSelectorListView1_PacsPort",
                                             "OrvanePatientSelectorListView1_CallingAET",
                                             "CBStorageDestinations_ItemIndex"}))
      << saved;
  EXPECT_NE(saved.find("OrvanePatientSelectorListView1_InformationModel=INFORMATION_MODEL_MODALITY_WORKLIST"),
            std::string::npos);
  auto form = open();
  EXPECT_EQ(form->listView().PacsAET(), "WLA");
  EXPECT_EQ(form->listView().PacsPort(), 4001u);
  EXPECT_EQ(c<QComboBox>(*form, "CBQueryDestinations")->currentText(), "A");
  EXPECT_TRUE(c<QWidget>(*form, "SGBMwl")->isVisible());
  form->findChild<QPushButton*>("Button5")->click();
}

TEST(DicomdateToTDate, CalendarDatesOrToday) {
  const QDate today = QDate::currentDate();
  const struct {
    const char* text;
    QDate date;
  } cases[] = {{"19800229", QDate(1980, 2, 29)}, {"19810229", today}, {"", today},        {"1980", today},
               {"19801301", today},              {"1980-02-29", today}, {"20261224", QDate(2026, 12, 24)}};
  for (const auto& k : cases) EXPECT_EQ(TSelectPatient::DicomdateToTDate(k.text), k.date) << k.text;
}

TEST_F(SelectPatient, SearchFieldsReachTheQueryAndCompletionFollowsTheKeys) {
  writeOptions({{"A", "127.0.0.1", std::to_string(freeLoopbackPort()), "NOBODY", 2}},
               {{"DOCBAllCaps_Checked", "TRUE"}, {"LETimeout_Text", "1"}}, {}, {"Thorax", "Abdomen"});
  auto form = open();
  auto& lv = form->listView();
  QTest::keyClicks(c<QLineEdit>(*form, "SEPName"), "smith^j*");
  EXPECT_EQ(c<QLineEdit>(*form, "SEPName")->text(), "SMITH^J*");
  const struct {
    int sex;
    const char* sent;
  } sexes[] = {{0, "M"}, {1, "F"}, {2, "O"}, {3, ""}};
  c<TCheckDatePicker>(*form, "SDTPickBirthDate")->setDate(QDate(1980, 2, 29));
  for (const auto& s : sexes) {
    c<QComboBox>(*form, "SCBSex")->setCurrentIndex(s.sex);
    search(*form);
    EXPECT_EQ(lv.PatientSex(), s.sent);
    EXPECT_EQ(lv.PatientName(), "SMITH^J*");
    EXPECT_EQ(lv.PatientBirthDate(), "");  // unchecked: no date, whatever is shown
    EXPECT_FALSE(c<QLabel>(*form, "LNoData")->isVisible());  // nobody listens: an error, not "nothing found"
  }
  c<TCheckDatePicker>(*form, "SDTPickBirthDate")->setChecked(true);
  // Enter starts the search too.
  QApplication::setActiveWindow(form.get());
  c<QLineEdit>(*form, "SEPid")->setFocus();
  int finished = 0;
  QObject::connect(&lv, &TOrvanePatientSelectorListView::queryFinished, [&](const QString&, bool) { ++finished; });
  QTest::keyClick(c<QLineEdit>(*form, "SEPid"), Qt::Key_Return);
  ASSERT_TRUE(pump([&] { return finished > 0; }));
  EXPECT_EQ(lv.PatientBirthDate(), "19800229");
  EXPECT_FALSE(lv.searchError().isEmpty());

  // Completion: "ab" becomes Abdomen with the rest selected; Backspace removes it.
  auto* study = c<QComboBox>(*form, "SCBStudyDescription");
  study->setEnabled(true);
  QTest::keyClicks(study->lineEdit(), "ab");
  EXPECT_EQ(study->currentText(), "Abdomen");
  EXPECT_EQ(study->lineEdit()->selectedText(), "domen");
  QTest::keyClick(study->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(study->currentText(), "Ab");  // the selection went, the typed letters stay as completed
  form->findChild<QPushButton*>("Button5")->click();
}

// Worklist items as dump2dcm reads them.
void dumpItem(const fs::path& file, const std::string& dump) {
  writeFile(file.string() + ".dump", dump);
  ASSERT_EQ(runProgram("/usr/bin/dump2dcm", {"-q", file.string() + ".dump", file.string()}).status, 0);
}

TEST_F(SelectPatient, WorklistItemFillsAndLocksTheWorklistFields) {
  const fs::path folder = dir / "wl/WORKLIST";
  fs::create_directories(folder);
  auto item = [&](const std::string& id, const std::string& charset, const std::string& name,
                  const std::string& modality, const std::string& studyId) {
    dumpItem(folder / (id + ".wl"),
             (charset.empty() ? "" : "(0008,0005) CS [" + charset + "]\n") + "(0008,0050) SH [ACC" + id +
                 "]\n(0008,0090) PN [HOUSE^GREGORY]\n(0010,0010) PN [" + name + "]\n(0010,0020) LO [" + id +
                 "]\n(0010,0030) DA [19800229]\n(0010,0040) CS [F]\n(0020,0010) SH [" + studyId +
                 "]\n(0032,1060) LO [Chest]\n(0040,1001) SH [RP" + id +
                 "]\n(0040,0100) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
                 "(0008,0060) CS [" + modality + "]\n(0040,0001) AE [STATION9]\n(0040,0002) DA [20261224]\n"
                 "(fffe,e00d) na\n(fffe,e0dd) na\n");
  };
  item("LATIN", "ISO_IR 100", "M\xFCller^Hans", "mr", "");
  item("UNICODE", "ISO_IR 192", "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1", "ZZ", "");
  const int port = freeLoopbackPort();
  auto server = startWlmscpfs((dir / "wl").string(), "WORKLIST", port);
  const struct {
    bool patientIdForStudyId;
    std::vector<std::string> series;
  } cases[] = {{true, {"Letter", "Report"}}, {false, {}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.patientIdForStudyId);
    fs::remove(settingsFile);
    writeOptions({{"WL", "127.0.0.1", std::to_string(port), "WORKLIST", 0}, {"S", "127.0.0.1", "1", "S", 3}},
                 {{"DOCBPatientIDForStudyID_Checked", k.patientIdForStudyId ? "TRUE" : "FALSE"},
                  {"DOCBRequireStudyID_Checked", "TRUE"}},
                 k.series);
    auto form = open();
    c<TCheckDatePicker>(*form, "SDTPickProcDate")->setChecked(false);
    search(*form);
    auto& lv = form->listView();
    ASSERT_EQ(form->ListTree().size(), 2u) << lv.searchError().toStdString();
    EXPECT_FALSE(c<QLabel>(*form, "LNoData")->isVisible());
    EXPECT_EQ(lv.header()->sectionSize(0), 150);
    EXPECT_EQ(lv.header()->sectionSize(5), 95);
    for (std::size_t row = 0; row < 2; ++row) {
      const auto& p = form->ListTree()[row]->patient();
      const bool latin = p.ID_0010_0020 == "LATIN";
      lv.selectRow(static_cast<int>(row));
      QCoreApplication::processEvents();
      EXPECT_EQ(c<QLabel>(*form, "SLVisiblePatientLabel")->text(), p.UTF8DisplayName);
      EXPECT_EQ(c<QLabel>(*form, "SLVisibleBirthdateLabel")->text(), "02-29-1980");
      EXPECT_EQ(c<TCheckDatePicker>(*form, "SDTPickBirthDate")->date(), QDate(1980, 2, 29));
      EXPECT_EQ(c<QComboBox>(*form, "SCBSex")->currentIndex(), 1);
      EXPECT_FALSE(c<QLineEdit>(*form, "SEPName")->isEnabled());
      EXPECT_EQ(c<QLineEdit>(*form, "SEAccessNr")->text(), QString::fromStdString("ACC" + p.ID_0010_0020));
      EXPECT_FALSE(c<QLineEdit>(*form, "SEAccessNr")->isEnabled());
      EXPECT_EQ(c<QLineEdit>(*form, "SESchedStatAET")->text(), "STATION9");
      EXPECT_EQ(c<TCheckDatePicker>(*form, "SDTPickProcDate")->date(), QDate(2026, 12, 24));
      EXPECT_EQ(c<QLineEdit>(*form, "SLERefPhysician")->text(), "HOUSE^GREGORY");
      // "mr" is in the list and locked; a code that is not leaves the combo open.
      EXPECT_EQ(c<QComboBox>(*form, "SCBModality")->currentText(), latin ? "MR" : "");
      EXPECT_EQ(c<QComboBox>(*form, "SCBModality")->isEnabled(), !latin);
      EXPECT_EQ(c<QLineEdit>(*form, "SLEStudyID")->text(),
                k.patientIdForStudyId ? QString::fromStdString(p.ID_0010_0020) : QString());
      EXPECT_EQ(c<QComboBox>(*form, "SCBSeriesDescription")->currentText(),
                k.series.empty() ? "" : QString::fromStdString(k.series[0]));
      EXPECT_EQ(c<QPushButton>(*form, "Save")->isEnabled(), k.patientIdForStudyId);
    }
    if (!k.patientIdForStudyId) {
      c<QLineEdit>(*form, "SLEStudyID")->setText("7");
      EXPECT_TRUE(c<QPushButton>(*form, "Save")->isEnabled());
    }
    c<QPushButton>(*form, "SBClear")->click();
    EXPECT_TRUE(c<QLineEdit>(*form, "SEPName")->isEnabled());
    EXPECT_FALSE(c<QLineEdit>(*form, "SLEStudyID")->isEnabled());
    EXPECT_FALSE(c<QPushButton>(*form, "Save")->isEnabled());
    EXPECT_TRUE(c<TCheckDatePicker>(*form, "SDTPickProcDate")->isChecked());
    form->findChild<QPushButton*>("Button5")->click();
  }
}

}  // namespace
}  // namespace qh::test
