// The debug mode of the selection window (Ctrl-click on the logo), its page
// images and "btn1", the debug archive written after "Continue", and the
// test values of the "Add Patient" logo; driven through the controls by
// object name, the document stored by DCMTK's storescp.

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "SelectPatientWindowFixture.h"
#include "common/DicomPeers.h"
#include "common/PdfFixtures.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "forms/CheckDatePicker.h"
#include "query/OrvanePatientSelectorListView.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using forms::TSelectPatient;

// Sends a left press and release straight to the widget with the given modifiers. sendEvent
// delivers them synchronously, so the widget's handlers have run when this returns. The release
// holds NoButton because no button is down after it.
void click(QWidget* widget, Qt::KeyboardModifiers modifiers) {
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      modifiers);
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
}

// The names in a ZIP archive, and the bytes of one of them.
std::set<std::string> zipNames(const fs::path& file, std::string* config = nullptr) {
  std::set<std::string> names;
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  // An archive that cannot be opened gives an empty set, so the size check fails rather than the
  // test crashing.
  if (archive == nullptr) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    const std::string name = zip_get_name(archive, i, 0);
    names.insert(name);
    if (config != nullptr && name == "Config/Quillharbor.ini") {
      zip_stat_t st;
      // st.size is the entry's uncompressed size; the string is sized to it before zip_fread
      // writes into its buffer.
      zip_stat_index(archive, i, 0, &st);
      config->resize(st.size);
      zip_file_t* entry = zip_fopen_index(archive, i, 0);
      zip_fread(entry, config->data(), st.size);
      zip_fclose(entry);
    }
  }
  zip_close(archive);
  return names;
}

// Adds to the window fixture a three-page print file and a site file whose DataFolder points at
// dir/images, where the debug mode looks for page images.
class SelectPatientDebug : public SelectPatientWindow {
 protected:
  void SetUp() override {
    SelectPatientWindow::SetUp();
    // Three empty entries give a document of three pages, which the btn1 paging below runs to the
    // end of.
    writePdf(pdf.string(), {{}, {}, {}});
    writeFile(dir / "site.conf", "DataFolder=" + (dir / "images").string() + "\n");
  }

  void writeOptions(int archivePort) {
    writeFile(settingsFile,
              "[DicomOptions]\r\nStringGrid1_RowCount=2\r\n"
              "Cell_1_0=Archive\r\nCell_1_1=127.0.0.1\r\nCell_1_2=" + std::to_string(archivePort) +
                  "\r\nCell_1_3=ARCHIVE\r\nCell_1_4=3\r\n"
                  "LECallingAET_Text=PRINTER7\r\nLETimeout_Text=2\r\nStorageTypeRB_ItemIndex=0\r\n"
                  "DOCBAddNewPatients_Checked=TRUE\r\nDOCBRequireStudyID_Checked=FALSE\r\n"
                  "DOCBRequireStudyDescription_Checked=FALSE\r\nDOCBRequireSeriesDescription_Checked=FALSE\r\n");
  }

  // Built with the fixture after the base's members, so dir is already set, and the variable names
  // site.conf before SetUp writes it and before any window opens.
  ScopedEnv site {"QUILLHARBOR_SITE_CONF", (dir / "site.conf").string()};
};

