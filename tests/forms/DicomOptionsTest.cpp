// The options dialog driven through its controls, as a user would.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include "common/DicomPeers.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "common/TextPdf.h"
#include "forms/DicomOptionsForm.h"
#include "forms/TlsSettingsForm.h"
#include "forms/Translations.h"
#include "settings/IniFile.h"
#include "platform/Environment.h"
#include "platform/Notifier.h"
#include "query/DocumentMatching.h"
#include "query/PersonName.h"
#include "query/QueryRetrieveThread.h"
#include "support/SpoolWaiting.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using forms::TDicomOptions;

// Looks a child up by object name and type; when it is missing, it records a non-fatal failure
// naming the control and returns null.
template <typename T>
T* control(QWidget& dialog, const char* name) {
  auto* widget = dialog.findChild<T*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// The keys of a section in the order the file holds them.
std::vector<std::string> keysOf(const std::string& text, const std::string& section) {
  // The section ends at the next "[" line. Only lines holding "=" give a key, namely the text
  // before the first "=". For "[DicomOptions]\r\nA=1\r\n[X]\r\nB=2" and "DicomOptions", the result
  // is {"A"}.
  std::vector<std::string> keys;
  bool inside = false;
  for (const auto& line : lines(text)) {
    std::string l = line;
    // Files are written with CRLF endings, and lines() splits only at "\n", so the trailing "\r"
    // is dropped before comparing headers.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.starts_with("[")) {
      inside = l == "[" + section + "]";
    } else if (inside && l.find('=') != std::string::npos) {
      keys.push_back(l.substr(0, l.find('=')));
    }
  }
  return keys;
}

// Each test gets its own temporary folder and settings path. SetUp installs a RecordingNotifier
// that the dialogs report to, and TearDown puts a console notifier back.
class DicomOptions : public ::testing::Test {
 protected:
  void SetUp() override { platform::setNotifier(notifier); }
  void TearDown() override { platform::setNotifier(std::make_shared<platform::ConsoleNotifier>()); }

  // Row is counted from 1, as destinationAt counts, so table row row-1 is selected. The column
  // picks the editor that writes that cell: 0 description, 1 host name, 2 port, 3 AE title. For
  // example, setCell(d, 2, 0, "pacs") selects table row 1 and types "pacs" into LEDescription.
  void setCell(TDicomOptions& d, int row, int column, const QString& text) {
    control<QTableWidget>(d, "StringGrid1")->setCurrentCell(row - 1, column);
    const char* editors[] = {"LEDescription", "LEHostname", "LEPort", "LEAET"};
    control<QLineEdit>(d, editors[column])->setText(text);
  }
  void click(TDicomOptions& d, const char* button) { control<QPushButton>(d, button)->click(); }
  // Entries marked as questions are skipped, so only plain messages count as errors.
  std::vector<std::string> errors() const {
    std::vector<std::string> texts;
    for (const auto& e : notifier->entries()) {
      if (!e.question) texts.push_back(e.text);
    }
    return texts;
  }

  // Members are built in the order declared, so dir exists before local and file use it, and it is
  // removed last, after both variables are restored.
  TempDir dir;
  ScopedEnv local {"XDG_DATA_HOME", (dir / "local").string()};
  // With CLIENTNAME unset, the station name template sees no client name.
  ScopedEnv client {"CLIENTNAME", std::nullopt};
  std::string file = (dir / "Quillharbor/Config/Quillharbor.ini").string();
  std::shared_ptr<platform::RecordingNotifier> notifier = std::make_shared<platform::RecordingNotifier>();
};

// There is no settings file yet, so every value shown is a default, and closing the dialog writes
// the file for the first time.
TEST_F(DicomOptions, FirstRunShowsDefaultsAndClosingWritesEveryProperty) {
  {
    TDicomOptions d(file);
    EXPECT_EQ(d.text("LETimeout"), "5");
    EXPECT_EQ(d.text("LEPollInterval"), "60");
    EXPECT_EQ(d.text("LECallingAET"), "Quillharbor");
    EXPECT_TRUE(d.checked("DOCBDisableRasterEMF"));
    EXPECT_TRUE(d.checked("DOCBRequireStudyID"));
    EXPECT_FALSE(d.checked("DOCBStoreText"));
    EXPECT_EQ(d.storageType(), 0);
    ASSERT_EQ(d.destinationCount(), 2);
    EXPECT_EQ(d.destinationAt(1).type, "Query - MWL");
    EXPECT_EQ(d.destinationAt(2).type, "Storage");
    EXPECT_EQ(d.S_destinations(), QStringList {"new destination"});
    EXPECT_EQ(d.text("LEStorageHost"), "127.0.0.1");  // the one storage destination
    d.show();
    click(d, "DOBClose");
  }
  // The order counts: keysOf keeps the file's order, so this checks both the set of keys and the
  // order they are written in.
  const std::vector<std::string> expected {
      "FormVersion", "LEStorageHost_Text", "LEStoragePort_Text", "LEStorageAET_Text", "StringGrid1_FixedRows",
      "StringGrid1_FixedCols", "StringGrid1_RowCount", "DOCBAddNewPatients_Checked", "DOCBAllCaps_Checked",
      "DOCBAppenStar_Checked", "DOCBDisableRasterEMF_Checked", "DOCBSaveQueries_Checked", "DOCBStoreText_Checked",
      "LECallingAET_Text", "LEStationName_Text", "LEInstitutionName_Text", "LEPollInterval_Text", "LETimeout_Text",
      "StorageTypeRB_ItemIndex", "DOCBLanguage_ItemIndex", "DOCBPatientIDForStudyID_Checked",
      "DOCBCombineFiles_Checked", "DOCBImportSourceDoc_Checked", "DOCBRequireSeriesDescription_Checked",
      "DOCBRequireStudyDescription_Checked", "DOCBRequireStudyID_Checked", "EMFConversionFlags_Text"};
  EXPECT_EQ(keysOf(readFile(file), "DicomOptions"), expected);
  // The list of default study descriptions goes into a subsection of its own, holding its item
  // count even when it is empty.
  EXPECT_NE(readFile(file).find("[DicomOptions\\LBDefaultStudyDescription_Items]\r\nCount=0"), std::string::npos);
}

