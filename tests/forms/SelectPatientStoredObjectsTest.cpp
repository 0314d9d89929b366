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

// The error_code overloads never throw: a missing folder yields an empty list, and the loop stops
// at the first error with whatever it has gathered.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
  return files;
}

// Writes the dump text beside the target with a .dump suffix and converts it with dump2dcm. An
// ASSERT here only leaves this helper, so callers carry on after a failure.
void dumpToFile(const fs::path& file, const std::string& dump) {
  writeFile(file.string() + ".dump", dump);
  ASSERT_EQ(runProgram("/usr/bin/dump2dcm", {"-q", file.string() + ".dump", file.string()}).status, 0);
}

// One element as dcmdump shows it in UTF-8, the way a viewer decodes it.
std::string shown(const fs::path& file, const char* tag) {
  // +P prints only the given tag and +U8 converts the value to UTF-8.
  const auto out = runProgram("/usr/bin/dcmdump", {"-q", "-Un", "+U8", "+P", tag, file.string()});
  // Takes what lies between the first '[' and the last ']'. For example, "(0010,0010) PN
  // [DOE^JANE]" gives DOE^JANE. rfind keeps any brackets inside the value.
  const auto open = out.out.find('[');
  const auto close = out.out.rfind(']');
  // Without either bracket, for example when the element is absent, the result is the empty
  // string.
  return open == std::string::npos || close == std::string::npos ? std::string()
                                                                 : out.out.substr(open + 1, close - open - 1);
}

// Fixture with storescp as the archive. Each test starts its own query peer and writes the
// settings with its port.
class SelectPatientStoredObjects : public SelectPatientWindow {
 protected:
  void SetUp() override {
    SelectPatientWindow::SetUp();
    fs::create_directories(received);
    archivePort = freeLoopbackPort();
    archive = startStorescp(received.string(), archivePort);
  }

  // The institution name set here is expected back in (0008,0080) of every stored object.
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
    // The procedure-date picker is unchecked before searching, since the peers here hold fixed
    // step dates.
    c<forms::TCheckDatePicker>(form, "SDTPickProcDate")->setChecked(false);
    ASSERT_TRUE(searchAndWait(form));
    auto& lv = form.listView();
    int row = -1;
    // If several rows carry the ID, the last one is taken.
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

  // A file that fails to load adds a failure and is skipped, so later size checks count only
  // loadable objects.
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
  // dcmqridx takes the index folder first and then the files to register.
  std::vector<std::string> index {db.string()};
  const struct {
    const char* patientId;
    const char* name;
    const char* studyId;
    const char* studyUid;
  } studies[] = {{"P100", "SMITH^ANNA", "S2", "1.2.826.0.1.3680043.2.1125.6.2"},
                 {"P200", "JONES^BOB", "S3", "1.2.826.0.1.3680043.2.1125.6.3"}};
  // n numbers the objects from 1, which makes their instance and series UIDs distinct.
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
  // The index must exist before dcmqrscp starts serving from db.
  ASSERT_EQ(runProgram("/usr/bin/dcmqridx", index).status, 0);
  const int port = freeLoopbackPort();
  writeFile(dir / "dcmqrscp.cfg", dcmqrscpConfig(port, "QR", db.string()));
  auto server = startDcmqrscp((dir / "dcmqrscp.cfg").string(), port);
  // Three pages: stored as separate objects, the Study Root case gives three files; as one PDF,
  // the Patient Root case gives one.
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
    // storescp's folder is emptied so each case counts only its own objects.
    for (const auto& f : filesIn(received)) fs::remove(f);
    writeOptions(port, "QR", k.model, k.storageType);
    notifier->clear();
    auto form = openWindow();
    QCoreApplication::processEvents();
    pickPatient(*form, k.patientId);
    // ListView1 lists the picked patient's studies; each patient has exactly one.
    auto* studyList = c<QTreeWidget>(*form, "ListView1");
    ASSERT_EQ(studyList->topLevelItemCount(), 1);
    // A picked study supplies study ID, description and accession; without one, the typed values
    // make a new study.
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

