// The saved-query slotList and "Save column layout" of the selection window,
// driven through its controls by object name; every new window reads the
// user's settings file afresh, as the next print job would.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/DicomPeers.h"
#include "common/PdfFixtures.h"
#include "common/TestSupport.h"
#include "forms/CheckDatePicker.h"
#include "SelectPatientWindowFixture.h"
#include "forms/SelectPatientForm.h"
#include "platform/Notifier.h"
#include "query/OrvanePatientSelectorListView.h"
#include "support/AppFolders.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using forms::TCheckDatePicker;
using forms::TSelectPatient;

// The thirteen fields of a slot, as the window shows them.
struct Fields {
  // The members follow the order of the window's controls; fill, shown and kEmptySlot's
  // initialiser all depend on this order.
  QString name, id;
  // A date picker keeps its date even when unchecked, so date and checked state are separate
  // members.
  QDate dob;
  bool dobChecked;
  int sex;
  QString accession;
  QDate studyDate;
  bool studyDateChecked;
  QString procedureId, station;
  QDate procDate;
  bool procDateChecked;
  int modality;
  // The defaulted == compares all thirteen members, which is what EXPECT_EQ on Fields uses.
  bool operator==(const Fields&) const = default;
};

// gtest finds this PrintTo by argument-dependent lookup, so a failed comparison prints the fields
// separated by "|" instead of raw bytes.
void PrintTo(const Fields& f, std::ostream* os) {
  *os << f.name.toStdString() << "|" << f.id.toStdString() << "|" << f.dob.toString(Qt::ISODate).toStdString() << "|"
      << f.dobChecked << "|" << f.sex << "|" << f.accession.toStdString() << "|"
      << f.studyDate.toString(Qt::ISODate).toStdString() << "|" << f.studyDateChecked << "|"
      << f.procedureId.toStdString() << "|" << f.station.toStdString() << "|"
      << f.procDate.toString(Qt::ISODate).toStdString() << "|" << f.procDateChecked << "|" << f.modality;
}

// Fixture for the saved-query slots and the column layout. Each window it opens reads the settings
// file anew.
class SavedQueries : public SelectPatientWindow {
 protected:
  void SetUp() override {
    SelectPatientWindow::SetUp();
    // The window needs a print file to open; one empty page is enough here.
    writePdf(pdf.string(), {{}});
  }

  // Rewrites the whole settings file, which drops any saved slots. Row 1 is the query peer with
  // the given port and model type; DOCBSaveQueries_Checked is set for the slot tests.
  void writeOptions(const std::string& port, int type) {
    writeFile(settingsFile, "[DicomOptions]\r\nStringGrid1_RowCount=3\r\nCell_1_0=Q\r\nCell_1_1=127.0.0.1\r\nCell_1_2=" +
                                port + "\r\nCell_1_3=FIND\r\nCell_1_4=" + std::to_string(type) +
                                "\r\nCell_2_0=S\r\nCell_2_1=127.0.0.1\r\nCell_2_2=1\r\nCell_2_3=S\r\nCell_2_4=3\r\n"
                                "DOCBSaveQueries_Checked=TRUE\r\n");
  }

  std::unique_ptr<TSelectPatient> open() { return openWindow(); }
  // Leaves as a user would, so that the window's store is written back.
  static void leave(std::unique_ptr<TSelectPatient> form) { form->findChild<QPushButton*>("Button5")->click(); }