// The first case shows that descriptions are compared ignoring letter case. The second shows that
// row 0, the header, whose text matches "Description", also takes part in the check.
TEST_F(DicomOptions, DuplicateDescriptionsStopOk) {
  const struct {
    QString first, second;
    const char* message;
  } cases[] = {
      {"PACS", "pacs", "Duplicate descriptions found at Row 2 and Row 1 in the Destinations list on the DICOM options tab, please correct"},
      {"Description", "Other", "Duplicate descriptions found at Row 1 and Row 0 in the Destinations list on the DICOM options tab, please correct"},
  };
  for (const auto& c : cases) {
    // The notifier is cleared for each case, so the error count refers to this save alone.
    notifier->clear();
    TDicomOptions d(file);
    d.show();
    setCell(d, 1, 0, c.first);
    setCell(d, 2, 0, c.second);
    click(d, "DOBSave");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], c.message);
    EXPECT_TRUE(d.isVisible());
    // No destination cell is written, so Ok stopped before anything was saved.
    EXPECT_EQ(readFile(file).find("Cell_1_0"), std::string::npos);
  }
}

TEST_F(DicomOptions, TableRowsTypesAndRemoval) {
  // A row count of 3 includes the header row, so the table holds two destinations. Type 7 lies
  // outside the known types, and type 0 is the worklist query.
  writeFile(file, "[DicomOptions]\r\nStringGrid1_RowCount=3\r\nCell_1_0=ODD\r\nCell_1_4=7\r\nCell_2_0=MWL\r\nCell_2_4=0\r\n"
                  "DOCBCombineFiles_Checked=true\r\n");
  TDicomOptions d(file);
  EXPECT_TRUE(d.checked("DOCBCombineFiles"));  // any letter case counts here
  // A type number outside the four reads as an empty cell, which selecting shows as "Storage" and writes back.
  EXPECT_EQ(d.destinationAt(1).type, "Storage");
  EXPECT_TRUE(control<QRadioButton>(d, "RadioGroup1Item3")->isChecked());
  EXPECT_EQ(d.destinationAt(2).type, "Query - MWL");

  // Two is the smallest number of destinations: removing is refused and the button is disabled.
  click(d, "BRemoveDestination");  // two destinations cannot shrink
  EXPECT_EQ(d.destinationCount(), 2);
  EXPECT_FALSE(control<QPushButton>(d, "BRemoveDestination")->isEnabled());

  click(d, "BAddDestination");
  ASSERT_EQ(d.destinationCount(), 3);
  EXPECT_EQ(d.destinationAt(3).description, "new destination");
  EXPECT_TRUE(control<QPushButton>(d, "BRemoveDestination")->isEnabled());
  // Selects the first destination, "ODD", so removing it moves "MWL" up to number 1.
  control<QTableWidget>(d, "StringGrid1")->setCurrentCell(0, 0);
  click(d, "BRemoveDestination");
  ASSERT_EQ(d.destinationCount(), 2);
  EXPECT_EQ(d.destinationAt(1).description, "MWL");

  setCell(d, 1, 0, "QUERY");
  // Radio item 2 is the patient-root query type, as items 0 and 3 are the worklist and storage
  // types elsewhere in these tests.
  control<QRadioButton>(d, "RadioGroup1Item2")->setChecked(true);
  EXPECT_EQ(d.destinationAt(1).type, "Query - PatientRoot");
}

TEST_F(DicomOptions, MissingQuerySourcesOrStorageAsksBeforeSaving) {
  TDicomOptions d(file);
  d.show();
  // The default first row is the worklist query. Switching it to storage leaves no query source at
  // all, which is the case under test.
  control<QTableWidget>(d, "StringGrid1")->setCurrentCell(0, 0);
  control<QRadioButton>(d, "RadioGroup1Item3")->setChecked(true);  // both rows storage now
  // A description distinct from the other row keeps the duplicate check from stopping the save.
  setCell(d, 1, 0, "First");
  // The queued answer is what the notifier gives to the next question. "No" keeps the dialog open
  // and writes nothing.
  notifier->queueAnswer(platform::Notifier::kNo);
  click(d, "DOBSave");
  ASSERT_EQ(notifier->entries().size(), 1u);
  EXPECT_EQ(notifier->entries()[0].text, "No query sources are specified.\n\rDo you want to continue ?");
  EXPECT_TRUE(d.isVisible());
  notifier->queueAnswer(platform::Notifier::kYes);
  click(d, "DOBSave");
  EXPECT_FALSE(d.isVisible());
  // Type 3, storage, was written for the first row, so "Yes" went on with the save.
  EXPECT_NE(readFile(file).find("Cell_1_4=3"), std::string::npos);
}

TEST_F(DicomOptions, NegativeFormVersionIgnoresPropertiesButNotCells) {
  // A negative FormVersion makes the reader skip the stored properties, the row count among them,
  // yet it still takes the cells, so the first of the two default rows gets its description from
  // Cell_1_0.
  writeFile(file, "[DicomOptions]\r\nFormVersion=-1\r\nLETimeout_Text=30\r\nStringGrid1_RowCount=2\r\n"
                  "Cell_1_0=Archive\r\nCell_1_4=3\r\n");
  {
    TDicomOptions d(file);
    EXPECT_EQ(d.text("LETimeout"), "5");
    EXPECT_EQ(d.destinationCount(), 2);  // the row count is a stored property too
    EXPECT_EQ(d.destinationAt(1).description, "Archive");
    d.show();
    click(d, "DOBClose");
  }
  // Closing writes the properties again, now with version 0.
  EXPECT_NE(readFile(file).find("FormVersion=0"), std::string::npos);
}

TEST_F(DicomOptions, FailedWriteLocksTheNextOpening) {
  // The dialog gets a path whose folder exists at construction, so it opens unlocked.
  const auto folder = dir / "Config";
  fs::create_directories(folder);
  TDicomOptions d((folder / "Quillharbor.ini").string());
  EXPECT_FALSE(d.locked());
  fs::remove_all(folder);  // the folder is taken away after the dialog found it writable
  // A plain file now stands where the folder was, so creating the settings file under it must
  // fail.
  writeFile(folder, "a file where the settings folder should be");
  d.show();
  click(d, "DOBClose");  // closing saves, and the write fails
  EXPECT_TRUE(d.locked());
  notifier->clear();
  // The lock shows only at this next opening: one error message, Save disabled and Label1 shown.
  // Close still hides the dialog.
  d.show();
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Unable to store changes!");
  EXPECT_FALSE(control<QPushButton>(d, "DOBSave")->isEnabled());
  EXPECT_TRUE(control<QLabel>(d, "Label1")->isVisible());
  click(d, "DOBClose");
  EXPECT_FALSE(d.isVisible());
}