TEST_F(SelectPatientDebug, CtrlClickOnTheLogoShowsThePageImagesAndBtn1Pages) {
  writeOptions(freeLoopbackPort());
  fs::create_directories(dir / "images");
  // Frame 00000 is a real picture saved as PNG under the .emf name, so there is one image the
  // window can decode.
  QImage red(40, 60, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString((dir / "images/00000.emf").string()), "PNG"));
  // Frame 00001 exists but holds text, to show how an unreadable frame is listed and displayed.
  writeFile(dir / "images/00001.emf", "no picture Qt can read");
  ASSERT_TRUE(red.save(QString::fromStdString((dir / "images/00003.emf").string()), "PNG"));  // after the gap

  auto form = openWindow();
  QCoreApplication::processEvents();
  const QString title = form->windowTitle();
  auto* tabs = c<QTabWidget>(*form, "PageControl1");
  auto* preview = c<QWidget>(*form, "TabSheet3");
  auto* logo = c<QLabel>(*form, "Image1");

  click(logo, Qt::NoModifier);
  EXPECT_FALSE(form->DebugMode) << "a plain click does nothing";
  EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(preview)));

  click(logo, Qt::ControlModifier);
  EXPECT_TRUE(form->DebugMode);
  EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(preview)));
  EXPECT_EQ(form->windowTitle(), title + "    -- debug mode enabled");
  auto* strip = c<QListWidget>(*form, "ImageEnMView1");
  // Numbering is scanned from 00000 and stops at 00002, the first absent file. The readable 00003
  // is therefore left out, while the unreadable 00001 is kept.
  ASSERT_EQ(strip->count(), 2) << "the images up to the first missing number";
  EXPECT_EQ(form->PageImageFiles().value(1).toStdString(), (dir / "images/00001.emf").string());
  auto* image = c<QLabel>(*form, "ImageEnView1Image");
  EXPECT_FALSE(image->pixmap().isNull()) << "the first image is shown";
  // Selecting the unreadable frame clears the picture and puts a message in the label instead.
  strip->setCurrentRow(1);
  EXPECT_TRUE(image->pixmap().isNull());
  EXPECT_TRUE(image->text().contains("cannot be shown")) << image->text().toStdString();

  // "btn1" goes back to the document and pages through it, stopping at its end.
  auto* view = c<QPdfView>(*form, "ImageEnView1");
  // The first click brings back the document and moves from page 0 to page 1. With three pages the
  // last index is 2, so the third click stays there.
  for (const int expected : {1, 2, 2}) {
    c<QPushButton>(*form, "btn1")->click();
    EXPECT_EQ(view->pageNavigator()->currentPage(), expected);
  }
  EXPECT_FALSE(image->isVisibleTo(form.get()));

  // A second Ctrl-click finds the images again and marks the title once.
  click(logo, Qt::ControlModifier);
  // Two again, not four: the second scan rebuilds the list rather than adding to it.
  EXPECT_EQ(strip->count(), 2);
  EXPECT_EQ(form->windowTitle(), title + "    -- debug mode enabled");
  c<QPushButton>(*form, "Button5")->click();
}

// Only a Ctrl-click, as for the debug mode: a plain click on the logo never
// replaces a typed patient.
TEST_F(SelectPatientDebug, AddPatientLogoTypesTheTestValuesOnCtrlClickOnly) {
  writeOptions(freeLoopbackPort());
  auto form = openWindow();
  QCoreApplication::processEvents();
  c<QLineEdit>(*form, "AEPatientName")->setText("DOE^JANE");
  click(c<QLabel>(*form, "Image2"), Qt::NoModifier);
  EXPECT_EQ(c<QLineEdit>(*form, "AEPatientName")->text(), "DOE^JANE");
  // Ctrl-click replaces the typed name and fills patient ID and study ID with fixed test values.
  click(c<QLabel>(*form, "Image2"), Qt::ControlModifier);
  EXPECT_EQ(c<QLineEdit>(*form, "AEPatientName")->text(), "DCM_TEST");
  EXPECT_EQ(c<QLineEdit>(*form, "AEPatientId")->text(), "DTM");
  EXPECT_EQ(c<QLineEdit>(*form, "ALEStudyId")->text(), "DTM");
  EXPECT_TRUE(c<QPushButton>(*form, "Button7")->isEnabled());
  c<QPushButton>(*form, "Button5")->click();
}

