// The selection window driven through its controls by object name, against
// real worklist and archive servers on the loopback.

#include <chrono>
#include <filesystem>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QDialog>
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
#include "SelectPatientWindowFixture.h"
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

// Runs a local event loop until done() returns true or ms milliseconds pass (20 s by default),
// then returns done() once more, so false always means the deadline came first.
template <typename Done>
bool pump(Done done, int ms = 20000) {
  // Events keep flowing while the test waits, so queued signals, timers and socket notifications
  // of the window all run during the wait.
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  // done() is polled every 10 ms instead of on a signal, so any predicate over test state can be
  // waited on.
  tick.start(10);
  // Bounds the wait: without this single shot a predicate that never turns true would block the
  // test forever.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // If the condition already holds, the loop is not entered at all, which saves at least one 10 ms
  // tick.
  if (!done()) loop.exec();
  // Evaluated again after the loop because quit() from the deadline and quit() from the predicate
  // look the same to the caller.
  return done();
}

// One row of the destinations table that writeOptions writes. All fields but the type are written
// verbatim, so a port such as "12a" reaches the window unchanged.
struct Destination {
  std::string description, host, port, aet;
  // The type column decides the role of a row: the test expects the window to offer rows of type 0
  // to 2 as query sources and rows of type 3 as storage destinations.
  int type;  // 0 worklist, 1 study root, 2 patient root, 3 storage
};

// Each test writes its settings with writeOptions before open(), because the window reads the
// settings file while it is built.
class SelectPatient : public SelectPatientWindow {
 protected:
  void SetUp() override {
    SelectPatientWindow::SetUp();
    // Three empty page entries; the first test expects "Pages : 3" in LPageCount from this
    // document.
    writePdf(pdf.string(), {{}, {}, {}});
  }

  // The options file: destinations and "_Checked"/"_Text" values.
  void writeOptions(const std::vector<Destination>& destinations, const std::map<std::string, std::string>& values = {},
                    const std::vector<std::string>& series = {}, const std::vector<std::string>& studies = {}) {
    // RowCount is one more than the number of destinations, since the rows written below start at
    // 1. For two destinations it is 3, with Cell_1_* and Cell_2_* written.
    std::string text = "[DicomOptions]\r\nStringGrid1_RowCount=" + std::to_string(destinations.size() + 1) + "\r\n";
    for (std::size_t i = 0; i < destinations.size(); ++i) {
      const auto& d = destinations[i];
      const std::string row = std::to_string(i + 1);
      // Column 0 is the description, then host, port, AE title and type, in that order.
      text += "Cell_" + row + "_0=" + d.description + "\r\nCell_" + row + "_1=" + d.host + "\r\nCell_" + row +
              "_2=" + d.port + "\r\nCell_" + row + "_3=" + d.aet + "\r\nCell_" + row + "_4=" +
              std::to_string(d.type) + "\r\n";
    }
    // The values come out in std::map key order, not in the order the caller listed them.
    for (const auto& [key, value] : values) text += key + "=" + value + "\r\n";
    // Writes one [DicomOptions\<name>_Items] section with Count and Item[0..n-1]; an empty vector
    // still writes the section with Count=0.
    auto list = [&](const char* name, const std::vector<std::string>& items) {
      text += std::string("\r\n[DicomOptions\\") + name + "_Items]\r\nCount=" + std::to_string(items.size()) + "\r\n";
      for (std::size_t i = 0; i < items.size(); ++i) text += "Item[" + std::to_string(i) + "]=" + items[i] + "\r\n";
    };
    list("LBDefaultSeriesDescription", series);
    list("LBDefaultStudyDescription", studies);
    // Rewrites the whole file but keeps the [SavedQueries] section an earlier window stored, so
    // saved query state survives a change of destinations. When readFile returns nothing, only the
    // new text is written.
    writeFile(settingsFile, readFile(settingsFile).empty() ? text : text + "\r\n" + savedQueries());
  }
  // Returns everything from the "[SavedQueries]" header to the end of the file, or an empty string
  // when no such header exists.
  std::string savedQueries() const {
    const std::string all = readFile(settingsFile);
    const auto at = all.find("[SavedQueries]");
    return at == std::string::npos ? std::string() : all.substr(at);
  }

  // Builds a window from whatever the settings file holds at this moment.
  std::unique_ptr<TSelectPatient> open() { return openWindow(); }

  // Runs one search through the window and waits for its end.
  void search(TSelectPatient& form) {
    // Counts only ends whose second argument is true, so a search that another one replaced does
    // not end the wait.
    int finished = 0;
    auto connection = QObject::connect(&form.listView(), &TOrvanePatientSelectorListView::queryFinished,
                                       [&](const QString&, bool current) { finished += current; });
    // Clicking SBSearch is the path a user takes; the search itself then ends asynchronously
    // through queryFinished.
    c<QPushButton>(form, "SBSearch")->click();
    // If the 20 s deadline passes, gtest records the failure and returns from search only; the
    // calling test goes on from there.
    ASSERT_TRUE(pump([&] { return finished > 0; }));
    // Lets slots that were queued by the same end run before the caller checks the window.
    QCoreApplication::processEvents();
    // Disconnected so a later search cannot write to this function's local counter after it has
    // returned.
    QObject::disconnect(connection);
  }

};