  // Sets every control through its object name. On a combo, index -1 clears the selection.
  static void fill(TSelectPatient& f, const Fields& v) {
    c<QLineEdit>(f, "SEPName")->setText(v.name);
    c<QLineEdit>(f, "SEPid")->setText(v.id);
    c<TCheckDatePicker>(f, "SDTPickBirthDate")->setDate(v.dob);
    c<TCheckDatePicker>(f, "SDTPickBirthDate")->setChecked(v.dobChecked);
    c<QComboBox>(f, "SCBSex")->setCurrentIndex(v.sex);
    c<QLineEdit>(f, "SEAccessNr")->setText(v.accession);
    c<TCheckDatePicker>(f, "SDTPickStudyDate")->setDate(v.studyDate);
    c<TCheckDatePicker>(f, "SDTPickStudyDate")->setChecked(v.studyDateChecked);
    c<QLineEdit>(f, "SEReqProcId")->setText(v.procedureId);
    c<QLineEdit>(f, "SESchedStatAET")->setText(v.station);
    c<TCheckDatePicker>(f, "SDTPickProcDate")->setDate(v.procDate);
    c<TCheckDatePicker>(f, "SDTPickProcDate")->setChecked(v.procDateChecked);
    c<QComboBox>(f, "SCBModality")->setCurrentIndex(v.modality);
  }
  static Fields shown(TSelectPatient& f) {
    // The braces initialise Fields in member order, so each control read here must sit at its
    // member's place.
    return {c<QLineEdit>(f, "SEPName")->text(),
            c<QLineEdit>(f, "SEPid")->text(),
            c<TCheckDatePicker>(f, "SDTPickBirthDate")->date(),
            c<TCheckDatePicker>(f, "SDTPickBirthDate")->isChecked(),
            c<QComboBox>(f, "SCBSex")->currentIndex(),
            c<QLineEdit>(f, "SEAccessNr")->text(),
            c<TCheckDatePicker>(f, "SDTPickStudyDate")->date(),
            c<TCheckDatePicker>(f, "SDTPickStudyDate")->isChecked(),
            c<QLineEdit>(f, "SEReqProcId")->text(),
            c<QLineEdit>(f, "SESchedStatAET")->text(),
            c<TCheckDatePicker>(f, "SDTPickProcDate")->date(),
            c<TCheckDatePicker>(f, "SDTPickProcDate")->isChecked(),
            c<QComboBox>(f, "SCBModality")->currentIndex()};
  }

};

// The defaults of a slot that was never saved: empty texts, unchecked dates
// on day 0, no sex, modality "CT".
const Fields kEmptySlot {"", "", QDate(1899, 12, 30), false, -1, "", QDate(1899, 12, 30), false, "", "",
                         QDate(1899, 12, 30), false, 4};

