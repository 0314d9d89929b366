// The window finds the patient from the printed document: DCMTK's worklist
// server answers the search the window starts by itself, the entry it
// preselects is stored by "Continue" into storescp and read back, and every
// doubt about the patient leaves the choice to the user.

#include <filesystem>
#include <string>
#include <vector>

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "SelectPatientWindowFixture.h"
#include "common/DicomPeers.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "common/TextPdf.h"
#include "forms/CheckDatePicker.h"
#include "query/DocumentMatching.h"
#include "query/OrvanePatientSelectorListView.h"
#include "settings/SettingsStore.h"
#include "support/Elements.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using forms::TSelectPatient;

// Fixture that puts five worklist entries behind a local wlmscpfs and an archive behind storescp
// on free loopback ports. Each test writes its own settings with writeOptions, because the ports
// are only known once SetUp has run.
class SelectPatientMatching : public SelectPatientWindow {
 protected:
  // The base SetUp runs first because the worklist files, the received folder and the print file
  // all live under its dir.
  void SetUp() override {
    SelectPatientWindow::SetUp();
    // The folder under "wl" carries the AE title later passed to startWlmscpfs, so the server
    // answers from these files for that title.
    fs::create_directories(dir / "wl/WORKLIST");
    // Each entry's scheduled step date is the day the test runs, so the entries are current
    // whatever the date.
    const std::string today = QDate::currentDate().toString("yyyyMMdd").toStdString();
    // ann1 and ann2 share name, ID and birth date and differ only in accession number, which gives
    // two orders of one patient. noname's name holds nothing but separators.
    const struct {
      const char* file;
      const char* name;
      const char* id;
      const char* birth;
      const char* accession;
    } items[] = {{"jane", "DOE^JANE", "12345", "19700101", "ACC1"},
                 {"richard", "ROE^RICHARD", "67890", "19550505", "ACC2"},
                 {"ann1", "SMITH^ANN", "55555", "19800808", "ACC5"},
                 {"ann2", "SMITH^ANN", "55555", "19800808", "ACC6"},
                 // What an archive answering in another character set may send.
                 {"noname", "=^=^", "77777", "19600101", "ACC7"}};
    // Each entry is written as dcmdump-style text and converted by dump2dcm into the .wl file the
    // server reads.
    for (const auto& i : items) {
      const fs::path file = dir / "wl/WORKLIST" / (std::string(i.file) + ".wl");
      // The Study Instance UID ends in the accession number, so each entry's study is distinct.
      // For example, ACC1 becomes the UID checked after "Continue" in the second test. The
      // (0040,0100) sequence holds one item with modality, station and today's date.
      writeFile(file.string() + ".dump",
                std::string("(0008,0005) CS [ISO_IR 100]\n(0008,0050) SH [") + i.accession + "]\n(0010,0010) PN [" +
                    i.name + "]\n(0010,0020) LO [" + i.id + "]\n(0010,0030) DA [" + i.birth +
                    "]\n(0020,000d) UI [1.2.826.0.1.3680043.2.1125.9." + i.accession + "]\n"
                    "(0040,0100) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
                    "(0008,0060) CS [OT]\n(0040,0001) AE [STATION9]\n(0040,0002) DA [" + today + "]\n"
                    "(fffe,e00d) na\n(fffe,e0dd) na\n");
      // A failed conversion stops SetUp with a fatal failure, and gtest then skips the test body.
      ASSERT_EQ(runProgram("/usr/bin/dump2dcm", {"-q", file.string() + ".dump", file.string()}).status, 0);
    }
    // The folder exists before storescp starts so it has somewhere to write.
    fs::create_directories(received);
    // The ports are kept in members so writeOptions can put them into the settings file.
    worklistPort = freeLoopbackPort();
    worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", worklistPort);
    archivePort = freeLoopbackPort();
    archive = startStorescp(received.string(), archivePort);
  }

  // Rewrites the whole settings file: row 1 is the worklist peer (type 0) and row 2 the archive
  // (type 3). `extra` is appended at the end of [DicomOptions], so keys from an earlier call do
  // not survive.
  void writeOptions(const std::vector<matching::Rule>* rules = nullptr, const std::string& extra = "") {
    writeFile(settingsFile,
              "[DicomOptions]\r\nStringGrid1_RowCount=3\r\n"
              "Cell_1_0=Worklist\r\nCell_1_1=127.0.0.1\r\nCell_1_2=" + std::to_string(worklistPort) +
                  "\r\nCell_1_3=WORKLIST\r\nCell_1_4=0\r\n"
                  "Cell_2_0=Archive\r\nCell_2_1=127.0.0.1\r\nCell_2_2=" + std::to_string(archivePort) +
                  "\r\nCell_2_3=ARCHIVE\r\nCell_2_4=3\r\n"
                  "LECallingAET_Text=PRINTER7\r\nLETimeout_Text=5\r\nStorageTypeRB_ItemIndex=0\r\n"
                  "DOCBRequireStudyID_Checked=FALSE\r\nDOCBRequireStudyDescription_Checked=FALSE\r\n"
                  "DOCBRequireSeriesDescription_Checked=FALSE\r\n" + extra);
    // Rules go in through SettingsStore after the plain text, since writeFile replaces the file
    // and would drop them.
    if (rules != nullptr) {
      settings::SettingsStore store(settingsFile);
      matching::writeRules(store, *rules);
    }
  }