    // The set sizes below check that all objects share one study and one series, with one instance
    // per object.
    const auto objects = storedObjects();
    ASSERT_EQ(objects.size(), k.objects);
    std::set<std::string> studyUids, seriesUids, instances;
    for (const auto& ds : objects) {
      // Reads one element of this object as a string.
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
      // Only a picked study passes on the archive's own study date and referring physician.
      if (k.pickStudy) {
        EXPECT_EQ(e(0x0008, 0x0020), "20250310") << "the study's own date";
        EXPECT_EQ(e(0x0008, 0x0090), "REF^TWO");
      }
      studyUids.insert(e(0x0020, 0x000D));
      seriesUids.insert(e(0x0020, 0x000E));
      instances.insert(e(0x0008, 0x0018));
    }
    ASSERT_EQ(studyUids.size(), 1u);
    // An empty expected UID means a newly made study, which must differ from P200's archive study
    // and not be empty.
    if (*k.studyUid) {
      EXPECT_EQ(*studyUids.begin(), k.studyUid);
    } else {
      EXPECT_NE(*studyUids.begin(), studies[1].studyUid) << "a new study, not the archive's";
      EXPECT_FALSE(studyUids.begin()->empty());
    }
    EXPECT_EQ(seriesUids.size(), 1u) << "one series for the document";
    EXPECT_EQ(instances.size(), k.objects);
    for (const auto& file : filesIn(received)) {
      // (0002,0002) in the meta header must carry the same class as (0008,0016).
      EXPECT_EQ(shown(file, "0002,0002"), k.sopClass) << "the meta header names the class it was sent as";
    }
  }
}

TEST_F(SelectPatientStoredObjects, TypedTextBeyondTheWorklistCharacterSetIsStoredReadably) {
  fs::create_directories(dir / "wl/WORKLIST");
  // The study UID takes the ID without its leading 'P', so P1 ends in ".8.1".
  auto item = [&](const std::string& id, const std::string& charset, const std::string& name) {
    dumpToFile(dir / ("wl/WORKLIST/" + id + ".wl"),
               "(0008,0005) CS [" + charset + "]\n(0008,0050) SH [ACC" + id + "]\n(0010,0010) PN [" + name +
                   "]\n(0010,0020) LO [" + id + "]\n(0020,000d) UI [1.2.826.0.1.3680043.2.1125.8." + id.substr(1) +
                   "]\n(0040,0100) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
                   "(0008,0060) CS [OT]\n(0040,0001) AE [STATION9]\n(0040,0002) DA [20261224]\n"
                   "(fffe,e00d) na\n(fffe,e0dd) na\n");
  };
  // Each patient name is given as raw bytes in the character set declared for that entry.
  item("P1", "ISO_IR 100", "M\xFCller^Hans");
  item("P2", "\\ISO 2022 IR 87", "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B");
  item("P3", "ISO 2022 IR 13\\ISO 2022 IR 87", "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3=\x1b$B;3ED\x1b(J^\x1b$BB@O:\x1b(J");
  const int port = freeLoopbackPort();
  auto worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", port);
  writePdf(pdf.string(), {{}});

  // Both texts are typed in UTF-8; the series text cannot be written in P1's single-byte set.
  const std::string study = "R\u00f6ntgen Thorax";
  const std::string series = "\u80f8\u90e8\u30ec\u30f3\u30c8\u30b2\u30f3";  // chest X-ray, in Japanese
  const struct {
    const char* id;
    const char* name;  // as a viewer shows it
  } cases[] = {{"P1", "M\u00fcller^Hans"},
               {"P2", "Yamada^Tarou=\u5c71\u7530^\u592a\u90ce"},
               // Half-width katakana (JIS X 0201) beside kanji.
               {"P3", "\uff94\uff8f\uff80\uff9e^\uff80\uff9b\uff73=\u5c71\u7530^\u592a\u90ce"}};
  // Each case picks one entry, types the same texts, and stores one page.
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
    // A study ID is typed so that the typed study is complete.
    c<QLineEdit>(*form, "SLEStudyID")->setText("1");
    c<QPushButton>(*form, "Save")->click();
    QCoreApplication::processEvents();
    for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;
    const auto files = filesIn(received);
    ASSERT_EQ(files.size(), 1u);
    // dcmdump's UTF-8 output must show the worklist's name and the typed texts exactly.
    EXPECT_EQ(shown(files[0], "0010,0010"), k.name);
    EXPECT_EQ(shown(files[0], "0008,1030"), study);
    EXPECT_EQ(shown(files[0], "0008,103e"), series);
  }
}