// The window as a whole: control names, label buddies, captions, menu, window flags and fixed
// size.
TEST_F(SelectPatient, EveryControlByItsNameAndAWindowWithoutCloseButton) {
  writeOptions({{"Archive", "127.0.0.1", "104", "ARCHIVE", 2}, {"Store", "127.0.0.1", "105", "STORE", 3}});
  auto form = open();
  for (const char* name : {"SEPName", "SEPid", "SEAccessNr", "SEReqProcId", "SESchedStatAET", "SLEStudyID",
                           "SLESeriesNumber", "SLERefPhysician", "SLEOperatorName", "SLEQueryName", "AEPatientName",
                           "AEPatientId", "ALEStudyId", "ALESeriesNumber", "ALERefPhysician", "ALEOperatorname"}) {
    // The name is streamed into the message so a failure says which control is missing.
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
    // Labels without a buddy are skipped; only labels tied to a field are checked.
    if (label->buddy()) EXPECT_FALSE(label->text().isEmpty()) << label->objectName().toStdString();
  }
  EXPECT_EQ(c<QLabel>(*form, "SLPName")->buddy(), c<QLineEdit>(*form, "SEPName"));
  EXPECT_EQ(c<QLabel>(*form, "Label5")->buddy(), c<QWidget>(*form, "SDTPickBirthDate"));
  EXPECT_EQ(c<QComboBox>(*form, "SCBSex")->currentText(), "Unknown");
  // SCBModality comes filled with 40 entries before any search.
  EXPECT_EQ(c<QComboBox>(*form, "SCBModality")->count(), 40);
  // ComboBox1 holds the saved query slots; the fifth entry, at index 4, still carries its
  // placeholder text.
  EXPECT_EQ(c<QComboBox>(*form, "ComboBox1")->itemText(4), "-- empty slot 5 --");
  auto* studies = c<QTreeWidget>(*form, "ListView1");
  // ListView1 lists the studies of a selected patient, with the accession number in column 3.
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
  // The captions "Options" and "Help", each reachable with Alt and its first letter.
  EXPECT_EQ(menus, (QStringList {"&Options", "&Help"}));
  // The flags together leave the window without close, minimize and maximize buttons and keep it
  // above other windows.
  const auto flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // Equal minimum and maximum sizes mean the user cannot resize the window.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  // Three, because SetUp wrote a PDF with three pages.
  EXPECT_EQ(c<QLabel>(*form, "LPageCount")->text(), "Pages : 3");
}

// The options dialog says "Options Locked" only when it cannot store.
TEST_F(SelectPatient, OptionsDialogSaysLockedOnlyWhenItIs) {
  // The same settings are opened once writable and once read-only, and the lock label must follow
  // the file's permissions.
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only settings" : "writable settings");
    writeOptions({});
    // owner_read alone makes the file read-only for the test's user; 0600 restores owner read and
    // write.
    fs::permissions(settingsFile, readOnly ? fs::perms::owner_read : fs::perms(0600));
    auto form = open();
    // The options dialog already exists as a child of the window before it is shown.
    auto* dialog = form->findChild<QDialog*>("DicomOptions");
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    // Label1 of the dialog shows only in the read-only pass.
    EXPECT_EQ(dialog->findChild<QLabel*>("Label1")->isVisible(), readOnly);
    dialog->reject();
    // Restored at the end of each pass, so the next pass and the fixture can write the file again.
    fs::permissions(settingsFile, fs::perms(0600));
  }
}

// A close request first asks the user; only a yes closes the window and sets the exit code to 0.
TEST_F(SelectPatient, CloseRequestAsksBeforeTheDocumentIsDiscarded) {
  writeOptions({{"Archive", "127.0.0.1", "104", "ARCHIVE", 2}});
  auto form = open();
  // Set to 1 beforehand so that the later change to 0 shows it came from the accepted close.
  support::SetExitCode(1);
  // The queued kNo is what the notifier returns to the question the first close asks.
  notifier->queueAnswer(platform::Notifier::kNo);
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(support::ExitCode(), 1);
  // Exactly one question was asked; the refused close raised nothing else.
  ASSERT_EQ(notifier->entries().size(), 1u);
  EXPECT_EQ(notifier->entries()[0].text, "Discard this document?");
  // A second close, now answered with kYes, goes through.
  notifier->queueAnswer(platform::Notifier::kYes);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(support::ExitCode(), 0);
}

// Each case writes a destination table and checks which combos show, whether search is possible,
// the list view's settings and the notice line.
TEST_F(SelectPatient, DestinationsDecideWhatTheWindowOffers) {
  const Destination mwl {"Worklist", "127.0.0.1", "4001", "WL", 0};
  const Destination study {"Studies", "127.0.0.2", "4002", "ST", 1};
  const Destination patient {"Patients", "127.0.0.3", "4003", "PR", 2};
  const Destination store1 {"Store1", "10.0.0.1", "5001", "S1", 3};
  const Destination store2 {"Store2", "10.0.0.2", "5002", "S2", 3};
  // One case of the table; timeout is the raw LETimeout_Text, and timeoutMs is what the list view
  // must report.
  const struct {
    const char* name;
    std::vector<Destination> destinations;
    std::string timeout;
    bool queryChoice, storageChoice, searchEnabled;
    // The text of a case is checked as a substring of form->noticeText().
    const char* notice;  // a part of the window's line, or "" for none
    INFORMATION_MODEL model;
    // PacsPort 0 means no query destination is configured yet, as in the cases that have several
    // query sources or no valid one.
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
  // Worked timeouts: "12" gives 12000 ms, "3" gives 3000, while "x" gives 5000, the same as "5".
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The previous case ends with Button5, which leaves a notifier entry; cleared so the empty
    // check below holds.
    notifier->clear();  // "Don't print" of the case before said "Printing cancelled"
    // Removed so that writeOptions finds no file and no saved queries of the previous case come
    // back.
    fs::remove(settingsFile);
    writeOptions(k.destinations, {{"LETimeout_Text", k.timeout}});
    auto form = open();
    auto& lv = form->listView();
    // The query combo and its label show only when there is more than one query source, as in
    // "three and two" and "two queries".
    EXPECT_EQ(c<QComboBox>(*form, "CBQueryDestinations")->isVisible(), k.queryChoice);
    EXPECT_EQ(c<QLabel>(*form, "LQuerySource")->isVisible(), k.queryChoice);
    EXPECT_EQ(c<QComboBox>(*form, "CBStorageDestinations")->isVisible(), k.storageChoice);
    // Search is disabled only when no query source exists, as in "no query"; a row with a bad port
    // still leaves it enabled.
    EXPECT_EQ(c<QPushButton>(*form, "SBSearch")->isEnabled(), k.searchEnabled);
    EXPECT_EQ(lv.InformationModel(), k.model);
    EXPECT_EQ(lv.PacsPort(), k.port);
    EXPECT_EQ(lv.Timeout(), k.timeoutMs);
    // An empty notice in the table means the notice line must be empty too.
    if (std::string(k.notice).empty()) EXPECT_TRUE(form->noticeText().isEmpty()) << form->noticeText().toStdString();
    else EXPECT_TRUE(form->noticeText().contains(k.notice)) << form->noticeText().toStdString();
    // Opening raises no notifier entries, so problems with the settings go to the notice line
    // only.
    EXPECT_TRUE(notifier->entries().empty());
    // Save starts disabled in every case, since nothing has been selected yet.
    EXPECT_FALSE(c<QPushButton>(*form, "Save")->isEnabled());
    // Only "three and two" has five destinations and a query choice, so the picking steps run for
    // that case alone.
    if (k.queryChoice && k.destinations.size() == 5) {
      // Picking one configures the list view and its layout.
      auto* combo = c<QComboBox>(*form, "CBQueryDestinations");
      // Taken before the pick because choosing a worklist source must shrink the window.
      const int heightBefore = form->height();
      // Qt emits textActivated only on user interaction, so after setting the index the signal is
      // emitted by hand, as a user's choice would.
      combo->setCurrentIndex(combo->findText("Worklist"));
      emit combo->textActivated("Worklist");
      EXPECT_EQ(lv.InformationModel(), INFORMATION_MODEL_MODALITY_WORKLIST);
      EXPECT_EQ(lv.PacsPort(), 4001u);
      // Choosing the worklist source shows the SGBMwl panel in place of ListView1.
      EXPECT_TRUE(c<QWidget>(*form, "SGBMwl")->isVisible());
      EXPECT_FALSE(c<QWidget>(*form, "ListView1")->isVisible());
      EXPECT_LT(form->height(), heightBefore);
      EXPECT_EQ(combo->currentText(), "Worklist");
      // A typed name of no destination changes nothing and says so once.
      combo->lineEdit()->setText("Nowhere");
      emit combo->lineEdit()->textEdited("Nowhere");
      emit combo->lineEdit()->textEdited("Nowhere");
      // Port 4001 of the worklist source stays; an unknown name leaves the configuration as it
      // was.
      EXPECT_EQ(lv.PacsPort(), 4001u);
      // Two edits with the same unknown name put it into the notice only once.
      EXPECT_EQ(form->noticeText().count("Nowhere"), 1);
    }
    // Button5 ("Don't print") closes the window at the end of each case.
    form->findChild<QPushButton*>("Button5")->click();
  }
}