TEST_F(DicomOptions, ReadOnlyFileLocksTheFirstOpening) {
  const std::string content = "[DicomOptions]\r\nLETimeout_Text=9\r\n";
  writeFile(file, content);
  ::chmod(file.c_str(), 0444);
  // The file is read-only before the dialog exists, so the lock applies to the first opening
  // already.
  TDicomOptions d(file);
  control<QLabel>(d, "Label1")->hide();  // as the selection form does after creating it
  d.show();
  EXPECT_EQ(d.text("LETimeout"), "9");
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Unable to store changes!");
  EXPECT_FALSE(control<QPushButton>(d, "DOBSave")->isEnabled());
  EXPECT_TRUE(control<QLabel>(d, "Label1")->isVisible());
  click(d, "DOBClose");
  // Closing a locked dialog leaves the file byte for byte as it was.
  EXPECT_EQ(readFile(file), content);
}

// An administrator's file saved by an editor on another system, with a byte
// order mark: the dialog shows its values, and closing it keeps them, and the
// file's form, for the next process.
TEST_F(DicomOptions, ByteOrderMarkFileOpensWithItsValuesAndKeepsThem) {
  // The description holds a non-ASCII letter written as UTF-8, and the subsection carries one
  // study description.
  const std::string plain =
      "[DicomOptions]\r\nLETimeout_Text=9\r\nLECallingAET_Text=SITE\r\nStringGrid1_RowCount=2\r\n"
      "Cell_1_0=Archiv \xC3\x9C\r\nCell_1_4=3\r\n[DicomOptions\\LBDefaultStudyDescription_Items]\r\nCount=1\r\n"
      "Item[0]=Thorax\r\n";
  // The UTF-16LE copy starts with its byte order mark and stores each code unit low byte first;
  // for example, 'A', 0x0041, becomes the bytes 0x41 then 0x00.
  std::string utf16le = "\xFF\xFE";
  for (const char16_t unit : QString::fromUtf8(plain).toStdU16String()) {
    utf16le += static_cast<char>(unit & 0xFF);
    utf16le += static_cast<char>(unit >> 8);
  }
  const struct {
    const char* what;
    std::string content;
    // After saving, the file must still begin with this mark, so the file keeps its encoding.
    std::string mark;
  } cases[] = {
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + plain, "\xEF\xBB\xBF"},
      {"UTF-16LE with BOM", utf16le, "\xFF\xFE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(file, c.content);
    {
      TDicomOptions d(file);
      EXPECT_FALSE(d.locked());
      EXPECT_EQ(d.text("LETimeout"), "9");
      EXPECT_EQ(d.text("LECallingAET"), "SITE");
      ASSERT_EQ(d.destinationCount(), 1);
      EXPECT_EQ(d.destinationAt(1).description, QString::fromUtf8("Archiv \xC3\x9C"));
      EXPECT_EQ(d.destinationAt(1).type, "Storage");
      EXPECT_EQ(d.studyDescriptions(), QStringList {"Thorax"});
      d.show();
      // One change is made, so the save really rewrites the file instead of leaving it untouched.
      control<QCheckBox>(d, "DOCBAllCaps")->setChecked(true);
      click(d, "DOBSave");
    }
    EXPECT_TRUE(readFile(file).starts_with(c.mark));
    // A separate process reads the saved file and prints its values, one line each, which shows
    // that the rewritten encoding can still be read.
    const auto r = runProgram(QH_OPTIONS_DUMP, {file});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"LECallingAET=SITE\n", "LETimeout=9\n", "DOCBAllCaps=1\n", "StudyDescriptions=Thorax\n",
                             "Destination=Archiv \xC3\x9C|||"}) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in\n" << r.out;
    }
  }
}

// A settings file that cannot be read (binary bytes, a broken encoding, a
// folder in its place) would be replaced by defaults at the first close: the
// dialog shows the defaults, opens locked, and leaves the file as it is. A
// file that breaks after the dialog was created locks the next opening.
TEST_F(DicomOptions, UnreadableSettingsFileOpensLockedAndIsLeftAsItIs) {
  const std::string good = "[DicomOptions]\r\nLETimeout_Text=9\r\n";
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool afterCreation;
    // The timeout shown comes from what the dialog could read when it was created: the default 5,
    // or 9 when the file broke only afterwards.
    const char* timeout;  // shown at the opening
  } cases[] = {
      {"NUL in a value", [&](auto& f) { writeFile(f, good + "LEStationName_Text=WS" + '\0' + "\r\n"); }, false, "5"},
      {"UTF-8 BOM, then Latin-1", [&](auto& f) { writeFile(f, "\xEF\xBB\xBF" + good + "X=M\xFCller\r\n"); }, false, "5"},
      {"a folder in its place",
       [](auto& f) {
         fs::create_directories(f);
         writeFile(f / "inside", "kept");
       },
       false, "5"},
      {"binary after creation", [&](auto& f) { writeFile(f, good + std::string(64, '\x01')); }, true, "9"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, so a folder case cannot disturb the next case's file.
    const fs::path path = dir / ("case" + std::to_string(n++)) / "Quillharbor.ini";
    // For the folder case the snapshot compares the file inside it, since the folder itself cannot
    // be read as one file.
    auto snapshot = [&path] { return fs::is_directory(path) ? "folder:" + readFile(path / "inside") : readFile(path); };
    // In the late case the file is still readable when the dialog reads it, and it is broken only
    // after construction.
    if (c.afterCreation) writeFile(path, good);
    else c.make(path);
    std::string before = snapshot();
    {
      TDicomOptions d(path.string());
      // Only files that were unreadable from the start lock the dialog at construction.
      EXPECT_EQ(d.locked(), !c.afterCreation);
      control<QLabel>(d, "Label1")->hide();  // as the selection form does after creating it
      if (c.afterCreation) {
        c.make(path);
        // The snapshot is taken again, since the broken content is what must survive.
        before = snapshot();
      }
      notifier->clear();
      d.show();
      EXPECT_TRUE(d.locked());
      EXPECT_EQ(d.text("LETimeout"), c.timeout);
      EXPECT_EQ(errors(), std::vector<std::string> {"Unable to store changes!"});
      EXPECT_FALSE(control<QPushButton>(d, "DOBSave")->isEnabled());
      EXPECT_TRUE(control<QLabel>(d, "Label1")->isVisible());
      // A change is made before closing, so leaving the file alone cannot come from there being
      // nothing to write.
      control<QLineEdit>(d, "LETimeout")->setText("12");
      click(d, "DOBClose");
      EXPECT_FALSE(d.isVisible());
    }
    EXPECT_EQ(snapshot(), before);
  }
}