// dciodvfy prints "Error - ..." for every violation of the object's definition.
std::string validationErrors(const fs::path& file) {
  // dciodvfy writes to both streams, so both are searched.
  const auto r = runProgram("/usr/bin/dciodvfy", {file.string()});
  std::string errors;
  for (const std::string& stream : {r.out, r.err}) {
    std::size_t start = 0;
    // Splits on '\n'; a last line without a newline ends the loop. For example, "Error -
    // a\nWarning - b" gives "Error - a\n".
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
  // One answer file per case; the recording find server answers with them and saves the request it
  // received.
  const fs::path answers = dir / "answers";
  fs::create_directories(answers);
  const struct {
    const char* id;
    const char* charset;
    const char* issuer;
    // The raw bytes of these values are in the case's declared set.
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
  // n counts from 1 for the study UID suffix, while the answer files are named a0 to a4.
  int n = 0;
  for (const auto& k : cases) {
    ++n;
    // The issuer element is written only when the case has one, so cases without it expect an
    // empty dcmdump value.
    dumpToFile(answers / ("a" + std::to_string(n - 1) + ".dcm"),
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
    // One default study description is added. C1's worklist description "CT" is the start of it
    // and must still be stored as "CT".
    writeFile(settingsFile, readFile(settingsFile) + "[DicomOptions\\LBDefaultStudyDescription_Items]\r\nCount=1\r\nItem[0]=CT Thorax\r\n");
    notifier->clear();
    auto form = openWindow();
    QCoreApplication::processEvents();
    pickPatient(*form, k.id);
    // After the pick, the study description shows the worklist's text converted to UTF-8.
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
      // The array getter's result must equal the declared set including its backslash, so it
      // yields every value as written.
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
      // For cases without an issuer, shown returns "" because dcmdump prints no bracketed value.
      EXPECT_EQ(shown(files[0], "0010,0021"), k.issuer);
    }
    // Every stored object must pass dciodvfy without errors.
    EXPECT_EQ(validationErrors(files[0]), "");
  }
}

// The value at a path of tags ("0040,0275.0040,1001"), each sequence's first item.
std::string valueAt(const toolkit::TDcmItem& object, const std::string& path) {
  // The path is read in steps of 10 characters ("gggg,eeee."). For example, "0040,0275.0040,1001"
  // gives (0040,0275) then (0040,1001).
  std::vector<toolkit::TDcmTagKey> tags;
  for (std::size_t at = 0; at < path.size(); at += 10) {
    tags.push_back({static_cast<std::uint16_t>(std::stoul(path.substr(at, 4), nullptr, 16)),
                    static_cast<std::uint16_t>(std::stoul(path.substr(at + 5, 4), nullptr, 16))});
  }
  std::string found;
  object.ForEachElement([&](const toolkit::TElementView& e) {
    // An element matches only at the depth the path asks for and with the path's last tag.
    if (!found.empty() || e.depth + 1 != static_cast<int>(tags.size()) || e.tag.group != tags.back().group ||
        e.tag.element != tags.back().element) {
      return;
    }
    // A nested element must sit in item 0 of a sequence whose tag is the path's second-to-last;
    // sequences further up are not checked.
    if (e.depth > 0 && (e.item != 0 || e.sequence.group != tags[tags.size() - 2].group ||
                        e.sequence.element != tags[tags.size() - 2].element)) {
      return;
    }
    // The first match with a value is kept; a match with an empty value leaves later matches open.
    found = e.first();
  });
  return found;
}

// An order of two requested procedures under one accession number (CT
// thorax and CT abdomen): the document stored from the second carries that
// procedure and its step in the Request Attributes Sequence, the shared
// accession number, the procedure's own study and codes, the referenced
// study, and the step it was performed in; Study Description, left empty,
// is the procedure's. dciodvfy finds no error, and warns only of what is
// written on purpose.
TEST_F(SelectPatientStoredObjects, WorklistOrderIsLinkedAsScheduledWorkflowSays) {
  fs::create_directories(dir / "wl/WORKLIST");
  // Both orders share accession, patient, referring physician and a referenced study UID built as
  // the study UID plus ".9". Each has its own procedure, step, description, code and study.
  auto item = [&](const std::string& file, const std::string& procedure, const std::string& step,
                  const std::string& description, const std::string& code, const std::string& studyUid) {
    dumpToFile(dir / ("wl/WORKLIST/" + file + ".wl"),
               "(0008,0005) CS [ISO_IR 100]\n(0008,0050) SH [ACC-77]\n(0008,0090) PN [HOUSE^GREGORY]\n"
               "(0008,1110) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
               "(0008,1150) UI [1.2.840.10008.3.1.2.3.1]\n(0008,1155) UI [" + studyUid + ".9]\n"
               "(fffe,e00d) na\n(fffe,e0dd) na\n"
               "(0010,0010) PN [ORDER^OLGA]\n(0010,0020) LO [P-ORD]\n(0010,0030) DA [19650505]\n(0010,0040) CS [F]\n"
               "(0020,000d) UI [" + studyUid + "]\n(0032,1060) LO [" + description + "]\n"
               "(0032,1064) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
               "(0008,0100) SH [" + code + "]\n(0008,0102) SH [LN]\n(0008,0104) LO [" + description + "]\n"
               "(fffe,e00d) na\n(fffe,e0dd) na\n"
               "(0040,0100) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
               "(0008,0060) CS [CT]\n(0040,0001) AE [STATION9]\n(0040,0002) DA [20261224]\n(0040,0003) TM [0930]\n"
               "(0040,0007) LO [" + description + " step]\n"
               "(0040,0008) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
               "(0008,0100) SH [" + code + "]\n(0008,0102) SH [LN]\n(0008,0104) LO [" + description + "]\n"
               "(fffe,e00d) na\n(fffe,e0dd) na\n"
               "(0040,0009) SH [" + step + "]\n(fffe,e00d) na\n(fffe,e0dd) na\n"
               "(0040,1001) SH [" + procedure + "]\n");
  };
  item("thorax", "RP-THX", "SPS-1", "CT Thorax", "24627-2", "1.2.826.0.1.3680043.2.1125.77.1");
  item("abdomen", "RP-ABD", "SPS-2", "CT Abdomen", "24558-9", "1.2.826.0.1.3680043.2.1125.77.2");
  const int port = freeLoopbackPort();
  auto worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", port);
  // Two pages: Secondary Capture stores two objects and the PDF one.
  writePdf(pdf.string(), {{}, {}});

  // What dciodvfy warns of, each written on purpose: Image Type, Operators'
  // Name, the dates of capture, Number of Frames, Other Patient IDs and the
  // top-level Requested Procedure ID as the objects have always carried
  // them; Laterality present and empty because a page has none (without it
  // dciodvfy reports an error); no Study ID when none is typed.
  const std::set<std::string> common {
      "Warning - Attribute is not present in standard DICOM IOD - (0x0040,0x1001) SH Requested Procedure ID",
      "Warning - Dicom dataset contains retired attributes",
      "Warning - Retired attribute - (0x0010,0x1000) LO Other Patient IDs",
      "Warning - Attribute is not present in standard DICOM IOD - (0x0010,0x1000) LO Other Patient IDs",
      "Warning - Dicom dataset contains attributes not present in standard DICOM IOD - this is a Standard Extended "
      "SOP Class",
      "Warning - Missing attribute or value that would be needed to build DICOMDIR - Study ID",
  };
  // Each storage type adds its own expected warnings to the common set.
  const struct {
    const char* name;
    int storageType;
    std::size_t objects;
    std::set<std::string> warnings;  // beside the common ones
  } cases[] = {
      {"Encapsulated PDF", 0, 1,
       {"Warning - Attribute is not present in standard DICOM IOD - (0x0008,0x0008) CS Image Type",
        "Warning - Attribute is not present in standard DICOM IOD - (0x0008,0x1070) PN Operators' Name",
        "Warning - Attribute is not present in standard DICOM IOD - (0x0018,0x1012) DA Date of Secondary Capture",
        "Warning - Attribute is not present in standard DICOM IOD - (0x0018,0x1014) TM Time of Secondary Capture"}},
      {"Secondary Capture", 1, 2,
       {"Warning - Attribute is not present in standard DICOM IOD - (0x0028,0x0008) IS Number of Frames",
        "Warning - is only permitted to be empty when actually unknown; should be absent (not empty) if an unpaired "
        "body part, and have a value if a paired body part - attribute <Laterality>"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (const auto& f : filesIn(received)) fs::remove(f);
    writeOptions(port, "WORKLIST", 0, k.storageType);
    notifier->clear();
    auto form = openWindow();
    QCoreApplication::processEvents();
    c<forms::TCheckDatePicker>(*form, "SDTPickProcDate")->setChecked(false);
    ASSERT_TRUE(searchAndWait(*form));
    int row = -1;
    // The abdomen order is found by its procedure ID, since the order of the rows is not relied
    // on.
    for (std::size_t r = 0; r < form->ListTree().size(); ++r) {
      if (form->ListTree()[r]->patient().MWL_RequestedProcedureID_0040_1001 == "RP-ABD") row = static_cast<int>(r);
    }
    ASSERT_EQ(form->ListTree().size(), 2u);
    ASSERT_GE(row, 0);
    form->listView().selectRow(row);
    QCoreApplication::processEvents();
    // The step's TM value 0930 is shown as "09:30" at the end of column 5.
    EXPECT_EQ(form->listView().HandleOwnerData(row, 5).right(5), "09:30") << "the row shows the step's time";
    // The study description is cleared so the stored one must come from the procedure.
    c<QComboBox>(*form, "SCBStudyDescription")->setEditText("");
    c<QLineEdit>(*form, "SLEOperatorName")->setText("NURSE^NINA");
    c<QPushButton>(*form, "Save")->click();
    QCoreApplication::processEvents();
    for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;

    const auto files = filesIn(received);
    ASSERT_EQ(files.size(), k.objects);
    std::set<std::string> performedIds;
    for (const auto& file : files) {
      std::unique_ptr<toolkit::TDcmDataSet> object;
      ASSERT_TRUE(toolkit::LoadFile(file.string(), object).Good());
      // Looks a value up through valueAt, following a dotted path of tags into nested sequences.
      const auto e = [&](const char* path) { return valueAt(*object, path); };
      EXPECT_EQ(e("0008,0050"), "ACC-77");
      EXPECT_EQ(e("0020,000d"), "1.2.826.0.1.3680043.2.1125.77.2");
      EXPECT_EQ(e("0040,1001"), "RP-ABD");
      EXPECT_EQ(e("0008,1030"), "CT Abdomen") << "the procedure's description, none typed";
      // Item 0 of (0040,0275) must describe the abdomen procedure and its step.
      EXPECT_EQ(e("0040,0275.0040,1001"), "RP-ABD");
      EXPECT_EQ(e("0040,0275.0040,0009"), "SPS-2");
      EXPECT_EQ(e("0040,0275.0040,0007"), "CT Abdomen step");
      EXPECT_EQ(e("0040,0275.0008,0050"), "ACC-77");
      EXPECT_EQ(e("0040,0275.0032,1060"), "CT Abdomen");
      EXPECT_EQ(e("0040,0275.0032,1064.0008,0100"), "24558-9");
      EXPECT_EQ(e("0040,0275.0040,0008.0008,0100"), "24558-9");
      EXPECT_EQ(e("0040,0275.0040,0008.0008,0102"), "LN");
      EXPECT_EQ(e("0008,1110.0008,1155"), "1.2.826.0.1.3680043.2.1125.77.2.9");
      EXPECT_EQ(e("0040,0254"), "CT Abdomen step");
      // (0040,0244) is a DA value, so it has eight characters.
      EXPECT_EQ(e("0040,0244").size(), 8u);
      EXPECT_FALSE(e("0040,0245").empty());
      // Collects (0040,0253) from every object; after the loop a single non-empty value must
      // remain.
      performedIds.insert(e("0040,0253"));

      const auto r = runProgram("/usr/bin/dciodvfy", {file.string()});
      std::set<std::string> warnings;
      std::string errors;
      for (const auto& line : lines(r.out + "\n" + r.err)) {
        std::string text = line;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (text.starts_with("Error")) errors += text + "\n";
        if (text.starts_with("Warning")) warnings.insert(text);
      }
      EXPECT_EQ(errors, "") << file;
      std::set<std::string> expected = common;
      expected.insert(k.warnings.begin(), k.warnings.end());
      // Set comparison ignores order and duplicates, but any missing or extra warning fails.
      EXPECT_EQ(warnings, expected) << file;
    }
    EXPECT_EQ(performedIds.size(), 1u) << "the pages share the step they were performed in";
    EXPECT_FALSE(performedIds.begin()->empty());
  }
}

}  // namespace
}  // namespace qh::test