// The window stores its query state under [SavedQueries] on leaving, in a fixed key order, and
// reads it back on the next open.
TEST_F(SelectPatient, StoredPropertiesRoundTripInTheirOrder) {
  writeOptions({{"A", "127.0.0.1", "4001", "WLA", 0}, {"B", "127.0.0.9", "4009", "PRB", 2}});
  {
    // The scope ends the window's life before the file is read, so everything it stores is on disk
    // by then.
    auto form = open();
    auto* combo = c<QComboBox>(*form, "CBQueryDestinations");
    combo->setCurrentIndex(combo->findText("A"));
    emit combo->textActivated("A");
    // Leaving through Button5 is what makes the window store its state.
    form->findChild<QPushButton*>("Button5")->click();
  }
  const std::string saved = savedQueries();
  std::vector<std::string> keys;
  // Only key names are kept; the Count and Item lines of list sections are skipped, because only
  // the order of the plain keys is checked.
  for (const auto& line : lines(saved)) {
    if (line.find('=') != std::string::npos && !line.starts_with("Count") && !line.starts_with("Item")) {
      keys.push_back(line.substr(0, line.find('=')));
    }
  }
  // Exactly these ten keys in this order; a missing, extra or moved key fails, and the whole
  // section is printed.
  EXPECT_EQ(keys, (std::vector<std::string> {"FormVersion", "ComboBox1_ItemIndex", "CBQueryDestinations_ItemIndex",
                                             "CBQueryDestinations_Text",
                                             "OrvanePatientSelectorListView1_InformationModel",
                                             "OrvanePatientSelectorListView1_PacsAET",
                                             "OrvanePatientSelectorListView1_PacsHostName",
                                             "OrvanePatientSelectorListView1_PacsPort",
                                             "OrvanePatientSelectorListView1_CallingAET",
                                             "CBStorageDestinations_ItemIndex"}))
      << saved;
  // The information model is stored by its enumerator name, not by its number.
  EXPECT_NE(saved.find("OrvanePatientSelectorListView1_InformationModel=INFORMATION_MODEL_MODALITY_WORKLIST"),
            std::string::npos);
  // A second window reads the stored section and must come back on destination A with its worklist
  // panel showing.
  auto form = open();
  EXPECT_EQ(form->listView().PacsAET(), "WLA");
  EXPECT_EQ(form->listView().PacsPort(), 4001u);
  EXPECT_EQ(c<QComboBox>(*form, "CBQueryDestinations")->currentText(), "A");
  EXPECT_TRUE(c<QWidget>(*form, "SGBMwl")->isVisible());
  form->findChild<QPushButton*>("Button5")->click();
}

// Only a valid eight-digit YYYYMMDD date converts; any other text gives today's date.
TEST(DicomdateToTDate, CalendarDatesOrToday) {
  const QDate today = QDate::currentDate();
  const struct {
    const char* text;
    QDate date;
  } cases[] = {{"19800229", QDate(1980, 2, 29)}, {"19810229", today}, {"", today},        {"1980", today},
               {"19801301", today},              {"1980-02-29", today}, {"20261224", QDate(2026, 12, 24)}};
  // The text goes into the message so a failing case names itself.
  for (const auto& k : cases) EXPECT_EQ(TSelectPatient::DicomdateToTDate(k.text), k.date) << k.text;
}