TEST_F(SelectPatientDebug, ContinueInDebugModeWritesAPrivateArchiveOfAtMostAHundredFiles) {
  // A patient to select: one item of DCMTK's worklist server.
  fs::create_directories(dir / "wl/WORKLIST");
  // A text dump of one worklist item for Doe^John. dump2dcm turns it into the binary file that
  // wlmscpfs serves from the folder named after its AE title.
  writeFile(dir / "item.dump",
            "(0008,0050) SH [ACC9]\n(0010,0010) PN [Doe^John]\n(0010,0020) LO [PID9]\n"
            "(0020,000d) UI [1.2.826.0.1.3680043.2.1125.9.79]\n"
            "(0040,0100) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
            "(0008,0060) CS [OT]\n(0040,0001) AE [STATION9]\n(0040,0002) DA [20261224]\n"
            "(fffe,e00d) na\n(fffe,e0dd) na\n");
  // The conversion must succeed before the server starts, or the query finds nothing.
  ASSERT_EQ(runProgram("/usr/bin/dump2dcm", {"-q", (dir / "item.dump").string(), (dir / "wl/WORKLIST/item.wl").string()})
                .status,
            0);
  const int queryPort = freeLoopbackPort();
  auto worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", queryPort);
  const fs::path received = dir / "received";
  fs::create_directories(received);
  const int archivePort = freeLoopbackPort();
  auto archive = startStorescp(received.string(), archivePort);
  // Row 1 is the worklist source and row 2 the archive; the config check at the end looks for row
  // 2's AE title.
  writeFile(settingsFile,
            "[DicomOptions]\r\nStringGrid1_RowCount=3\r\n"
            "Cell_1_0=Source\r\nCell_1_1=127.0.0.1\r\nCell_1_2=" + std::to_string(queryPort) +
                "\r\nCell_1_3=WORKLIST\r\nCell_1_4=0\r\n"
                "Cell_2_0=Archive\r\nCell_2_1=127.0.0.1\r\nCell_2_2=" + std::to_string(archivePort) +
                "\r\nCell_2_3=ARCHIVE\r\nCell_2_4=3\r\n"
                "LECallingAET_Text=PRINTER7\r\nLETimeout_Text=2\r\nStorageTypeRB_ItemIndex=0\r\n"
                "DOCBRequireStudyID_Checked=FALSE\r\nDOCBRequireStudyDescription_Checked=FALSE\r\n"
                "DOCBRequireSeriesDescription_Checked=FALSE\r\n");
  // More files than the archive takes; the first folders are collected first.
  const fs::path spool = dir / "local/Quillharbor/Spool";
  fs::create_directories(spool);
  // The suffixes all have four digits, so name order and number order agree and note-1000 is first
  // either way. Together with the settings entry, the 120 files exceed the 100 entries kept.
  for (int i = 0; i < 120; ++i) writeFile(spool / ("note-" + std::to_string(1000 + i) + ".txt"), "x");
  // A file outside Spool, to show what is left out once the list is full.
  writeFile(dir / "local/Quillharbor/old.hdr", "header");

  const struct {
    const char* name;
    bool cancelled;
  } cases[] = {{"saved", false}, {"cancelled", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path target = dir / (std::string(k.name) + ".zip");
    auto form = openWindow();
    QCoreApplication::processEvents();
    // Debug mode is switched on before Continue, so that the archive is offered.
    click(c<QLabel>(*form, "Image1"), Qt::ControlModifier);
    int asked = 0;
    // Replaces the save dialog. It counts its calls and returns an empty name in the cancelled
    // case and the target path otherwise.
    form->DebugArchiveChooser = [&](QWidget*) {
      ++asked;
      return k.cancelled ? QString() : QString::fromStdString(target.string());
    };
    // D* matches Doe^John; with the procedure date unchecked, no date narrows the query.
    c<QLineEdit>(*form, "SEPName")->setText("D*");
    c<forms::TCheckDatePicker>(*form, "SDTPickProcDate")->setChecked(false);
    ASSERT_TRUE(searchAndWait(*form));
    ASSERT_EQ(form->ListTree().size(), 1u) << form->listView().searchError().toStdString();
    form->listView().selectRow(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c<QPushButton>(*form, "Save")->isEnabled()) << "nothing else is required: the patient is enough";
    // Cleared so that only messages raised by Continue are counted below.
    notifier->clear();
    c<QPushButton>(*form, "Save")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;
    EXPECT_EQ(asked, 1) << "asked once, after the document was stored";
    if (k.cancelled) {
      // Cancelling writes no archive and raises no message; the window has still closed.
      EXPECT_FALSE(fs::exists(target));
      continue;
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // Only the owner's read and write bits may be set; the 0777 mask keeps group and other bits in
    // the comparison.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds patient data";
    std::string config;
    const auto names = zipNames(target, &config);
    // Exactly 100 entries: the settings entry plus 99 of the 120 spool files.
    EXPECT_EQ(names.size(), 100u);
    EXPECT_TRUE(names.count("Config/Quillharbor.ini")) << "the settings come first";
    EXPECT_NE(config.find("Cell_2_3=ARCHIVE"), std::string::npos) << config;
    EXPECT_TRUE(names.count("Spool/note-1000.txt"));
    EXPECT_FALSE(names.count("old.hdr")) << "the list was full before the headers";
  }
}

}  // namespace
}  // namespace qh::test