  // The window on the print file, once it has read the document and its
  // own search (when it started one) has ended.
  std::unique_ptr<TSelectPatient> openAndSettle() {
    auto form = openWindow();
    auto& lv = form->listView();
    // Polls in 10 ms steps, at most 2000 times, until the document match has finished and no list
    // query is running. Each step spins a nested event loop so the window's timers and network
    // signals are delivered.
    for (int i = 0; i < 2000 && !(form->documentMatchDone() && !lv.queryRunning()); ++i) {
      QEventLoop wait;
      QTimer::singleShot(10, &wait, &QEventLoop::quit);
      wait.exec();
    }
    // EXPECT rather than ASSERT: a timeout is reported, but the window is still returned so the
    // caller can close it.
    EXPECT_TRUE(form->documentMatchDone());
    EXPECT_FALSE(lv.queryRunning());
    // Drains what the last step queued, such as a selection change, before the caller reads the
    // window.
    QCoreApplication::processEvents();
    return form;
  }

  // storescp writes every stored object here; tests count and read the files in it.
  fs::path received = dir / "received";
  int worklistPort = 0, archivePort = 0;
  // Kept as members so the servers keep running past SetUp for the whole test.
  std::unique_ptr<PeerProcess> worklist, archive;
};

TEST_F(SelectPatientMatching, TheDocumentsPatientIsPreselectedOnlyWithoutDoubt) {
  // Each case reopens the window on a new print file with the same options.
  const struct {
    const char* name;
    std::vector<TextPage> pages;
    int results;          // entries listed
    // Read with *picked, so the empty string means "no selection expected".
    const char* picked;   // patient ID of the selected entry, "" for none
    // Matched as a substring of the notice line.
    const char* notice;   // part of the line above the results, "" for no line
    bool warning;
  } cases[] = {
      {"one entry for the ID", {{"Lab report\nPatient ID: 12345\nHb 13.2"}}, 1, "12345",
       "Patient ID 12345 found on page 1", false},
      {"accession number on page 2", {{"Referral"}, {"Accession No. ACC2"}}, 1, "67890",
       "Accession number ACC2 found on page 2", false},
      {"two orders of one patient", {{"Patient ID: 55555"}}, 2, "", "2 entries match Patient ID 55555", false},
      {"two different IDs", {{"Patient ID: 12345"}, {"MRN 67890"}}, 0, "", "more than one patient id", true},
      {"a second ID the rules cannot read", {{"Patient ID: 12345"}, {"Patient ID: QHW-NONE"}}, 0, "",
       "a patient id that cannot be read", true},
      {"birth date of someone else", {{"Patient ID: 12345\nDOB 1971-02-03"}}, 1, "", "no patient was preselected",
       true},
      {"an ID nobody has", {{"Patient ID: 99999"}}, 0, "", "", false},
      {"nothing recognised", {{"Dear colleague"}}, 0, "", "", false},
      {"a scanned page", {{"Patient ID: 12345", true}}, 0, "", "", false},
      {"the start of someone else's ID, with \"Append *\" on", {{"Patient ID: 1234"}}, 0, "", "", false},
  };
  // Each case runs the whole path: options, PDF, cleared messages, a settled window, the checks,
  // and closing it.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // "Append *" is on for every case so that the last case shows the document search does not
    // widen 1234 to match 12345.
    writeOptions(nullptr, "DOCBAppenStar_Checked=TRUE\r\n");
    writeTextPdf(pdf.string(), k.pages);
    notifier->clear();
    auto form = openAndSettle();
    // -1 stands for "nothing selected", so the checks below need only one comparison.
    const int selected = form->listView().hasSelectedPatient() ? form->listView().SelectedItem() : -1;
    EXPECT_EQ(static_cast<int>(form->ListTree().size()), k.results);
    if (*k.picked) {
      ASSERT_GE(selected, 0);
      EXPECT_EQ(form->ListTree()[selected]->patient().ID_0010_0020, k.picked);
      // A preselection behaves like a click on the row: the name field is filled and disabled.
      EXPECT_FALSE(c<QLineEdit>(*form, "SEPName")->isEnabled()) << "filled and locked as by a click";
    } else {
      EXPECT_LT(selected, 0);
      EXPECT_FALSE(c<QPushButton>(*form, "Save")->isEnabled()) << "nothing to store without a patient";
    }
    // An empty notice is contained in every text, so the next line checks separately that no
    // notice line is shown.
    EXPECT_TRUE(form->matchNoticeText().contains(k.notice)) << form->matchNoticeText().toStdString();
    EXPECT_EQ(form->matchNoticeText().isEmpty(), !*k.notice);
    // Without a notice, the ID field stays empty: the document did not fill the search.
    if (!*k.notice) EXPECT_TRUE(c<QLineEdit>(*form, "SEPid")->text().isEmpty()) << "the window opens as always";
    // Any message at all from the window fails the case.
    for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;
    // Button5 leaves the window, so the next case starts with a fresh one.
    c<QPushButton>(*form, "Button5")->click();
  }
}