// Typed search fields reach the list view's query keys, and the study description combo completes
// from its list.
TEST_F(SelectPatient, SearchFieldsReachTheQueryAndCompletionFollowsTheKeys) {
  // A free loopback port with no listener, so each search ends in an error after at most the 1 s
  // timeout; DOCBAllCaps turns typed text to upper case.
  writeOptions({{"A", "127.0.0.1", std::to_string(freeLoopbackPort()), "NOBODY", 2}},
               {{"DOCBAllCaps_Checked", "TRUE"}, {"LETimeout_Text", "1"}}, {}, {"Thorax", "Abdomen"});
  auto form = open();
  auto& lv = form->listView();
  QTest::keyClicks(c<QLineEdit>(*form, "SEPName"), "smith^j*");
  // Upper case is applied while typing; the wildcard * passes unchanged.
  EXPECT_EQ(c<QLineEdit>(*form, "SEPName")->text(), "SMITH^J*");
  // A backslash would make two values of the key: it is not taken, and the window says why.
  QTest::keyClicks(c<QLineEdit>(*form, "SEPid"), "A\\B");
  EXPECT_EQ(c<QLineEdit>(*form, "SEPid")->text(), "AB");
  EXPECT_TRUE(c<QLabel>(*form, "LNoData")->isVisibleTo(form.get()));
  EXPECT_EQ(c<QLabel>(*form, "LNoData")->text(), forms::kBackslashNotSearched);
  // Cleared so the patient ID does not take part in the searches below.
  c<QLineEdit>(*form, "SEPid")->clear();
  const struct {
    int sex;
    const char* sent;
  } sexes[] = {{0, "M"}, {1, "F"}, {2, "O"}, {3, ""}};
  // The date is set but the picker stays unchecked, so no birth date is sent until it is checked
  // below.
  c<TCheckDatePicker>(*form, "SDTPickBirthDate")->setDate(QDate(1980, 2, 29));
  for (const auto& s : sexes) {
    c<QComboBox>(*form, "SCBSex")->setCurrentIndex(s.sex);
    // One search per sex, each waited for through search().
    search(*form);
    EXPECT_EQ(lv.PatientSex(), s.sent);
    EXPECT_EQ(lv.PatientName(), "SMITH^J*");
    EXPECT_EQ(lv.PatientBirthDate(), "");  // unchecked: no date, whatever is shown
    EXPECT_FALSE(c<QLabel>(*form, "LNoData")->isVisible());  // nobody listens: an error, not "nothing found"
  }
  // Checked now, so the 1980-02-29 set above goes out as 19800229.
  c<TCheckDatePicker>(*form, "SDTPickBirthDate")->setChecked(true);
  // Enter starts the search too.
  QApplication::setActiveWindow(form.get());
  c<QLineEdit>(*form, "SEPid")->setFocus();
  int finished = 0;
  // Unlike search(), this counts every end, superseded or not, and stays connected for the rest of
  // the test.
  QObject::connect(&lv, &TOrvanePatientSelectorListView::queryFinished, [&](const QString&, bool) { ++finished; });
  QTest::keyClick(c<QLineEdit>(*form, "SEPid"), Qt::Key_Return);
  ASSERT_TRUE(pump([&] { return finished > 0; }));
  EXPECT_EQ(lv.PatientBirthDate(), "19800229");
  // No peer listens on the port, so the search ends with an error text.
  EXPECT_FALSE(lv.searchError().isEmpty());
  // Enter on a focused button presses that button and searches nothing.
  c<QLineEdit>(*form, "SEPid")->setText("X1");
  c<QPushButton>(*form, "SBClear")->setFocus();
  // The number of searches so far, so any search started by the Return below would show as a
  // higher count.
  const int searches = finished;
  QTest::keyClick(c<QPushButton>(*form, "SBClear"), Qt::Key_Return);
  // Return on the focused SBClear pressed it, which emptied SEPid.
  EXPECT_EQ(c<QLineEdit>(*form, "SEPid")->text(), "");
  // Waits half a second and expects no new search end during that time.
  EXPECT_FALSE(pump([&] { return finished > searches; }, 500)) << "Enter on a button started a search";

  // Completion: "ab" becomes Abdomen with the rest selected; Backspace removes it.
  auto* study = c<QComboBox>(*form, "SCBStudyDescription");
  // Enabled by hand because the window keeps SCBStudyDescription disabled after Clear, as
  // expectCleared shows.
  study->setEnabled(true);
  // "ab" matches Abdomen without regard to case; the typed letters show as "Ab" and the rest of
  // the word is selected.
  QTest::keyClicks(study->lineEdit(), "ab");
  EXPECT_EQ(study->currentText(), "Abdomen");
  EXPECT_EQ(study->lineEdit()->selectedText(), "domen");
  // Backspace removes only the selected completion, leaving "Ab".
  QTest::keyClick(study->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(study->currentText(), "Ab");  // the selection went, the typed letters stay as completed
  form->findChild<QPushButton*>("Button5")->click();
}

// Worklist items as dump2dcm reads them.
void dumpItem(const fs::path& file, const std::string& dump) {
  writeFile(file.string() + ".dump", dump);
  ASSERT_EQ(runProgram("/usr/bin/dump2dcm", {"-q", file.string() + ".dump", file.string()}).status, 0);
}

// A worklist item picked in the list fills the worklist fields and locks them, and Clear undoes
// all of it.
TEST_F(SelectPatient, WorklistItemFillsAndLocksTheWorklistFields) {
  // The folder named after the AE title WORKLIST, under the base folder that startWlmscpfs serves.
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
  // A lower-case modality code and an empty study ID, so the study ID can come only from the
  // option below.
  item("LATIN", "ISO_IR 100", "M\xFCller^Hans", "mr", "");
  // A second item with another character set and a modality code that SCBModality does not list.
  item("UNICODE", "ISO_IR 192", "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1", "ZZ", "");
  const int port = freeLoopbackPort();
  // One server for both cases; it lives until the test ends.
  auto server = startWlmscpfs((dir / "wl").string(), "WORKLIST", port);
  const struct {
    bool patientIdForStudyId;
    std::vector<std::string> series;
  } cases[] = {{true, {"Letter", "Report"}}, {false, {}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.patientIdForStudyId);
    fs::remove(settingsFile);
    // The type-3 row gives the window a storage destination; DOCBRequireStudyID makes Save depend
    // on a study ID.
    writeOptions({{"WL", "127.0.0.1", std::to_string(port), "WORKLIST", 0}, {"S", "127.0.0.1", "1", "S", 3}},
                 {{"DOCBPatientIDForStudyID_Checked", k.patientIdForStudyId ? "TRUE" : "FALSE"},
                  {"DOCBRequireStudyID_Checked", "TRUE"}},
                 k.series);
    auto form = open();
    // Unchecked so that, as with the birth date above, no procedure date is sent and both items
    // can be found.
    c<TCheckDatePicker>(*form, "SDTPickProcDate")->setChecked(false);
    search(*form);
    auto& lv = form->listView();
    // Both items must come back; on failure the list view's error explains why.
    ASSERT_EQ(form->ListTree().size(), 2u) << lv.searchError().toStdString();
    EXPECT_FALSE(c<QLabel>(*form, "LNoData")->isVisible());
    // Worklist column widths; the archive test expects 250 and 45 for its own columns.
    EXPECT_EQ(lv.header()->sectionSize(0), 150);
    EXPECT_EQ(lv.header()->sectionSize(5), 95);
    for (std::size_t row = 0; row < 2; ++row) {
      const auto& p = form->ListTree()[row]->patient();
      const bool latin = p.ID_0010_0020 == "LATIN";
      // processEvents lets the selection slots fill the fields before they are checked.
      lv.selectRow(static_cast<int>(row));
      QCoreApplication::processEvents();
      EXPECT_EQ(c<QLabel>(*form, "SLVisiblePatientLabel")->text(), p.UTF8DisplayName);
      EXPECT_EQ(c<QLabel>(*form, "SLVisibleBirthdateLabel")->text(), TOrvanePatientSelectorListView::FormatDicomDate("19800229"));
      EXPECT_EQ(c<TCheckDatePicker>(*form, "SDTPickBirthDate")->date(), QDate(1980, 2, 29));
      // Index 1 is F, by the same index order the search test uses.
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
      // With the option off, SLEStudyID stays empty because both items carry an empty study ID.
      EXPECT_EQ(c<QLineEdit>(*form, "SLEStudyID")->text(),
                k.patientIdForStudyId ? QString::fromStdString(p.ID_0010_0020) : QString());
      // Without default series the combo shows nothing; otherwise it shows the first default,
      // "Letter".
      EXPECT_EQ(c<QComboBox>(*form, "SCBSeriesDescription")->currentText(),
                k.series.empty() ? "" : QString::fromStdString(k.series[0]));
      // Save follows the required study ID: enabled only when the patient ID supplied one.
      EXPECT_EQ(c<QPushButton>(*form, "Save")->isEnabled(), k.patientIdForStudyId);
    }
    if (!k.patientIdForStudyId) {
      // Typing any study ID satisfies the requirement and enables Save.
      c<QLineEdit>(*form, "SLEStudyID")->setText("7");
      EXPECT_TRUE(c<QPushButton>(*form, "Save")->isEnabled());
    }
    // Clear re-enables the search fields, disables the study fields and Save, and checks the
    // procedure date again.
    c<QPushButton>(*form, "SBClear")->click();
    EXPECT_TRUE(c<QLineEdit>(*form, "SEPName")->isEnabled());
    EXPECT_FALSE(c<QLineEdit>(*form, "SLEStudyID")->isEnabled());
    EXPECT_FALSE(c<QPushButton>(*form, "Save")->isEnabled());
    EXPECT_TRUE(c<TCheckDatePicker>(*form, "SDTPickProcDate")->isChecked());
    form->findChild<QPushButton*>("Button5")->click();
  }
}

// The final state of "Clear", control by control.
void expectCleared(TSelectPatient& form, bool worklist) {
  // Looks a control up by name; a missing control is reported with its name.
  auto w = [&](const char* name) {
    auto* widget = form.findChild<QWidget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  };
  // Reads the shown text of a line edit, combo or label; any other widget gives "?", so a wrong
  // widget type fails the empty-text check.
  auto text = [&](const char* name) {
    QWidget* widget = w(name);
    if (auto* e = qobject_cast<QLineEdit*>(widget)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(widget)) return c->currentText();
    if (auto* l = qobject_cast<QLabel*>(widget)) return l->text();
    return QString("?");
  };
  const QDate today = QDate::currentDate();
  // The no-data message goes away with Clear.
  EXPECT_FALSE(w("LNoData")->isVisible());
  // The search fields, study fields and the visible patient labels are all emptied.
  for (const char* name : {"SEPName", "SEPid", "SEAccessNr", "SEReqProcId", "SESchedStatAET", "SLEStudyID",
                           "SCBStudyDescription", "SLESeriesNumber", "SLERefPhysician", "SLVisiblePatientLabel",
                           "SLVisiblePatientIdLabel", "SLVisibleBirthdateLabel", "SLVisibleSexLabel"}) {
    EXPECT_EQ(text(name), "") << name;
  }
  // The search fields and their labels are usable again after Clear.
  for (const char* name : {"SEPName", "SEPid", "SLPName", "SLPId", "SDTPickBirthDate", "Label5", "SCBSex", "Label6",
                           "SEAccessNr", "SLAccesNr", "SDTPickStudyDate", "SLStudyDate", "SEReqProcId", "SLReqProcId",
                           "SESchedStatAET", "Label3", "SDTPickProcDate", "Label1", "SCBModality", "Label4",
                           "SLEOperatorName"}) {
    EXPECT_TRUE(w(name)->isEnabled()) << name;
  }
  // The study and series fields, the studies list and Save wait for a new selection.
  for (const char* name : {"ListView1", "SLPatientId", "SLBirthdate", "SLSex", "SLEStudyID", "SCBStudyDescription",
                           "SLStudyDescription", "SLESeriesNumber", "SCBSeriesDescription", "SLSeriesDescription",
                           "SLERefPhysician", "Save"}) {
    EXPECT_FALSE(w(name)->isEnabled()) << name;
  }
  const struct {
    const char* name;
    bool checked;
  } pickers[] = {{"SDTPickBirthDate", false}, {"SDTPickStudyDate", false}, {"SDTPickProcDate", true}};
  for (const auto& p : pickers) {
    EXPECT_EQ(form.findChild<TCheckDatePicker*>(p.name)->date(), today) << p.name;
    EXPECT_EQ(form.findChild<TCheckDatePicker*>(p.name)->isChecked(), p.checked) << p.name;
  }
  // Index 3 is the empty sex; modality index -1 means no entry is chosen.
  EXPECT_EQ(form.findChild<QComboBox*>("SCBSex")->currentIndex(), 3);
  EXPECT_EQ(form.findChild<QComboBox*>("SCBModality")->currentIndex(), -1);
  auto* series = form.findChild<QComboBox*>("SCBSeriesDescription");
  // The series combo falls back to its first default, or to empty text when it has no items.
  EXPECT_EQ(series->currentText(), series->count() > 0 ? series->itemText(0) : QString());
  // Both operator name fields, the search page's and the Add Patient page's, are set to the
  // current user.
  const QString user = QString::fromStdString(support::GetCurrentUserName());
  EXPECT_EQ(text("SLEOperatorName"), user);
  EXPECT_EQ(text("ALEOperatorname"), user);
  auto* studies = form.findChild<QTreeWidget*>("ListView1");
  EXPECT_EQ(studies->topLevelItemCount(), 0);
  // The studies list shows only when the query source is not a worklist.
  EXPECT_EQ(studies->isVisible(), !worklist);
  // Both the list view's rows and the window's ListTree are emptied.
  EXPECT_EQ(form.listView().model()->rowCount(), 0);
  EXPECT_TRUE(form.ListTree().empty());
}

// Objects of an archive as dump2dcm writes them, indexed for dcmqrscp.
struct ArchiveStudy {
  std::string patientId, name, birthDate, sex, studyId, date, description, accession, referrer;
};

TEST_F(SelectPatient, StudyRootAndPatientRootSelectionFillsAndLocksTheStudyFields) {
  // Four studies of three patients; P100 has two, so a search lists three patients and selecting
  // P100 lists two studies.
  const std::vector<ArchiveStudy> archive {
      {"P100", "SMITH^ANNA", "19800229", "F", "S1", "20240105", "Chest", "ACC1", "REF^ONE"},
      {"P100", "SMITH^ANNA", "19800229", "F", "S2", "20250310", "Letter", "ACC2", "REF^TWO"},
      {"P200", "JONES^BOB", "19700101", "M", "S3", "20230707", "Knee", "ACC3", "REF^THREE"},
      {"P300", "BROWN^CARL", "", "O", "S4", "20220202", "Hand", "ACC4", "REF^FOUR"},
  };
  const fs::path db = dir / "db";
  fs::create_directories(db);
  // dcmqridx takes the database folder first and then the files to index into it.
  std::vector<std::string> index {db.string()};
  // Each object's UIDs end in its index n, so every object, series and study is distinct.
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const auto& a = archive[i];
    const std::string n = std::to_string(i + 1);
    const fs::path file = dir / ("object" + n + ".dcm");
    writeFile(file.string() + ".dump",
              "(0008,0016) UI [1.2.840.10008.5.1.4.1.1.104.1]\n(0008,0018) UI [1.2.826.0.1.3680043.2.1125.5." + n +
                  "]\n(0008,0020) DA [" + a.date + "]\n(0008,0050) SH [" + a.accession +
                  "]\n(0008,0060) CS [DOC]\n(0008,0090) PN [" + a.referrer + "]\n(0008,1030) LO [" + a.description +
                  "]\n(0010,0010) PN [" + a.name + "]\n(0010,0020) LO [" + a.patientId + "]\n(0010,0030) DA [" +
                  a.birthDate + "]\n(0010,0040) CS [" + a.sex + "]\n(0020,000d) UI [1.2.826.0.1.3680043.2.1125.6." +
                  n + "]\n(0020,000e) UI [1.2.826.0.1.3680043.2.1125.7." + n + "]\n(0020,0010) SH [" + a.studyId +
                  "]\n");
    ASSERT_EQ(runProgram("/usr/bin/dump2dcm", {"-q", file.string() + ".dump", file.string()}).status, 0);
    index.push_back(file.string());
  }
  // Indexing has to finish before dcmqrscp starts, since the server answers from this index.
  ASSERT_EQ(runProgram("/usr/bin/dcmqridx", index).status, 0);
  const int port = freeLoopbackPort();
  // The server configuration ties AE title ARCHIVE on this port to the database folder.
  writeFile(dir / "dcmqrscp.cfg", dcmqrscpConfig(port, "ARCHIVE", db.string()));
  auto server = startDcmqrscp((dir / "dcmqrscp.cfg").string(), port);

  const struct {
    const char* name;
    int type;
    bool studiesAsked;  // the studies come by a query of their own after the selection
  } models[] = {{"study root", 1, false}, {"patient root", 2, true}};
  for (const auto& m : models) {
    SCOPED_TRACE(m.name);
    fs::remove(settingsFile);
    // Requiring a study ID and a series description makes Save depend on both.
    writeOptions({{"Archive", "127.0.0.1", std::to_string(port), "ARCHIVE", m.type}, {"S", "127.0.0.1", "1", "S", 3}},
                 {{"DOCBRequireStudyID_Checked", "TRUE"}, {"DOCBRequireSeriesDescription_Checked", "TRUE"}},
                 {"Letter", "Report"});
    auto form = open();
    auto& lv = form->listView();
    search(*form);
    // Three patients, since P100's two studies share one patient row.
    ASSERT_EQ(form->ListTree().size(), 3u) << lv.searchError().toStdString();
    EXPECT_FALSE(c<QLabel>(*form, "LNoData")->isVisible());
    // Archive column widths, unlike the worklist widths 150 and 95.
    EXPECT_EQ(lv.header()->sectionSize(0), 250);
    EXPECT_EQ(lv.header()->sectionSize(3), 45);
    // The row of P100 is looked up, because the test does not rely on the order of the rows.
    int anna = -1;
    for (std::size_t r = 0; r < form->ListTree().size(); ++r) {
      if (form->ListTree()[r]->patient().ID_0010_0020 == "P100") anna = static_cast<int>(r);
    }
    ASSERT_GE(anna, 0);
    auto* studies = c<QTreeWidget>(*form, "ListView1");
    lv.selectRow(anna);
    if (m.studiesAsked) {
      // Under patient root the selection itself starts the studies query, which must end before
      // the studies are counted.
      EXPECT_TRUE(lv.queryRunning());
      ASSERT_TRUE(pump([&] { return !lv.queryRunning(); }));
      QCoreApplication::processEvents();
    }
    ASSERT_EQ(studies->topLevelItemCount(), 2);
    EXPECT_EQ(c<QLineEdit>(*form, "SEPName")->text(), "SMITH^ANNA");
    EXPECT_FALSE(c<QLineEdit>(*form, "SEPName")->isEnabled());
    EXPECT_TRUE(c<QLineEdit>(*form, "SEAccessNr")->isEnabled());  // open until a study is picked
    EXPECT_EQ(c<QLabel>(*form, "SLVisibleBirthdateLabel")->text(), TOrvanePatientSelectorListView::FormatDicomDate("19800229"));
    // Save waits because no study is picked yet, so there is no study ID.
    EXPECT_FALSE(c<QPushButton>(*form, "Save")->isEnabled());  // no study ID yet

    // The study S2 is found by its ID in column 0.
    QTreeWidgetItem* letter = nullptr;
    for (int i = 0; i < studies->topLevelItemCount(); ++i) {
      if (studies->topLevelItem(i)->text(0) == "S2") letter = studies->topLevelItem(i);
    }
    ASSERT_NE(letter, nullptr);
    // Making S2 the current item fills and locks the study fields from that study.
    studies->setCurrentItem(letter);
    EXPECT_EQ(c<QLineEdit>(*form, "SLEStudyID")->text(), "S2");
    EXPECT_EQ(c<QComboBox>(*form, "SCBStudyDescription")->currentText(), "Letter");
    EXPECT_EQ(c<TCheckDatePicker>(*form, "SDTPickStudyDate")->date(), QDate(2025, 3, 10));
    EXPECT_TRUE(c<TCheckDatePicker>(*form, "SDTPickStudyDate")->isChecked());
    EXPECT_EQ(c<QLineEdit>(*form, "SEAccessNr")->text(), "ACC2");
    EXPECT_EQ(c<QLineEdit>(*form, "SLERefPhysician")->text(), "REF^TWO");
    // The fields filled from the study are locked against editing.
    for (const char* locked : {"SLEStudyID", "SLAccesNr", "SEAccessNr", "SDTPickStudyDate", "SLStudyDate",
                               "SCBStudyDescription", "SLStudyDescription", "SLERefPhysician"}) {
      EXPECT_FALSE(c<QWidget>(*form, locked)->isEnabled()) << locked;
    }
    // The operator and series fields stay editable after a study is picked.
    for (const char* open : {"SLEOperatorName", "SLESeriesNumber", "SLSeriesDescription", "SCBSeriesDescription"}) {
      EXPECT_TRUE(c<QWidget>(*form, open)->isEnabled()) << open;
    }
    // The series description defaults to the first listed item, so both requirements now hold and
    // Save is enabled.
    EXPECT_EQ(c<QComboBox>(*form, "SCBSeriesDescription")->currentText(), "Letter");
    EXPECT_TRUE(c<QPushButton>(*form, "Save")->isEnabled());

    // Clear from a selected study must reach the same state as from scratch, here with ListView1
    // showing.
    c<QPushButton>(*form, "SBClear")->click();
    expectCleared(*form, false);
    form->findChild<QPushButton*>("Button5")->click();
  }
}