// The administrator's machine-wide file (root's, 0644) holds the options for
// every user; a user who cannot write it gets the locked dialog at once. Run
// as user nobody in a child, since root may write anything.
TEST_F(DicomOptions, MachineWideFileOpensLockedForAUserWhoCannotWriteIt) {
  // Changing a file's owner and becoming another user both need root, so other users skip this
  // test.
  if (::geteuid() != 0) GTEST_SKIP() << "running the dialog as another user needs root";
  const fs::path setpriv = "/usr/bin/setpriv";
  if (!fs::exists(setpriv)) GTEST_SKIP() << "setpriv (util-linux) is missing";
  // Used both as nobody's uid and as the group id given to the writable machine-wide file.
  constexpr uid_t kNobody = 65534;
  const std::string adminContent = "[DicomOptions]\r\nLECallingAET_Text=SITE\r\n";
  const struct {
    const char* what;
    std::optional<mode_t> adminMode;  // nothing: no machine-wide file
    gid_t adminGroup;
    bool locked;
  } cases[] = {
      {"machine-wide file of root, 0644", 0644, 0, true},
      {"machine-wide file the user's group may write", 0664, kNobody, false},
      {"no machine-wide file: the user's own", std::nullopt, 0, false},
  };
  // mkdtemp makes the folder 0700, so it is opened for reading and entry; otherwise nobody could
  // not reach the files below it.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path base = dir / ("case" + std::to_string(n++));
    const fs::path common = base / "common";
    const fs::path home = base / "nobody";
    const fs::path adminFile = common / "Quillharbor/Config/Quillharbor.ini";
    fs::create_directories(adminFile.parent_path());  // root's, 0755
    if (c.adminMode) {
      writeFile(adminFile, adminContent);
      // In the second case the file's group is nobody's, and mode 0664 lets that group write it.
      ASSERT_EQ(::chown(adminFile.c_str(), 0, c.adminGroup), 0);
      ASSERT_EQ(::chmod(adminFile.c_str(), *c.adminMode), 0);
    }
    fs::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
    // Nobody's home is private to nobody, and the user's own settings file would live beneath it.
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);

    // setpriv drops to nobody and nogroup with no extra groups. env -i then clears the environment
    // and passes only the variables listed, so the dump process finds the machine-wide file
    // through QUILLHARBOR_COMMON_DATA and reports how the dialog opened.
    const auto r = runProgram(setpriv.string(),
                              {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", "/usr/bin/env", "-i",
                               "HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "share").string(),
                               "XDG_RUNTIME_DIR=" + (home / "run").string(),
                               "QUILLHARBOR_COMMON_DATA=" + common.string(), "QT_QPA_PLATFORM=offscreen",
                               QH_OPTIONS_DUMP, "--opening"});
    ASSERT_EQ(r.status, 0) << r.err;
    // When the machine-wide file exists, it is the one chosen, even for a user who cannot write
    // it; otherwise the file is the user's own under XDG_DATA_HOME.
    const fs::path file = c.adminMode ? adminFile : home / "share/Quillharbor/Config/Quillharbor.ini";
    const std::string state = c.locked ? "Locked=1\nOkEnabled=0\nLabelVisible=1\n"
                                       : "Locked=0\nOkEnabled=1\nLabelVisible=0\n";
    EXPECT_EQ(r.out, "File=" + file.string() + "\n" + state);
    if (c.locked) {
      EXPECT_NE(r.err.find("Unable to store changes!"), std::string::npos) << r.err;
      // The locked opening left root's file unchanged.
      EXPECT_EQ(readFile(adminFile), adminContent);
    }
  }
}

TEST_F(DicomOptions, SecondaryCaptureDisablesStoreText) {
  TDicomOptions d(file);
  // With the first storage type chosen, the resolution spin box stays disabled.
  control<QCheckBox>(d, "DOCBStoreText")->setChecked(true);
  EXPECT_FALSE(control<QSpinBox>(d, "SEResolution")->isEnabled()) << "no page images, no resolution";
  // Choosing the other storage type disables the store-text box but keeps its checked state, and
  // it enables the resolution.
  control<QRadioButton>(d, "StorageTypeRBItem1")->setChecked(true);
  EXPECT_FALSE(control<QCheckBox>(d, "DOCBStoreText")->isEnabled());
  EXPECT_TRUE(d.checked("DOCBStoreText"));
  EXPECT_TRUE(control<QSpinBox>(d, "SEResolution")->isEnabled());
  control<QRadioButton>(d, "StorageTypeRBItem0")->setChecked(true);
  EXPECT_TRUE(control<QCheckBox>(d, "DOCBStoreText")->isEnabled());
  EXPECT_FALSE(control<QSpinBox>(d, "SEResolution")->isEnabled());
}

// The resolution of page images: 150 dpi unless the file says otherwise
// (a value out of range or no number gives the default), written on "Ok"
// only when changed, and "Cancel" puts back what the file says.
TEST_F(DicomOptions, ResolutionOfPageImagesIsKeptInItsOwnSection) {
  const struct {
    const char* stored;  // nullptr: no such key
    int shown;
  } cases[] = {{nullptr, 150}, {"200", 200}, {"72", 72}, {"20", 150}, {"many", 150}, {"301", 150}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored ? k.stored : "none");
    writeFile(file, k.stored ? std::string("[SecondaryCapture]\r\nResolution=") + k.stored + "\r\n" : "");
    TDicomOptions d(file);
    EXPECT_EQ(d.scResolution(), k.shown);
    auto* resolution = control<QSpinBox>(d, "SEResolution");
    EXPECT_EQ(resolution->value(), k.shown);
    d.show();
    resolution->setValue(240);
    // Cancelling after the change must give back the value read from the file.
    d.reject();
    EXPECT_EQ(d.scResolution(), k.shown) << "Cancel changed nothing";
  }
  // Untouched, the file keeps its own text; changed, it says the new value.
  writeFile(file, "[SecondaryCapture]\r\nResolution=many\r\n");
  {
    TDicomOptions d(file);
    d.show();
    // Distinct descriptions meet the duplicate check, so Ok can save.
    setCell(d, 1, 0, "Worklist");
    setCell(d, 2, 0, "Archive");
    click(d, "DOBSave");
    EXPECT_FALSE(d.isVisible());
  }
  // The resolution was not touched, so its stored text stays as it was, even though it does not
  // parse.
  EXPECT_NE(readFile(file).find("Resolution=many"), std::string::npos);
  {
    TDicomOptions d(file);
    d.show();
    control<QSpinBox>(d, "SEResolution")->setValue(300);
    click(d, "DOBSave");
    EXPECT_FALSE(d.isVisible());
  }
  EXPECT_EQ(TDicomOptions(file).scResolution(), 300);
}