TEST_F(SelectPatientMatching, ContinueStoresThePreselectedEntryAndANameRuleGuards) {
  // The administrator's rules: one broken by hand (left out, start-up goes
  // on), a name rule, and the defaults' patient ID rule.
  std::vector<matching::Rule> rules {{matching::Field::AccessionNumber, "Acc: ([A-Z0-9]+"},
                                     {matching::Field::PatientName, "(?i)patient:\\s*([A-Za-z]+,\\s*[A-Za-z]+)"}};
  // The first default rule is appended after the administrator's two rules.
  rules.push_back(matching::defaultRules().front());
  writeOptions(&rules);

  // The ID 12345 leads to DOE^JANE, but the name rule reads Roe, Richard, so the ID and the name
  // disagree.
  writeTextPdf(pdf.string(), {{"Patient: Roe, Richard\nPatient ID: 12345"}});
  {
    // The inner scope closes this window before the second print file is written.
    auto form = openAndSettle();
    EXPECT_FALSE(form->listView().hasSelectedPatient()) << "the name contradicts the entry of the ID";
    EXPECT_TRUE(form->matchNoticeText().contains("DOE^JANE")) << form->matchNoticeText().toStdString();
    c<QPushButton>(*form, "Button5")->click();
  }

  // Name and ID now agree on the same entry, so the entry is preselected and "Continue" is
  // enabled.
  writeTextPdf(pdf.string(), {{"Patient: Doe, Jane\nPatient ID: 12345"}});
  notifier->clear();
  auto form = openAndSettle();
  ASSERT_TRUE(form->listView().hasSelectedPatient()) << form->matchNoticeText().toStdString();
  auto* save = c<QPushButton>(*form, "Save");
  ASSERT_TRUE(save->isEnabled());
  save->click();
  QCoreApplication::processEvents();
  for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;
  // Exactly one stored object is expected from the one-page document.
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(received)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::unique_ptr<toolkit::TDcmDataSet> ds;
  ASSERT_TRUE(toolkit::LoadFile(files[0].string(), ds).Good());
  // The stored values come from the worklist entry found by ID 12345, including the study UID
  // built from ACC1 in SetUp.
  EXPECT_EQ(support::GetStringElement(*ds, 0x0010, 0x0020), "12345");
  EXPECT_EQ(support::GetStringElement(*ds, 0x0010, 0x0010), "DOE^JANE");
  EXPECT_EQ(support::GetStringElement(*ds, 0x0008, 0x0050), "ACC1");
  EXPECT_EQ(support::GetStringElement(*ds, 0x0020, 0x000D), "1.2.826.0.1.3680043.2.1125.9.ACC1");
}

// A search run again after the pick lists the entries anew with none
// selected: "Continue" must not store the first row, which may be another
// order of the patient or another patient.
TEST_F(SelectPatientMatching, ContinueAfterASearchWithoutAPickStoresNothing) {
  writeOptions();
  // Nothing in the document can be matched, so the user does the search.
  writeTextPdf(pdf.string(), {{"Dear colleague"}});
  auto form = openAndSettle();
  // ID 55555 lists ann1 and ann2.
  c<QLineEdit>(*form, "SEPid")->setText("55555");
  ASSERT_TRUE(searchAndWait(*form));
  ASSERT_EQ(form->ListTree().size(), 2u);
  // Picking the second order enables Save. The second search below must take that pick away again.
  form->listView().selectRow(1);
  QCoreApplication::processEvents();
  ASSERT_TRUE(c<QPushButton>(*form, "Save")->isEnabled());
  ASSERT_TRUE(searchAndWait(*form));
  ASSERT_FALSE(form->listView().hasSelectedPatient());
  notifier->clear();
  // With no pick, Save gives one message, keeps the window open and sends nothing.
  c<QPushButton>(*form, "Save")->click();
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(notifier->entries().size(), 1u);
  EXPECT_EQ(notifier->entries()[0].text, "Please search for the patient and select it");
  EXPECT_TRUE(fs::is_empty(received));
  c<QPushButton>(*form, "Button5")->click();
}