// The stored properties go through the settings file from one run of the
// window to the next, in another process each.
TEST_F(SelectPatient, SavedQueryPropertiesSurviveIntoTheNextProcess) {
  // Three destinations, one of each query type.
  writeOptions({{"A", "127.0.0.1", "4001", "WLA", 0}, {"B", "127.0.0.9", "4009", "PRB", 2},
                {"C", "127.0.0.8", "4008", "STC", 1}});
  // Each run sets a destination and names one saved query slot in one process, then prints the
  // restored state from a fresh process.
  const struct {
    const char* destination;
    const char* slot;
    const char* slotName;
    // The restored state the --print run must output, compared key by key.
    std::map<std::string, std::string> restored;
  } runs[] = {
      {"B", "2", "Smith, this week",
       {{"ComboBox1.Items", "-- empty slot 1 --|-- empty slot 2 --|Smith, this week|-- empty slot 4 --|-- empty slot 5 --"},
        {"ComboBox1.ItemIndex", "2"}, {"CBQueryDestinations.Text", "B"},
        {"InformationModel", std::to_string(INFORMATION_MODEL_PATIENT_ROOT)}, {"PacsAET", "PRB"},
        {"PacsHostName", "127.0.0.9"}, {"PacsPort", "4009"}, {"WorklistFields", "0"}}},
      {"A", "4", "Ward 3",
       {{"ComboBox1.Items", "-- empty slot 1 --|-- empty slot 2 --|Smith, this week|-- empty slot 4 --|Ward 3"},
        {"ComboBox1.ItemIndex", "4"}, {"CBQueryDestinations.Text", "A"},
        {"InformationModel", std::to_string(INFORMATION_MODEL_MODALITY_WORKLIST)}, {"PacsAET", "WLA"},
        {"PacsHostName", "127.0.0.1"}, {"PacsPort", "4001"}, {"WorklistFields", "1"}}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.destination);
    // The helper program is given at most 60 s to finish.
    const auto set = runProgram(QH_SELECTPATIENT_DUMP, {"--set", r.destination, r.slot, r.slotName},
                                std::chrono::seconds(60));
    ASSERT_EQ(set.status, 0) << set.err;
    // The destination given to --set is stored in the settings file once the process has ended.
    EXPECT_NE(savedQueries().find(std::string("CBQueryDestinations_Text=") + r.destination), std::string::npos)
        << savedQueries();
    const auto print = runProgram(QH_SELECTPATIENT_DUMP, {"--print"}, std::chrono::seconds(60));
    ASSERT_EQ(print.status, 0) << print.err;
    std::map<std::string, std::string> restored;
    // Each key=value line of the output becomes one map entry; a repeated key keeps its last
    // value.
    for (const auto& l : lines(print.out)) {
      if (const auto eq = l.find('='); eq != std::string::npos) restored[l.substr(0, eq)] = l.substr(eq + 1);
    }
    // The maps must match exactly, so an extra or missing key fails as well.
    EXPECT_EQ(restored, r.restored);
  }
}