TEST_F(DicomOptions, StationNameTemplateTakesTheHostOrClientName) {
  writeFile(file, "[DicomOptions]\r\nLEStationName_Text=WS-%hostname%-%HOSTNAME%\r\n");
  {
    TDicomOptions d(file);
    // The lower-case placeholder takes the host name. With no client name set, the upper-case one
    // stays as literal text.
    EXPECT_EQ(d.text("LEStationName"), QString::fromStdString("WS-" + platform::hostName() + "-%HOSTNAME%"));
  }
  ScopedEnv remote("CLIENTNAME", "WARD7-PC");
  writeFile(file, "[DicomOptions]\r\nLEStationName_Text=%HOSTNAME%\r\n");
  TDicomOptions d(file);
  // With CLIENTNAME set, the upper-case placeholder becomes the client name.
  EXPECT_EQ(d.text("LEStationName"), "WARD7-PC");
}

TEST_F(DicomOptions, VerifyMarksUnreachableRowsByNumber) {
  // The first row points at a running storescp on a free loopback port. The second row gets
  // another free port where nothing listens.
  const int listening = freeLoopbackPort();
  fs::create_directories(dir / "received");
  auto archive = startStorescp((dir / "received").string(), listening);
  TDicomOptions d(file);
  d.show();
  setCell(d, 1, 0, "ARCHIVE");
  setCell(d, 1, 2, QString::number(listening));
  setCell(d, 1, 3, "ARCHIVE");
  setCell(d, 2, 0, "CLOSED");
  setCell(d, 2, 2, QString::number(freeLoopbackPort()));
  click(d, "BVerifyDestination");
  // Offline destinations are kept as 1-based row numbers, and those rows are drawn in red.
  EXPECT_EQ(d.OffLineDestinations(), (std::set<int> {2}));
  EXPECT_EQ(d.rowTextColor(2, false), QColor(Qt::red));
  EXPECT_NE(d.rowTextColor(1, false), QColor(Qt::red));
  // Said in words too, not by colour alone.
  EXPECT_EQ(control<QTableWidget>(d, "StringGrid1")->accessibleDescription(), "Verify: no answer from CLOSED.");

  click(d, "BAddDestination");
  control<QTableWidget>(d, "StringGrid1")->setCurrentCell(0, 0);
  click(d, "BRemoveDestination");  // the closed one is now row 1; the mark stays on row 2
  EXPECT_EQ(d.destinationAt(1).description, "CLOSED");
  EXPECT_EQ(d.OffLineDestinations(), (std::set<int> {2}));
}

// "TLS..." edits the selected destination's own section. "Ok" writes only
// that section (every other line of the file stays byte for byte), a new
// process reads it back, and "Cancel" forgets what was chosen.
TEST_F(DicomOptions, TlsOfADestinationIsKeptInItsOwnSection) {
  const std::string before =
      "[DicomOptions]\r\nLECallingAET_Text=SITE\r\nStringGrid1_RowCount=3\r\n"
      "Cell_1_0=Archive\r\nCell_1_1=pacs.example\r\nCell_1_2=2762\r\nCell_1_3=PACS\r\nCell_1_4=3\r\n"
      "Cell_2_0=Worklist\r\nCell_2_1=ris.example\r\nCell_2_2=104\r\nCell_2_3=RIS\r\nCell_2_4=0\r\n"
      "[TLS\\Worklist]\r\nEnabled=FALSE\r\nProfile=BCP195\r\n";
  // Fills the TLS dialog when it opens, then closes it with `accept`.
  const auto editTls = [](TDicomOptions& d, int row, bool accept) {
    control<QTableWidget>(d, "StringGrid1")->setCurrentCell(row - 1, 0);
    // The TLS dialog runs modally, so the click below blocks. A zero-delay timer runs the lambda
    // inside the modal dialog's event loop, once it is the active modal widget.
    QTimer::singleShot(0, [accept] {
      auto* tls = qobject_cast<forms::TTlsSettings*>(QApplication::activeModalWidget());
      ASSERT_NE(tls, nullptr);
      // The title names the row's description; only row 1, "Archive", is edited here.
      EXPECT_EQ(tls->windowTitle(), "TLS of Archive");
      EXPECT_FALSE(control<QWidget>(*tls, "TlsDetails")->isEnabled());
      control<QCheckBox>(*tls, "CBTlsEnabled")->setChecked(true);
      EXPECT_TRUE(control<QWidget>(*tls, "TlsDetails")->isEnabled());
      // Index 2 of the profile list is what ends up written as "BCP195-Extended".
      control<QComboBox>(*tls, "CBTlsProfile")->setCurrentIndex(2);
      control<QLineEdit>(*tls, "LETlsCAFile")->setText("/etc/quillharbor/ca.pem");
      control<QCheckBox>(*tls, "CBTlsVerifyHostName")->setChecked(false);
      control<QLineEdit>(*tls, "LETlsCertificateFile")->setText("/home/u/ws.pem");
      control<QLineEdit>(*tls, "LETlsKeyFile")->setText("/home/u/ws.key");
      if (accept) tls->accept();
      else tls->reject();
    });
    control<QPushButton>(d, "BTlsDestination")->click();
  };
  writeFile(file, before);
  {
    TDicomOptions d(file);
    d.show();
    // A first Ok normalizes the file, so the later comparisons see only the TLS section.
    click(d, "DOBSave");  // the dialog's own keys, as any "Ok" writes them
  }
  const std::string saved = readFile(file);
  {
    TDicomOptions d(file);
    d.show();
    editTls(d, 1, true);
    // The TLS choice was accepted, but cancelling the options dialog discards it along with
    // everything else.
    d.reject();  // the options dialog cancelled: nothing of it is kept
  }
  EXPECT_EQ(readFile(file), saved);
  {
    TDicomOptions d(file);
    d.show();
    // Cancelling the TLS dialog keeps the destination's previous setting, here not enabled.
    editTls(d, 1, false);  // the TLS dialog cancelled
    EXPECT_FALSE(d.destinationAt(1).tls.Enabled);
    editTls(d, 1, true);
    EXPECT_TRUE(d.destinationAt(1).tls.Enabled);
    click(d, "DOBSave");
    EXPECT_FALSE(d.isVisible());
  }
  const std::string after = readFile(file);
  const std::string section =
      "[TLS\\Archive]\r\nEnabled=TRUE\r\nProfile=BCP195-Extended\r\nCAFile=/etc/quillharbor/ca.pem\r\n"
      "CAFolder=\r\nVerifyPeer=TRUE\r\nVerifyHostName=FALSE\r\nCertificateFile=/home/u/ws.pem\r\n"
      "KeyFile=/home/u/ws.key\r\nKeyPasswordFile=\r\n";
  ASSERT_NE(after.find(section), std::string::npos) << after;
  std::string rest = after;
  // The two extra characters are the "\r\n" of the blank line written after the section.
  rest.erase(rest.find(section), section.size() + 2);  // with the blank line after it
  EXPECT_EQ(rest, saved);

  const auto r = runProgram(QH_OPTIONS_DUMP, {file});
  ASSERT_EQ(r.status, 0) << r.err;
  // The fields are name, enabled, profile, CA file, CA folder, verify peer, verify host name,
  // certificate, key and key password file.
  EXPECT_NE(r.out.find("TLS=Archive|1|BCP195-Extended|/etc/quillharbor/ca.pem||1|0|/home/u/ws.pem|/home/u/ws.key|\n"),
            std::string::npos)
      << r.out;
  // The Worklist section stored only two keys; the others come back as their defaults, with both
  // verification flags on.
  EXPECT_NE(r.out.find("TLS=Worklist|0|BCP195|||1|1|||\n"), std::string::npos) << r.out;

  // Renamed, the destination keeps its TLS.
  {
    TDicomOptions d(file);
    d.show();
    // The TLS settings follow the row under its new name, both in the dialog and in the file
    // written.
    setCell(d, 1, 0, "Main archive");
    EXPECT_TRUE(d.destinationAt(1).tls.Enabled);
    click(d, "DOBSave");
  }
  const auto renamed = runProgram(QH_OPTIONS_DUMP, {file});
  EXPECT_NE(renamed.out.find("TLS=Main archive|1|BCP195-Extended|"), std::string::npos) << renamed.out;
}