TEST_F(SavedQueries, ASlotKeepsItsNameAndFieldsForTheNextPrintJob) {
  // No search is run in this test, so the query peer's port only has to be present in the
  // settings.
  writeOptions("104", 2);
  // The first case sets every field and a non-ASCII name. The second leaves the combos at -1 and
  // the dates unchecked, to show that those states survive too.
  const struct {
    const char* name;
    int slot;
    const char* slotName;
    Fields saved;
  } cases[] = {
      {"every field set, non-ASCII name", 1, "Ward 3",
       {"M\u00fcller^Hans", "P-17", QDate(1961, 2, 3), true, 1, "ACC 42", QDate(2026, 11, 30), true, "RP9", "STATION9",
        QDate(2026, 12, 24), true, 11}},
      {"dates shown but unchecked, nothing selected", 4, "Night shift",
       {"", "", QDate(2001, 7, 8), false, -1, "", QDate(1999, 12, 31), false, "", "", QDate(2026, 1, 1), false, -1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    {
      auto form = open();
      fill(*form, k.saved);
      c<QLineEdit>(*form, "SLEQueryName")->setText(k.slotName);
      c<QComboBox>(*form, "ComboBox1")->setCurrentIndex(k.slot);  // loads the empty slot ...
      fill(*form, k.saved);                                         // ... so the fields are typed again
      c<QLineEdit>(*form, "SLEQueryName")->setText(k.slotName);
      // Button3 saves the shown fields and name into the selected slot.
      c<QPushButton>(*form, "Button3")->click();
      EXPECT_EQ(c<QComboBox>(*form, "ComboBox1")->itemText(k.slot), k.slotName);
      EXPECT_EQ(c<QComboBox>(*form, "ComboBox1")->currentIndex(), k.slot);
      EXPECT_EQ(shown(*form), k.saved) << "saving changed the fields";
      // Written at once, into a file only the user may read.
      const std::string text = readFile(settingsFile);
      // The key carries the slot index as a suffix. For example, the first case looks for
      // "AccesionNumber_1=ACC 42"; the second, with an empty accession, for "AccesionNumber_4=".
      EXPECT_NE(text.find("AccesionNumber_" + std::to_string(k.slot) + "=" + k.saved.accession.toStdString()),
                std::string::npos)
          << text;
      struct stat st {};
      ASSERT_EQ(::stat(settingsFile.c_str(), &st), 0);
      // Masking with 077 keeps the group and other permission bits; zero means only the owner has
      // any access.
      EXPECT_EQ(st.st_mode & 077, 0u);
    }
    // A new window plays the next print job and reads the file written above.
    auto next = open();
    auto* slotList = c<QComboBox>(*next, "ComboBox1");
    EXPECT_EQ(slotList->itemText(k.slot), k.slotName);
    EXPECT_EQ(slotList->currentIndex(), k.slot);
    // The remembered slot is selected, not loaded, until the slot changes.
    EXPECT_TRUE(c<QLineEdit>(*next, "SEPName")->text().isEmpty());
    // Slot 0 was never saved: it loads the defaults, and the name field shows the placeholder,
    // which counts slots from 1.
    slotList->setCurrentIndex(0);
    EXPECT_EQ(shown(*next), kEmptySlot);
    EXPECT_EQ(c<QLineEdit>(*next, "SLEQueryName")->text(), "-- empty slot 1 --");
    // Changing back loads the saved fields and name.
    slotList->setCurrentIndex(k.slot);
    EXPECT_EQ(shown(*next), k.saved);
    EXPECT_EQ(c<QLineEdit>(*next, "SLEQueryName")->text(), k.slotName);
    leave(std::move(next));
  }
  // Over the whole test, the only message allowed is "Printing cancelled".
  for (const auto& entry : notifier->entries()) EXPECT_EQ(entry.text, "Printing cancelled");
}

TEST_F(SavedQueries, SavingWithoutASlotWritesNothing) {
  writeOptions("104", 2);
  auto form = open();
  // Index -1 leaves no slot selected.
  c<QComboBox>(*form, "ComboBox1")->setCurrentIndex(-1);
  c<QLineEdit>(*form, "SEPName")->setText("DOE^JANE");
  // The file is captured before the click and compared after it, which proves nothing was written.
  const std::string before = readFile(settingsFile);
  c<QPushButton>(*form, "Button3")->click();
  ASSERT_EQ(notifier->entries().size(), 1u);
  EXPECT_EQ(notifier->entries()[0].text, "Select a correct slot");
  EXPECT_EQ(readFile(settingsFile), before);
}

TEST_F(SavedQueries, DeleteGivesTheSlotBackAndKeepsTheOthers) {
  writeOptions("104", 2);
  const Fields ward {"DOE^JANE", "P-1", QDate(1970, 1, 2), true, 1, "ACC1", QDate(2026, 1, 1), false, "RP1", "ST1",
                     QDate(2026, 2, 2), true, 3};
  {
    auto form = open();
    // The same fields go into slots 0 and 2, named "Ward 0" and "Ward 2".
    for (const int slot : {0, 2}) {
      c<QComboBox>(*form, "ComboBox1")->setCurrentIndex(slot);
      fill(*form, ward);
      c<QLineEdit>(*form, "SLEQueryName")->setText(QString("Ward %1").arg(slot));
      c<QPushButton>(*form, "Button3")->click();
    }
    // Button4 deletes the selected slot.
    c<QPushButton>(*form, "Button4")->click();  // slot 2 is the selected one
    // Index 2 gets its placeholder back, numbered from 1, so it reads "slot 3".
    EXPECT_EQ(c<QComboBox>(*form, "ComboBox1")->itemText(2), "-- empty slot 3 --");
    EXPECT_EQ(c<QComboBox>(*form, "ComboBox1")->currentIndex(), 2);
    EXPECT_EQ(c<QLineEdit>(*form, "SLEQueryName")->text(), "-- empty slot 3 --");
    EXPECT_EQ(shown(*form), ward) << "deleting a slot does not touch the search fields";
    const std::string text = readFile(settingsFile);
    // std::min guards the case of a missing section. find then gives npos, and substr(size())
    // yields an empty string instead of throwing.
    const std::string saved = text.substr(std::min(text.find("[SavedQueries]"), text.size()));
    // No key of the [SavedQueries] section may end in "_2=" once slot 2 is deleted.
    EXPECT_EQ(saved.find("_2="), std::string::npos) << "the slot's values are gone:\n" << text;
    EXPECT_NE(text.find("PatientName_0=DOE^JANE"), std::string::npos) << text;

    // Without a slot: refused, nothing written.
    c<QComboBox>(*form, "ComboBox1")->setCurrentIndex(-1);
    notifier->clear();
    c<QPushButton>(*form, "Button4")->click();
    ASSERT_EQ(notifier->entries().size(), 1u);
    EXPECT_EQ(notifier->entries()[0].text, "Select a correct slot");
    EXPECT_EQ(readFile(settingsFile), text);
    // Slot 0 stays selected when the window is left. The next window starts on slot 0 without
    // loading it, and a combo only signals a change of index, so the test moves to 2 before going
    // back to 0.
    c<QComboBox>(*form, "ComboBox1")->setCurrentIndex(0);
    leave(std::move(form));
  }
  auto next = open();
  auto* slotList = c<QComboBox>(*next, "ComboBox1");
  EXPECT_EQ(slotList->itemText(0), "Ward 0");
  EXPECT_EQ(slotList->itemText(2), "-- empty slot 3 --");
  slotList->setCurrentIndex(2);
  EXPECT_EQ(shown(*next), kEmptySlot);
  slotList->setCurrentIndex(0);
  EXPECT_EQ(shown(*next), ward);
  leave(std::move(next));
}

TEST_F(SavedQueries, ColumnLayoutIsSavedPerModelAndAppliedAtTheNextSearch) {
  const int port = freeLoopbackPort();
  // A test find server answers on the free port for both cases.
  auto peer = startTestFindScp("success", port, 2);
  // Each model keeps its widths under its own key prefix: six columns for the worklist, four for
  // Patient Root.
  const struct {
    const char* name;
    int type;
    std::string prefix;
    std::vector<int> widths;
  } cases[] = {
      {"worklist", 0, "OrvanePatientSelectorListViewMWL1Column", {111, 122, 133, 144, 155, 166}},
      {"patient root", 2, "OrvanePatientSelectorListView1Column", {211, 222, 233, 244}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The file is removed so that the previous case's layout keys cannot satisfy this case's
    // checks.
    fs::remove(settingsFile);
    writeOptions(std::to_string(port), k.type);
    {
      auto form = open();
      ASSERT_TRUE(searchAndWait(*form));
      auto& lv = form->listView();
      // At least one result is needed so that the columns exist; otherwise the search error is
      // printed.
      ASSERT_GE(lv.NumberOfItems, 1) << lv.searchError().toStdString();
      for (std::size_t i = 0; i < k.widths.size(); ++i) lv.setColumnWidth(static_cast<int>(i), k.widths[i]);
      c<QAction>(*form, "SaveColumnLayout")->trigger();
      const std::string text = readFile(settingsFile);
      for (std::size_t i = 0; i < k.widths.size(); ++i) {
        // Each width is looked for as a whole line. For example,
        // "OrvanePatientSelectorListViewMWL1Column0=111\r\n" for the first worklist column.
        EXPECT_NE(text.find(k.prefix + std::to_string(i) + "=" + std::to_string(k.widths[i]) + "\r\n"),
                  std::string::npos)
            << text;
      }
      // Only the keys of the model shown.
      EXPECT_EQ(text.find(k.prefix + std::to_string(k.widths.size()) + "="), std::string::npos);
      leave(std::move(form));
    }
    // The saved widths must be applied at the next window's first search.
    auto next = open();
    ASSERT_TRUE(searchAndWait(*next));
    for (std::size_t i = 0; i < k.widths.size(); ++i) {
      EXPECT_EQ(next->listView().columnWidth(static_cast<int>(i)), k.widths[i]) << i;
    }
    leave(std::move(next));
  }
}

}  // namespace
}  // namespace qh::test
