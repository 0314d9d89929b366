// What "Continue" stores, read back from DCMTK's storescp: the patient as the
// worklist or archive sent it, the existing study of a Study Root archive,
// the typed study of a Patient Root patient without one, and typed text that
// the patient's character set cannot hold.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "SelectPatientWindowFixture.h"
#include "common/DicomPeers.h"
#include "common/PdfFixtures.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "forms/CheckDatePicker.h"
#include "query/OrvanePatientSelectorListView.h"
#include "support/Elements.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using forms::TSelectPatient;

std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
  return files;
}

void dumpToFile(const fs::path& file, const std::string& dump) {
  writeFile(file.string() + ".dump", dump);
  ASSERT_EQ(runProgram("/usr/bin/dump2dcm", {"-q", file.string() + ".dump", file.string()}).status, 0);
}

// One element as dcmdump shows it in UTF-8, the way a viewer decodes it.
std::string shown(const fs::path& file, const char* tag) {
  const auto out = runProgram("/usr/bin/dcmdump", {"-q", "-Un", "+U8", "+P", tag, file.string()});
  const auto open = out.out.find('[');
  const auto close = out.out.rfind(']');
  return open == std::string::npos || close == std::string::npos ? std::string()
                                                                 : out.out.substr(open + 1, close - open - 1);
}

class SelectPatientStoredObjects : public SelectPatientWindow {
 protected:
  void SetUp() override {
    SelectPatientWindow::SetUp();
    fs::create_directories(received);
    archivePort = freeLoopbackPort();
    archive = startStorescp(received.string(), archivePort);
  }

  void writeOptions(int queryPort, const char* queryAet, int model, int storageType) {
    writeFile(settingsFile,
              "[DicomOptions]\r\nStringGrid1_RowCount=3\r\n"
              "Cell_1_0=Source\r\nCell_1_1=127.0.0.1\r\nCell_1_2=" + std::to_string(queryPort) + "\r\nCell_1_3=" +
                  queryAet + "\r\nCell_1_4=" + std::to_string(model) +
                  "\r\nCell_2_0=Archive\r\nCell_2_1=127.0.0.1\r\nCell_2_2=" + std::to_string(archivePort) +
                  "\r\nCell_2_3=ARCHIVE\r\nCell_2_4=3\r\n"
                  "LECallingAET_Text=PRINTER7\r\nLETimeout_Text=5\r\nStorageTypeRB_ItemIndex=" +
                  std::to_string(storageType) +
                  "\r\nLEInstitutionName_Text=General Hospital\r\n"
                  "DOCBRequireStudyID_Checked=FALSE\r\nDOCBRequireStudyDescription_Checked=FALSE\r\n"
                  "DOCBRequireSeriesDescription_Checked=FALSE\r\n");
  }

  // Searches, picks the patient with `patientId`, and waits for its studies
  // when the model asks for them separately.
  void pickPatient(TSelectPatient& form, const std::string& patientId) {
    c<forms::TCheckDatePicker>(form, "SDTPickProcDate")->setChecked(false);
    ASSERT_TRUE(searchAndWait(form));
    auto& lv = form.listView();
    int row = -1;
    for (std::size_t r = 0; r < form.ListTree().size(); ++r) {
      if (form.ListTree()[r]->patient().ID_0010_0020 == patientId) row = static_cast<int>(r);
    }
    ASSERT_GE(row, 0) << lv.searchError().toStdString();
    lv.selectRow(row);
    // The studies of a Patient Root patient come by a query of their own.
    for (int i = 0; i < 2000 && lv.queryRunning(); ++i) {
      QEventLoop wait;
      QTimer::singleShot(10, &wait, &QEventLoop::quit);
      wait.exec();
    }
    ASSERT_FALSE(lv.queryRunning());
    QCoreApplication::processEvents();
  }

  std::vector<std::unique_ptr<toolkit::TDcmDataSet>> storedObjects() {
    std::vector<std::unique_ptr<toolkit::TDcmDataSet>> objects;
    for (const auto& file : filesIn(received)) {
      std::unique_ptr<toolkit::TDcmDataSet> ds;
      EXPECT_TRUE(toolkit::LoadFile(file.string(), ds).Good()) << file;
      if (ds) objects.push_back(std::move(ds));
    }
    return objects;
  }