// "Verify" over TLS says whose certificate answered and until when it is
// valid, or why TLS failed, in words.
TEST_F(DicomOptions, VerifyOverTlsShowsTheCertificateOrWhyNot) {
  ASSERT_EQ(std::system(("cd '" + dir.str() +
                         "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout archive.key -out archive.pem -days 30 "
                         "-subj '/CN=archive.example/O=Test Hospital' -addext subjectAltName=IP:127.0.0.1 2>/dev/null")
                            .c_str()),
            0);
  const int port = freeLoopbackPort();
  fs::create_directories(dir / "received");
  // storescp serves TLS with that key and certificate on a free loopback port.
  auto archive = startStorescp((dir / "received").string(), port, "ARCHIVE",
                               {"+tls", (dir / "archive.key").string(), (dir / "archive.pem").string(), "-ic"});
  TDicomOptions d(file);
  d.show();
  setCell(d, 1, 0, "Archive");
  setCell(d, 1, 1, "127.0.0.1");
  setCell(d, 1, 2, QString::number(port));
  setCell(d, 1, 3, "ARCHIVE");
  // The lambda fills the TLS dialog, runs its Verify, copies the result label and accepts. "said"
  // is captured by reference and is set before click() returns, because the modal dialog runs
  // until accept.
  const auto verifyWith = [&](const QString& caFile) {
    QString said;
    QTimer::singleShot(0, [&] {
      auto* tls = qobject_cast<forms::TTlsSettings*>(QApplication::activeModalWidget());
      ASSERT_NE(tls, nullptr);
      control<QCheckBox>(*tls, "CBTlsEnabled")->setChecked(true);
      control<QLineEdit>(*tls, "LETlsCAFile")->setText(caFile);
      control<QPushButton>(*tls, "BTlsVerify")->click();
      said = control<QLabel>(*tls, "LTlsVerifyResult")->text();
      tls->accept();
    });
    control<QTableWidget>(d, "StringGrid1")->setCurrentCell(0, 0);
    control<QPushButton>(d, "BTlsDestination")->click();
    return said;
  };
  const QString trusted = verifyWith((dir / "archive.pem").string().c_str());
  EXPECT_TRUE(trusted.contains("answers over TLS")) << trusted.toStdString();
  EXPECT_TRUE(trusted.contains("CN=archive.example")) << trusted.toStdString();
  // Validity is counted in UTC, so the expected end date is today's UTC date plus 30 days.
  EXPECT_TRUE(trusted.contains("valid until " + QDateTime::currentDateTimeUtc().date().addDays(30).toString("yyyy-MM-dd")))
      << trusted.toStdString();
  // The main "Verify" says the same for the TLS row.
  click(d, "BVerifyDestination");
  // The main Verify states the TLS outcome in the table's accessible description, keyed by the
  // row's description.
  EXPECT_TRUE(control<QTableWidget>(d, "StringGrid1")->accessibleDescription().contains("Archive: answers over TLS"));

  // An empty CA file leaves only the system's trust store, which does not hold the self-signed
  // certificate.
  const QString untrusted = verifyWith("");  // the system's store does not know this certificate
  EXPECT_TRUE(untrusted.contains("TLS with ARCHIVE at 127.0.0.1:" + QString::number(port) +
                                 " failed: its certificate is not signed by a trusted certificate authority"))
      << untrusted.toStdString();
}

// The language: the stored choice (0 English, 1 Japanese, 2 Deutsch), else
// the first locale variable that is set, where a translation exists.
TEST(Language, StoredChoiceElseTheLocale) {
  using forms::Language;
  // An empty string counts as unset. The first variable that is set decides: a locale without a
  // translation, such as "C" or French, gives English and does not fall through to the next
  // variable. A stored choice outside 0 to 2 is ignored, and the region part of a locale plays no
  // role.
  const struct {
    std::optional<std::string> stored;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  } cases[] = {
      {std::nullopt, "", "", "ja_JP.UTF-8", Language::Japanese},
      {std::nullopt, "", "", "fr_FR.UTF-8", Language::English},
      {std::nullopt, "", "", "", Language::English},
      {std::nullopt, "", "de_DE.UTF-8", "ja_JP.UTF-8", Language::German},
      {std::nullopt, "C.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", Language::English},
      {std::string("0"), "", "", "ja_JP.UTF-8", Language::English},
      {std::string("1"), "", "", "de_DE.UTF-8", Language::Japanese},
      {std::string("2"), "", "", "ja_JP.UTF-8", Language::German},
      {std::string("7"), "", "", "de_AT.UTF-8", Language::German},  // no such choice: the locale
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("none") + " " + c.lcAll + "/" + c.lcMessages + "/" + c.lang);
    EXPECT_EQ(forms::ChooseLanguage(c.stored, c.lcAll, c.lcMessages, c.lang), c.expected);
  }
}