// A document that names two patients: the warning stays through the
// user's own search and pick, and "Continue" asks before storing both
// pages under one of them, "No" being what Enter gives.
TEST_F(SelectPatientMatching, TwoPatientsInOneDocumentWarnUntilTheEndAndContinueAsks) {
  writeOptions();
  // Page 1 carries one ID and page 2 another, which raises the "more than one patient id" warning.
  writeTextPdf(pdf.string(), {{"Patient ID: 12345"}, {"MRN 67890"}});
  auto form = openAndSettle();
  ASSERT_TRUE(form->matchNoticeText().contains("more than one patient id")) << form->matchNoticeText().toStdString();
  // The user's own search and pick must not clear that warning.
  c<QLineEdit>(*form, "SEPid")->setText("12345");
  ASSERT_TRUE(searchAndWait(*form));
  ASSERT_EQ(form->ListTree().size(), 1u);
  form->listView().selectRow(0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->matchNoticeText().contains("more than one patient id")) << "the warning went with the search";

  notifier->clear();
  // The notifier returns the queued answer to the next question, so this click is answered "No".
  notifier->queueAnswer(platform::Notifier::kNo);
  c<QPushButton>(*form, "Save")->click();
  ASSERT_EQ(notifier->entries().size(), 1u);
  const auto& asked = notifier->entries()[0];
  EXPECT_TRUE(asked.question);
  EXPECT_EQ(asked.defaultAnswer, platform::Notifier::kNo);
  // The question lists both IDs and the page count, and names the selected entry by its display
  // name.
  EXPECT_EQ(asked.text, "This document names 2 patients (12345, 67890). Store all 2 pages under " +
                            form->ListTree()[0]->patient().UTF8DisplayName.toStdString() + "?");
  EXPECT_TRUE(form->isVisible());
  // After "No" the window stays open and nothing reaches storescp.
  EXPECT_TRUE(fs::is_empty(received));

  notifier->queueAnswer(platform::Notifier::kYes);
  c<QPushButton>(*form, "Save")->click();
  QCoreApplication::processEvents();
  // "Yes" stores one object; std::distance counts the files in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(received), fs::directory_iterator()), 1) << "one PDF, both pages";
}

// An entry whose name is only separators shows as "(no name)" and is
// stored only when the user says so; the window's close asks with "No"
// as the default, so Enter never throws the print away.
TEST_F(SelectPatientMatching, ANamelessEntryIsSaidAndAskedAboutAndClosingDefaultsToKeeping) {
  writeOptions();
  writeTextPdf(pdf.string(), {{"Dear colleague"}});
  auto form = openAndSettle();
  // 77777 is the noname entry, whose name is only separators.
  c<QLineEdit>(*form, "SEPid")->setText("77777");
  ASSERT_TRUE(searchAndWait(*form));
  ASSERT_EQ(form->ListTree().size(), 1u);
  // Column 0 of the first patient row shows the placeholder text in place of the empty name.
  EXPECT_EQ(form->listView().HandleOwnerData(form->listView().firstPatientRow(), 0), "(no name)");
  form->listView().selectRow(0);
  QCoreApplication::processEvents();
  notifier->clear();
  // "No" to the "has no name" question keeps the document unstored.
  notifier->queueAnswer(platform::Notifier::kNo);
  c<QPushButton>(*form, "Save")->click();
  ASSERT_EQ(notifier->entries().size(), 1u);
  EXPECT_NE(notifier->entries()[0].text.find("has no name"), std::string::npos) << notifier->entries()[0].text;
  EXPECT_EQ(notifier->entries()[0].defaultAnswer, platform::Notifier::kNo);
  EXPECT_TRUE(fs::is_empty(received));

  notifier->clear();
  notifier->queueAnswer(platform::Notifier::kNo);
  // Closing asks "Discard this document?"; the queued "No" keeps the window visible.
  form->close();
  ASSERT_EQ(notifier->entries().size(), 1u);
  EXPECT_EQ(notifier->entries()[0].text, "Discard this document?");
  EXPECT_EQ(notifier->entries()[0].defaultAnswer, platform::Notifier::kNo);
  EXPECT_TRUE(form->isVisible());
  c<QPushButton>(*form, "Button5")->click();
}

}  // namespace
}  // namespace qh::test