  fs::path received = dir / "received";
  int archivePort = 0;
  std::unique_ptr<PeerProcess> archive;
};

TEST_F(SelectPatientStoredObjects, ArchiveStudyOrTypedStudyAsTheModelSays) {
  // Two patients of an archive, one study each.
  const fs::path db = dir / "db";
  fs::create_directories(db);
  std::vector<std::string> index {db.string()};
  const struct {
    const char* patientId;
    const char* name;
    const char* studyId;
    const char* studyUid;
  } studies[] = {{"P100", "SMITH^ANNA", "S2", "1.2.826.0.1.3680043.2.1125.6.2"},
                 {"P200", "JONES^BOB", "S3", "1.2.826.0.1.3680043.2.1125.6.3"}};
  int n = 0;
  for (const auto& s : studies) {
    const fs::path file = dir / ("object" + std::to_string(++n) + ".dcm");
    dumpToFile(file, std::string("(0008,0016) UI [1.2.840.10008.5.1.4.1.1.104.1]\n") +
                         "(0008,0018) UI [1.2.826.0.1.3680043.2.1125.5." + std::to_string(n) +
                         "]\n(0008,0020) DA [20250310]\n(0008,0030) TM [101500]\n(0008,0050) SH [ACC-" + s.studyId +
                         "]\n(0008,0060) CS [DOC]\n(0008,0090) PN [REF^TWO]\n(0008,1030) LO [Letter]\n"
                         "(0010,0010) PN [" + s.name + "]\n(0010,0020) LO [" + s.patientId +
                         "]\n(0010,0030) DA [19800229]\n(0010,0040) CS [F]\n(0020,000d) UI [" + s.studyUid +
                         "]\n(0020,000e) UI [1.2.826.0.1.3680043.2.1125.7." + std::to_string(n) +
                         "]\n(0020,0010) SH [" + s.studyId + "]\n");
    index.push_back(file.string());
  }
  ASSERT_EQ(runProgram("/usr/bin/dcmqridx", index).status, 0);
  const int port = freeLoopbackPort();
  writeFile(dir / "dcmqrscp.cfg", dcmqrscpConfig(port, "QR", db.string()));
  auto server = startDcmqrscp((dir / "dcmqrscp.cfg").string(), port);
  writePdf(pdf.string(), {{}, {}, {}});

  const struct {
    const char* name;
    int model;        // 1 Study Root, 2 Patient Root
    int storageType;  // 0 Encapsulated PDF, 1 Secondary Capture
    const char* patientId;
    bool pickStudy;
    std::size_t objects;
    const char* sopClass;
    const char* studyUid;  // "" for a new one
    const char* studyId;
    const char* studyDescription;
    const char* accession;
  } cases[] = {
      {"Study Root study picked: its pages go into that study", 1, 1, "P100", true, 3, "1.2.840.10008.5.1.4.1.1.7",
       "1.2.826.0.1.3680043.2.1125.6.2", "S2", "Letter", "ACC-S2"},
      {"Patient Root patient, no study picked: the typed study", 2, 0, "P200", false, 1,
       "1.2.840.10008.5.1.4.1.1.104.1", "", "T7", "Typed study", "TYPED-ACC"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (const auto& f : filesIn(received)) fs::remove(f);
    writeOptions(port, "QR", k.model, k.storageType);
    notifier->clear();
    auto form = openWindow();
    QCoreApplication::processEvents();
    pickPatient(*form, k.patientId);
    auto* studyList = c<QTreeWidget>(*form, "ListView1");
    ASSERT_EQ(studyList->topLevelItemCount(), 1);
    if (k.pickStudy) {
      studyList->setCurrentItem(studyList->topLevelItem(0));
    } else {
      c<QLineEdit>(*form, "SLEStudyID")->setText(k.studyId);
      c<QComboBox>(*form, "SCBStudyDescription")->setEditText(k.studyDescription);
      c<QLineEdit>(*form, "SEAccessNr")->setText(k.accession);
    }
    c<QComboBox>(*form, "SCBSeriesDescription")->setEditText("Scanned letter");
    c<QLineEdit>(*form, "SLESeriesNumber")->setText("5");
    auto* save = c<QPushButton>(*form, "Save");
    ASSERT_TRUE(save->isEnabled());
    save->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;

    const auto objects = storedObjects();
    ASSERT_EQ(objects.size(), k.objects);
    std::set<std::string> studyUids, seriesUids, instances;
    for (const auto& ds : objects) {
      const auto e = [&](std::uint16_t g, std::uint16_t el) { return support::GetStringElement(*ds, g, el); };
      EXPECT_EQ(e(0x0008, 0x0016), k.sopClass);
      EXPECT_EQ(e(0x0010, 0x0020), k.patientId);
      EXPECT_EQ(e(0x0010, 0x0030), "19800229");
      EXPECT_EQ(e(0x0010, 0x0040), "F");
      EXPECT_EQ(e(0x0020, 0x0010), k.studyId);
      EXPECT_EQ(e(0x0008, 0x1030), k.studyDescription);
      EXPECT_EQ(e(0x0008, 0x0050), k.accession);
      EXPECT_EQ(e(0x0008, 0x103E), "Scanned letter");
      EXPECT_EQ(e(0x0020, 0x0011), "5");
      EXPECT_EQ(e(0x0008, 0x0080), "General Hospital");
      if (k.pickStudy) {
        EXPECT_EQ(e(0x0008, 0x0020), "20250310") << "the study's own date";
        EXPECT_EQ(e(0x0008, 0x0090), "REF^TWO");
      }
      studyUids.insert(e(0x0020, 0x000D));
      seriesUids.insert(e(0x0020, 0x000E));
      instances.insert(e(0x0008, 0x0018));
    }
    ASSERT_EQ(studyUids.size(), 1u);
    if (*k.studyUid) {
      EXPECT_EQ(*studyUids.begin(), k.studyUid);
    } else {
      EXPECT_NE(*studyUids.begin(), studies[1].studyUid) << "a new study, not the archive's";
      EXPECT_FALSE(studyUids.begin()->empty());
    }
    EXPECT_EQ(seriesUids.size(), 1u) << "one series for the document";
    EXPECT_EQ(instances.size(), k.objects);
    for (const auto& file : filesIn(received)) {
      EXPECT_EQ(shown(file, "0002,0002"), k.sopClass) << "the meta header names the class it was sent as";
    }
  }
}

TEST_F(SelectPatientStoredObjects, TypedTextBeyondTheWorklistCharacterSetIsStoredReadably) {
  fs::create_directories(dir / "wl/WORKLIST");
  auto item = [&](const std::string& id, const std::string& charset, const std::string& name) {
    dumpToFile(dir / ("wl/WORKLIST/" + id + ".wl"),
               "(0008,0005) CS [" + charset + "]\n(0008,0050) SH [ACC" + id + "]\n(0010,0010) PN [" + name +
                   "]\n(0010,0020) LO [" + id + "]\n(0020,000d) UI [1.2.826.0.1.3680043.2.1125.8." + id.substr(1) +
                   "]\n(0040,0100) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
                   "(0008,0060) CS [OT]\n(0040,0001) AE [STATION9]\n(0040,0002) DA [20261224]\n"
                   "(fffe,e00d) na\n(fffe,e0dd) na\n");
  };
  item("P1", "ISO_IR 100", "M\xFCller^Hans");
  item("P2", "\\ISO 2022 IR 87", "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B");
  item("P3", "ISO 2022 IR 13\\ISO 2022 IR 87", "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3=\x1b$B;3ED\x1b(J^\x1b$BB@O:\x1b(J");
  const int port = freeLoopbackPort();
  auto worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", port);
  writePdf(pdf.string(), {{}});

  const std::string study = "R\u00f6ntgen Thorax";
  const std::string series = "\u80f8\u90e8\u30ec\u30f3\u30c8\u30b2\u30f3";  // chest X-ray, in Japanese
  const struct {
    const char* id;
    const char* name;  // as a viewer shows it
  } cases[] = {{"P1", "M\u00fcller^Hans"},
               {"P2", "Yamada^Tarou=\u5c71\u7530^\u592a\u90ce"},
               // Half-width katakana (JIS X 0201) beside kanji.
               {"P3", "\uff94\uff8f\uff80\uff9e^\uff80\uff9b\uff73=\u5c71\u7530^\u592a\u90ce"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    for (const auto& f : filesIn(received)) fs::remove(f);
    writeOptions(port, "WORKLIST", 0, 0);
    notifier->clear();
    auto form = openWindow();
    QCoreApplication::processEvents();
    pickPatient(*form, k.id);
    c<QComboBox>(*form, "SCBStudyDescription")->setEditText(QString::fromStdString(study));
    c<QComboBox>(*form, "SCBSeriesDescription")->setEditText(QString::fromStdString(series));
    c<QLineEdit>(*form, "SLEStudyID")->setText("1");
    c<QPushButton>(*form, "Save")->click();
    QCoreApplication::processEvents();
    for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;
    const auto files = filesIn(received);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(shown(files[0], "0010,0010"), k.name);
    EXPECT_EQ(shown(files[0], "0008,1030"), study);
    EXPECT_EQ(shown(files[0], "0008,103e"), series);
  }
}

// dciodvfy prints "Error - ..." for every violation of the object's definition.
std::string validationErrors(const fs::path& file) {
  const auto r = runProgram("/usr/bin/dciodvfy", {file.string()});
  std::string errors;
  for (const std::string& stream : {r.out, r.err}) {
    std::size_t start = 0;
    while (start < stream.size()) {
      const auto end = stream.find('\n', start);
      const std::string line = stream.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (line.starts_with("Error")) errors += line + "\n";
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return errors;
}

// The worklist's own texts reach the archive exactly, in the set the object
// declares, for every kind of character set a worklist answers in; and a
// study description that begins a default description is stored as the
// worklist wrote it, not completed.
TEST_F(SelectPatientStoredObjects, WorklistTextsReachTheArchiveExactly) {
  const fs::path answers = dir / "answers";
  fs::create_directories(answers);
  const struct {
    const char* id;
    const char* charset;
    const char* issuer;
    std::string referrer, studyDescription, seriesDescription, studyId;  // as the worklist holds them
    const char* shownReferrer;                                            // UTF-8, as a viewer shows them
    const char* shownStudy;
    const char* shownSeries;
    const char* shownStudyId;
  } cases[] = {
      {"C1", "ISO_IR 100", "SITE-A", "R\xD6NTGEN^KLAUS", "CT", "S\xE9rie", "ST-\xC4", "R\u00d6NTGEN^KLAUS", "CT",
       "S\u00e9rie", "ST-\u00c4"},
      {"C2", "ISO_IR 126", "", "\xC1\xCB\xC6\xC1^\xC2", "\xE1\xE2\xE3", "\xC1", "1", "\u0391\u039b\u0396\u0391^\u0392",
       "\u03b1\u03b2\u03b3", "\u0391", "1"},
      {"C3", "GB18030", "", "\xCD\xF5^\xD0\xA1\xB6\xAB", "\xD0\xD8\xB2\xBF", "\xD0\xD8", "2", "\u738b^\u5c0f\u4e1c",
       "\u80f8\u90e8", "\u80f8", "2"},
      {"C4", "ISO 2022 IR 13\\ISO 2022 IR 87", "",
       "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3=\x1b$B;3ED\x1b(J^\x1b$BB@O:\x1b(J", "\x1b$B6;It\x1b(J \xBC\xDD\xBB\xC2",
       "\xBC\xDD", "3",
       "\uff94\uff8f\uff80\uff9e^\uff80\uff9b\uff73=\u5c71\u7530^\u592a\u90ce", "\u80f8\u90e8 \uff7c\uff9d\uff7b\uff82",
       "\uff7c\uff9d", "3"},
      {"C5", "\\ISO 2022 IR 149", "", "Hong^Gildong=\x1b$)C\xFB\xF3^\x1b$)C\xD1\xCE\xD4\xD7",
       "\x1b$)C\xC8\xE4\xBA\xCE", "\x1b$)C\xC8\xE4", "4", "Hong^Gildong=\u6d2a^\u5409\u6d1e", "\ud749\ubd80", "\ud749",
       "4"},
  };
  int n = 0;
  for (const auto& k : cases) {
    dumpToFile(answers / ("a" + std::to_string(n++) + ".dcm"),
               std::string("(0008,0005) CS [") + k.charset + "]\n(0008,0050) SH [ACC" + k.id +
                   "]\n(0008,0090) PN [" + k.referrer + "]\n(0008,1030) LO [" + k.studyDescription +
                   "]\n(0008,103e) LO [" + k.seriesDescription + "]\n(0010,0010) PN [" + k.referrer +
                   "]\n(0010,0020) LO [" + k.id + "]\n" +
                   (*k.issuer ? std::string("(0010,0021) LO [") + k.issuer + "]\n" : std::string()) +
                   "(0010,0030) DA [19700101]\n(0010,0040) CS [F]\n"
                   "(0020,000d) UI [1.2.826.0.1.3680043.2.1125.9." + std::to_string(n) + "]\n(0020,0010) SH [" +
                   k.studyId + "]\n(0040,1001) SH [RP" + k.id +
                   "]\n(0040,0100) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
                   "(0008,0060) CS [OT]\n(0040,0001) AE [STATION9]\n(0040,0002) DA [20261224]\n"
                   "(fffe,e00d) na\n(fffe,e0dd) na\n");
  }
  const int port = freeLoopbackPort();
  auto worklist = startRecordingFindScp(port, answers.string(), (dir / "request.dcm").string());
  writePdf(pdf.string(), {{}});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    for (const auto& f : filesIn(received)) fs::remove(f);
    writeOptions(port, "WORKLIST", 0, 0);
    writeFile(settingsFile, readFile(settingsFile) + "[DicomOptions\\LBDefaultStudyDescription_Items]\r\nCount=1\r\nItem[0]=CT Thorax\r\n");
    notifier->clear();
    auto form = openWindow();
    QCoreApplication::processEvents();
    pickPatient(*form, k.id);
    EXPECT_EQ(c<QComboBox>(*form, "SCBStudyDescription")->currentText(), QString::fromUtf8(k.shownStudy));
    c<QPushButton>(*form, "Save")->click();
    QCoreApplication::processEvents();
    for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;
    const auto files = filesIn(received);
    ASSERT_EQ(files.size(), 1u);
    // This system's DICOM library cannot read JIS X 0201 with JIS X 0208
    // into UTF-8 (no such converter in its iconv): there the stored bytes
    // must be the worklist's, under the worklist's declaration.
    if (std::string(k.charset).find("IR 13") != std::string::npos) {
      std::unique_ptr<toolkit::TDcmDataSet> ds;
      ASSERT_TRUE(toolkit::LoadFile(files[0].string(), ds).Good());
      const auto e = [&](std::uint16_t g, std::uint16_t el) { return support::GetStringArrayElement(*ds, g, el); };
      EXPECT_EQ(e(0x0008, 0x0005), k.charset);
      EXPECT_EQ(e(0x0008, 0x0090), k.referrer);
      EXPECT_EQ(e(0x0010, 0x0010), k.referrer);
      EXPECT_EQ(e(0x0008, 0x1030), k.studyDescription);
      EXPECT_EQ(e(0x0008, 0x103E), k.seriesDescription);
      EXPECT_EQ(e(0x0020, 0x0010), k.studyId);
    } else {
      EXPECT_EQ(shown(files[0], "0008,0090"), k.shownReferrer);
      EXPECT_EQ(shown(files[0], "0010,0010"), k.shownReferrer);
      EXPECT_EQ(shown(files[0], "0008,1030"), k.shownStudy);
      EXPECT_EQ(shown(files[0], "0008,103e"), k.shownSeries);
      EXPECT_EQ(shown(files[0], "0020,0010"), k.shownStudyId);
      EXPECT_EQ(shown(files[0], "0010,0021"), k.issuer);
    }
    EXPECT_EQ(validationErrors(files[0]), "");
  }
}

}  // namespace
}  // namespace qh::test