// The texts made outside the windows (the search's failures, the waiting
// and not-stored lines, the matching questions) in the chosen language:
// whole sentences for the worklist and the archive, dates in the language's
// order with four-digit years, a Japanese name with its ideographic group first.
TEST(Language, TextsBeyondTheFormsSpeakTheChosenLanguage) {
  // Builds a time from local date and time parts, as the texts show local times.
  const auto at = [](int y, int mo, int d, int h, int mi) {
    return static_cast<std::time_t>(QDateTime(QDate(y, mo, d), QTime(h, mi)).toSecsSinceEpoch());
  };
  const std::time_t now = at(2026, 12, 13, 8, 0);
  // A waiting time in the same year as "now" is shown without its year.
  const std::vector<support::WaitingDocuments> oneDestination{{"PACS at pacs:104", 2, at(2026, 12, 12, 14, 2)}};
  // A time in the year before "now" is shown with its four-digit year, and an empty destination
  // reads as an unknown destination.
  const std::vector<support::WaitingDocuments> lastYear{{"", 1, at(2025, 12, 31, 23, 59)}};
  matching::Findings twoIds;
  // Two different patient IDs, both marked conflicting, make the store question name two patients.
  twoIds.found = {{matching::Field::PatientId, "P1", 1, 0}, {matching::Field::PatientId, "P2", 2, 0}};
  twoIds.conflicting = {matching::Field::PatientId};
  // The name has three groups; the Japanese text puts the ideographic group first, and the German
  // text keeps the order given.
  const QString japaneseName = QString::fromUtf8("Yamada^Tarou=山田^太郎=やまだ^たろう");
  const struct {
    const char* code;
    const char* worklistRefused;
    const char* archiveRefused;
    const char* waiting;
    const char* waitingSinceLastYear;
    const char* notStored;
    const char* question;
  } cases[] = {
      {"de", "Die Arbeitsliste unter h:104 hat die Verbindung abgelehnt: Auf diesem Port läuft kein Dienst.",
       "Das Archiv unter h:104 hat die Verbindung abgelehnt: Auf diesem Port läuft kein Dienst.",
       "2 Dokumente warten seit 12. Dez. 14:02 auf PACS at pacs:104",
       "1 Dokument wartet seit 31. Dez. 2025 23:59 auf ein unbekanntes Ziel",
       "2 Dokumente konnten nicht gespeichert werden",
       "Dieses Dokument nennt 2 Patienten (P1, P2). Alle 3 Seiten unter Yamada^Tarou=山田^太郎=やまだ^たろう "
       "speichern?"},
      {"ja", "h:104のワークリストが接続を拒否しました: このポートで待ち受けているサービスがありません。",
       "h:104のアーカイブが接続を拒否しました: このポートで待ち受けているサービスがありません。",
       "文書2件が12月12日 14:02からPACS at pacs:104への送信を待っています",
       "文書1件が2025年12月31日 23:59から不明な送信先への送信を待っています", "文書2件を保存できませんでした",
       "この文書には2人の患者 (P1, P2) "
       "が記載されています。全3ページを山田^太郎=Yamada^Tarou=やまだ^たろうで保存しますか？"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    QTranslator translator;
    // Loads the compiled translation from the application's resources; both the translator and the
    // default locale are reset at the end of each case.
    ASSERT_TRUE(translator.load(QString(":/i18n/quillharbor_") + c.code + ".qm"));
    QCoreApplication::installTranslator(&translator);
    QLocale::setDefault(QLocale(c.code));
    SetDisplayLanguage(QLocale(c.code).language());
    // The refusal text is turned into a sentence saying that no service listens on that port.
    const std::string refused = "TCP Initialization Error: Connection refused";
    EXPECT_EQ(AssociationFailureText(true, "h", 104, "QH", "WL", 10, refused).toStdString(), c.worklistRefused);
    EXPECT_EQ(AssociationFailureText(false, "h", 104, "QH", "WL", 10, refused).toStdString(), c.archiveRefused);
    EXPECT_EQ(support::WaitingDocumentsLine(oneDestination, now), c.waiting);
    EXPECT_EQ(support::WaitingDocumentsLine(lastYear, now), c.waitingSinceLastYear);
    EXPECT_EQ(support::NotStoredLine(2), c.notStored);
    EXPECT_EQ(matching::storeQuestion(twoIds, 3, japaneseName).toStdString(), c.question);
    QCoreApplication::removeTranslator(&translator);
    QLocale::setDefault(QLocale::c());
    // English and the C locale are put back, so later cases and tests start from the same state.
    SetDisplayLanguage(QLocale::English);
  }
}

// "Deutsch" is the third choice; it is kept in the settings file and read
// back as the next start reads it, and the dialog says when it shows.
TEST_F(DicomOptions, LanguageChoiceIsKeptForTheNextStart) {
  {
    // Nothing chosen: the list shows the locale's language, and "Ok" keeps it.
    ScopedEnv lcAll("LC_ALL", std::nullopt);
    ScopedEnv lcMessages("LC_MESSAGES", std::nullopt);
    ScopedEnv lang("LANG", "ja_JP.UTF-8");
    TDicomOptions d(file);
    // Nothing is stored and only LANG is set, to Japanese, so the list shows index 1.
    EXPECT_EQ(control<QComboBox>(d, "DOCBLanguage")->currentIndex(), 1);
  }
  {
    TDicomOptions d(file);
    d.show();
    auto* languages = control<QComboBox>(d, "DOCBLanguage");
    ASSERT_EQ(languages->count(), 3);
    EXPECT_EQ(languages->itemText(2), "Deutsch");
    // The note that the language changes at the next start is shown along with the dialog.
    EXPECT_TRUE(control<QLabel>(d, "LLanguageNextStart")->isVisibleTo(&d));
    languages->setCurrentIndex(2);
    click(d, "DOBSave");
  }
  // The stored index is read the way a new start reads it, straight from the parsed file.
  const auto stored = settings::IniFile::parse(readFile(file)).value("DicomOptions", "DOCBLanguage_ItemIndex");
  // LANG says Japanese, but the stored choice wins, so the result is German.
  EXPECT_EQ(forms::ChooseLanguage(stored, "", "", "ja_JP.UTF-8"), forms::Language::German);
}

TEST_F(DicomOptions, ValuesSavedAreReadBackByANewProcess) {
  {
    TDicomOptions d(file);
    d.show();
    control<QLineEdit>(d, "LECallingAET")->setText("WARD7");
    control<QLineEdit>(d, "LETimeout")->setText("12");
    control<QLineEdit>(d, "LEStationName")->setText(QString::fromUtf8("Station \xC3\xA9"));
    control<QLineEdit>(d, "LEInstitutionName")->setText("General Hospital");
    control<QCheckBox>(d, "DOCBAllCaps")->setChecked(true);
    control<QCheckBox>(d, "DOCBRequireStudyID")->setChecked(false);
    control<QRadioButton>(d, "StorageTypeRBItem1")->setChecked(true);
    control<QLineEdit>(d, "EDefStudyDescription")->setText("Letter");
    // Button1 adds the text in EDefStudyDescription to the study description list; the dump lists
    // the two as Chest|Letter, not in the order added.
    click(d, "Button1");
    control<QLineEdit>(d, "EDefStudyDescription")->setText("Chest");
    click(d, "Button1");
    setCell(d, 1, 0, "Worklist");
    setCell(d, 1, 1, "mwl.example");
    setCell(d, 2, 0, "Archive");
    setCell(d, 2, 3, "ARCH");
    click(d, "DOBSave");
    EXPECT_FALSE(d.isVisible());
  }
  const auto r = runProgram(QH_OPTIONS_DUMP, {file});
  ASSERT_EQ(r.status, 0) << r.err;
  // The storage host, port and AE title match the second row, the storage destination. Its AE
  // title, ARCH, was set, and its host and port kept their defaults.
  const std::string expected =
      "LECallingAET=WARD7\nLETimeout=12\nLEPollInterval=60\nLEStationName=Station \xC3\xA9\n"
      "LEInstitutionName=General Hospital\nLEStorageHost=127.0.0.1\nLEStoragePort=1121\nLEStorageAET=ARCH\n"
      "DOCBAddNewPatients=0\nDOCBAllCaps=1\nDOCBAppenStar=0\nDOCBDisableRasterEMF=1\nDOCBSaveQueries=0\n"
      "DOCBStoreText=0\nDOCBPatientIDForStudyID=0\nDOCBCombineFiles=0\nDOCBRequireSeriesDescription=0\n"
      "DOCBRequireStudyDescription=0\nDOCBRequireStudyID=0\nStorageType=1\nStudyDescriptions=Chest|Letter\n"
      "SeriesDescriptions=\nDestination=Worklist|mwl.example|1121|PACS|Query - MWL\n"
      "Destination=Archive|127.0.0.1|1121|ARCH|Storage\n";
  EXPECT_EQ(r.out, expected);
}

// The "Matching" page: rules are edited, tried on the print file, refused
// with their reason when they cannot work, and written to their own section
// only, which a new process reads back.
TEST_F(DicomOptions, MatchingRulesAreCheckedTriedAndKeptApartFromTheOtherKeys) {
  {
    TDicomOptions d(file);
    d.show();
    setCell(d, 1, 0, "Worklist");
    setCell(d, 2, 0, "Archive");
    click(d, "DOBSave");  // the first save writes every other key
    ASSERT_FALSE(d.isVisible());
  }
  const std::string before = readFile(file);
  // After the first save the file holds no matching section, since the page's rules were never
  // changed.
  ASSERT_EQ(before.find("[Matching"), std::string::npos) << "an untouched page writes nothing";
  const std::string pdf = (dir / "letter.pdf").string();
  // A one-page PDF with a text layer, holding a patient ID and an accession number for the default
  // rules to find.
  writeTextPdf(pdf, {{"Referral\nPatient ID: 4711-B\nAccession No. X99"}});

  TDicomOptions d(file);
  d.setDocumentFile(QString::fromStdString(pdf));
  d.show();
  auto* rules = control<QTableWidget>(d, "SGMatchingRules");
  const int defaults = rules->rowCount();
  // The page starts with one row for each default rule.
  ASSERT_EQ(defaults, static_cast<int>(matching::defaultRules().size()));
  click(d, "BAddRule");
  ASSERT_EQ(rules->rowCount(), defaults + 1);
  // The field of a rule is chosen in a combo box placed in column 0, and its entries carry the
  // field's key as their data.
  auto* field = qobject_cast<QComboBox*>(rules->cellWidget(defaults, 0));
  ASSERT_NE(field, nullptr);
  field->setCurrentIndex(field->findData("PatientName"));
  // The expression has an unbalanced parenthesis, so it cannot compile.
  rules->item(defaults, 1)->setText("(?i)dear (Dr\\.");  // broken
  // Trying runs every rule against the document given by setDocumentFile; the results name each
  // rule by its 1-based number and its field.
  click(d, "BTryRules");
  const QString tried = control<QPlainTextEdit>(d, "MRuleResults")->toPlainText();
  EXPECT_TRUE(tried.contains("Rule 1 (Patient ID): Patient ID 4711-B found on page 1")) << tried.toStdString();
  EXPECT_TRUE(tried.contains("Rule 2 (Accession number): Accession number X99 found on page 1")) << tried.toStdString();
  EXPECT_TRUE(tried.contains("does not compile")) << tried.toStdString();

  notifier->clear();
  click(d, "DOBSave");
  EXPECT_TRUE(d.isVisible()) << "a broken rule is not saved";
  ASSERT_EQ(errors().size(), 1u);
  // Rules are numbered from 1, so the new rule is number defaults + 1. rfind with position 0
  // returning 0 means the message begins with that text.
  EXPECT_EQ(errors()[0].rfind("Matching rule " + std::to_string(defaults + 1) + ": the expression does not compile", 0),
            0u)
      << errors()[0];
  // A refused rule stops the whole save, so the file stays unchanged.
  EXPECT_EQ(readFile(file), before);

  // Mended and moved to the top.
  rules->item(defaults, 1)->setText("(?i)patient:\\s*([A-Z]+, [A-Z]+)");
  // The mended rule is selected, and each Up moves it one row, so after "defaults" clicks it is
  // first.
  rules->setCurrentCell(defaults, 1);
  for (int i = 0; i < defaults; ++i) click(d, "BRuleUp");
  click(d, "DOBSave");
  EXPECT_FALSE(d.isVisible());

  const std::string after = readFile(file);
  const auto section = after.find("[Matching\\Rules]");
  ASSERT_NE(section, std::string::npos) << after;
  // The matching section comes after everything written before, which is unchanged.
  EXPECT_EQ(after.substr(0, section), before) << "every other key stays as it was";
  const auto r = runProgram(QH_OPTIONS_DUMP, {"--rules", file});
  ASSERT_EQ(r.status, 0) << r.err;
  // The dump lists rules in table order: the moved rule first, then the defaults in their own
  // order.
  std::string expected = "Rule=PatientName:(?i)patient:\\s*([A-Z]+, [A-Z]+)\n";
  for (const auto& rule : matching::defaultRules()) {
    expected += "Rule=" + (matching::keyOf(rule.field) + ":" + rule.expression).toStdString() + "\n";
  }
  EXPECT_EQ(r.out, expected);
}

}  // namespace
}  // namespace qh::test