// A peer that never answers, a search started while another waits, a peer
// nobody listens on: the window goes on handling events all the while, and
// the list view shows why nothing was found.
TEST_F(SelectPatient, WindowStaysResponsiveWhileSearchesWaitOrFail) {
  const int silentPort = freeLoopbackPort();
  auto silent = startTestFindScp("silent", silentPort, 0, 0);
  // A free port that nothing is started on, so the connection is refused.
  const int nobody = freeLoopbackPort();
  const struct {
    const char* name;
    int port;
    bool twice;         // a second search while the first waits
    const char* error;  // part of the list view's error
  } cases[] = {
      {"peer that never answers", silentPort, false, "no answer within 1 s"},
      {"search while another runs", silentPort, true, "no answer within 1 s"},
      {"unreachable peer", nobody, false, "refused the connection"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove(settingsFile);
    // LETimeout_Text "1" gives a 1 s timeout, the "1 s" the expected errors mention.
    writeOptions({{"Q", "127.0.0.1", std::to_string(k.port), "ANYONE", 0}}, {{"LETimeout_Text", "1"}});
    auto form = open();
    auto& lv = form->listView();
    // The ticker counts timer events; a count above zero proves the loop ran during the wait.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    int ended = 0, dropped = 0;
    // ended counts the current search's end, dropped counts the end of a search that another
    // replaced.
    QObject::connect(&lv, &TOrvanePatientSelectorListView::queryFinished,
                     [&](const QString&, bool current) { (current ? ended : dropped) += 1; });
    c<QPushButton>(*form, "SBSearch")->click();
    if (k.twice) {
      // The first search waits in its find (the association takes
      // milliseconds on the loopback; the peer is given up after 1 s).
      pump([] { return false; }, 300);
      ASSERT_EQ(ended, 0);
      // The second click replaces the first search, whose end is later counted once in dropped.
      c<QPushButton>(*form, "SBSearch")->click();
      QCoreApplication::processEvents();
      // Neither the click nor the events after it waited for the silent peer to be given up.
      EXPECT_EQ(dropped, 0);
    }
    // The click returns before its search ends; the end comes only from the event loop.
    EXPECT_EQ(ended, 0);  // the click came back before the search's end
    // Reset so the count covers only the wait that follows.
    ticks = 0;
    ASSERT_TRUE(pump([&] { return ended > 0; }));
    QCoreApplication::processEvents();
    EXPECT_GT(ticks, 0);  // the event loop ran while the search waited
    EXPECT_EQ(dropped, k.twice ? 1 : 0);
    EXPECT_TRUE(lv.errorLines().join("\n").contains(k.error)) << lv.errorLines().join("\n").toStdString();
    // The list view shows one row per error line, and row 0, column 0 holds the first line.
    EXPECT_EQ(lv.model()->rowCount(), lv.errorLines().size());
    EXPECT_EQ(lv.HandleOwnerData(0, 0), lv.errorLines().front());
    EXPECT_FALSE(c<QLabel>(*form, "LNoData")->isVisible());  // an error, not "nothing found"
    EXPECT_FALSE(QApplication::overrideCursor());  // the hourglass went with the end
    // Search is enabled again after the end, so the user can retry.
    EXPECT_TRUE(c<QPushButton>(*form, "SBSearch")->isEnabled());
    form->findChild<QPushButton*>("Button5")->click();
  }
}

// "Continue" of the "Add Patient" page: its own three rules, checked when
// the page shows and at each change of the study ID or of the page's two
// description combos, never at a Backspace in a combo.
TEST_F(SelectPatient, AddPatientContinueFollowsItsOwnRequirements) {
  // One action on the Add Patient page and the state Button7 must have after it.
  struct Step {
    const char* control;  // typed into; "" for the state before any change
    const char* keys;     // "\b" is Backspace
    bool enabled;
  };
  const struct {
    const char* name;
    std::map<std::string, std::string> options;
    std::vector<Step> steps;
  } cases[] = {
      {"nothing required", {},
       {{"", "", true}, {"ALEStudyId", "1", true}, {"ALEStudyId", "\b", true}}},
      {"study ID required", {{"DOCBRequireStudyID_Checked", "TRUE"}},
       {{"", "", false}, {"ACBStudyDescription", "Chest", false}, {"ALEStudyId", " ", true},
        {"ALEStudyId", "\b", false}}},
      {"study description required", {{"DOCBRequireStudyDescription_Checked", "TRUE"}},
       {{"ALEStudyId", "7", false}, {"ACBStudyDescription", "x", true}}},
      {"series description required", {{"DOCBRequireSeriesDescription_Checked", "TRUE"}},
       {{"ALEStudyId", "7", false}, {"CBSeriesDescription", "x", true},
        {"CBSeriesDescription", "\b", true},  // empty again, but a Backspace checks nothing
        {"ALEStudyId", "8", false}}},
      {"all three required",
       {{"DOCBRequireStudyID_Checked", "TRUE"}, {"DOCBRequireStudyDescription_Checked", "TRUE"},
        {"DOCBRequireSeriesDescription_Checked", "TRUE"}},
       {{"ALEStudyId", "7", false}, {"ACBStudyDescription", "Hand", false}, {"CBSeriesDescription", "Scan", true}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove(settingsFile);
    // All three requirements default to off, and each case turns on only its own.
    std::map<std::string, std::string> options {{"DOCBRequireStudyID_Checked", "FALSE"},
                                                {"DOCBRequireStudyDescription_Checked", "FALSE"},
                                                {"DOCBRequireSeriesDescription_Checked", "FALSE"}};
    for (const auto& [key, value] : k.options) options[key] = value;
    // Add new patients is always on, so the Add Patient page is offered.
    options["DOCBAddNewPatients_Checked"] = "TRUE";
    // One query source and one storage destination.
    writeOptions({{"Q", "127.0.0.1", "104", "Q", 2}, {"S", "127.0.0.1", "105", "S", 3}}, options);
    auto form = open();
    auto* pages = c<QTabWidget>(*form, "PageControl1");
    // The Add Patient page must be offered before it is shown.
    ASSERT_TRUE(pages->isTabVisible(pages->indexOf(c<QWidget>(*form, "TabSheet2"))));
    pages->setCurrentWidget(c<QWidget>(*form, "TabSheet2"));
    auto* button = c<QPushButton>(*form, "Button7");
    for (const auto& step : k.steps) {
      SCOPED_TRACE(std::string(step.control) + " " + step.keys);
      QWidget* target = nullptr;
      // A combo is typed into through its line edit; a name that is not a combo is looked up as a
      // line edit.
      if (auto* combo = form->findChild<QComboBox*>(step.control)) target = combo->lineEdit();
      else if (*step.control) target = c<QLineEdit>(*form, step.control);
      // "\b" in the table stands for the Backspace key; any other text is typed as it stands.
      if (target != nullptr && std::string(step.keys) == "\b") QTest::keyClick(target, Qt::Key_Backspace);
      else if (target != nullptr) QTest::keyClicks(target, step.keys);
      // The failure message carries the target's text after the step.
      EXPECT_EQ(button->isEnabled(), step.enabled) << (target ? target->property("text").toString().toStdString() : "");
    }
    form->findChild<QPushButton*>("Button5")->click();
  }
}

}  // namespace
}  // namespace qh::test
