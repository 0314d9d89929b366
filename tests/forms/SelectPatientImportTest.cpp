// "Continue" on the "Add Patient" page, "Import File" and the About box,
// driven through the controls by object name: the header is read back from
// disk, the imported document is what DCMTK's storescp receives.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/DicomPeers.h"
#include "common/PdfFixtures.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "forms/AboutDialog.h"
#include "forms/CheckDatePicker.h"
#include "forms/DicomOptionsForm.h"
#include "SelectPatientWindowFixture.h"
#include "forms/SelectPatientForm.h"
#include "platform/Notifier.h"
#include "query/OrvanePatientSelectorListView.h"
#include "support/AppFolders.h"
#include "support/Elements.h"
#include "support/ExitCode.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using forms::TCheckDatePicker;
using forms::TSelectPatient;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists the regular files directly in the folder, not recursively and of any kind. The error_code
// overloads make a missing folder give an empty list instead of an exception.
std::vector<fs::path> dicomFilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  return files;
}

// Adds a three-page print file and the received folder that storescp writes into.
class SelectPatientImport : public SelectPatientWindow {
 protected:
  void SetUp() override {
    SelectPatientWindow::SetUp();
    writePdf(pdf.string(), {{}, {}, {}});
    fs::create_directories(received);
  }

  // One query source and one storage destination: the storage combo stays
  // hidden and its row is the destination of both pages.
  void writeOptions(int queryPort, int archivePort, int storageType = 0) {
    // Row 1 is a worklist source and row 2 the archive. storageType becomes
    // StorageTypeRB_ItemIndex, and the import switch is on, so "Import File" shows.
    writeFile(settingsFile,
              "[DicomOptions]\r\nStringGrid1_RowCount=3\r\n"
              "Cell_1_0=Source\r\nCell_1_1=127.0.0.1\r\nCell_1_2=" + std::to_string(queryPort) +
                  "\r\nCell_1_3=WORKLIST\r\nCell_1_4=0\r\n"
                  "Cell_2_0=Archive\r\nCell_2_1=127.0.0.1\r\nCell_2_2=" + std::to_string(archivePort) +
                  "\r\nCell_2_3=ARCHIVE\r\nCell_2_4=3\r\n"
                  "LECallingAET_Text=PRINTER7\r\nLETimeout_Text=2\r\nStorageTypeRB_ItemIndex=" +
                  std::to_string(storageType) + "\r\n"
                  "DOCBAddNewPatients_Checked=TRUE\r\nDOCBImportSourceDoc_Checked=TRUE\r\n"
                  "DOCBRequireStudyID_Checked=FALSE\r\nDOCBRequireStudyDescription_Checked=FALSE\r\n"
                  "DOCBRequireSeriesDescription_Checked=FALSE\r\n");
  }

  // Lets queued events run so the window's start-up work is done before the test touches its
  // controls.
  std::unique_ptr<TSelectPatient> showForm() {
    auto form = openWindow();
    QCoreApplication::processEvents();
    return form;
  }

  fs::path received = dir / "received";
};

TEST_F(SelectPatientImport, AddPatientContinueStoresTheTypedPatientAndWritesTheHeader) {
  const int archivePort = freeLoopbackPort();
  // One storage server serves both cases; its folder is emptied at the start of each case.
  auto archive = startStorescp(received.string(), archivePort);
  const struct {
    const char* name;
    const char* patient;
    const char* id;
    int sex;             // index of "ACBSex"
    bool birthChecked;
    const char* series;  // typed series number
    int storageType;     // 0 Encapsulated PDF, 1 Secondary Capture
    const char* sexExpected;
    const char* birthExpected;
    std::vector<std::string> progress;
  } cases[] = {
      {"every field, Encapsulated PDF", "Doe^Jane", "PID-1", 1, true, "4", 0, "F", "19700131",
       {"Storing the document to ARCHIVE at 127.0.0.1:" + std::to_string(archivePort)}},
      {"unknown sex, no birth date, Secondary Capture", "Roe^Richard", "PID-2", 3, false, "1", 1, "", "",
       {"Preparing page 1 of 3", "Preparing page 2 of 3", "Preparing page 3 of 3",
        "Storing page 1 of 3 to ARCHIVE at 127.0.0.1:" + std::to_string(archivePort),
        "Storing page 2 of 3 to ARCHIVE at 127.0.0.1:" + std::to_string(archivePort),
        "Storing page 3 of 3 to ARCHIVE at 127.0.0.1:" + std::to_string(archivePort)}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Empties the folder, so the count below holds for this case only.
    for (const auto& f : dicomFilesIn(received)) fs::remove(f);
    // No server listens on the query port; a typed patient needs no query.
    writeOptions(freeLoopbackPort(), archivePort, k.storageType);
    const fs::path header = pdf.string() + ".hdr";
    // Removed so that the later exists check proves this case wrote the header.
    fs::remove(header);
    notifier->clear();
    auto form = showForm();
    std::vector<std::string> progress;
    QObject::connect(form.get(), &TSelectPatient::storeProgress,
                     [&](const QString& text) { progress.push_back(text.toStdString()); });
    c<QLineEdit>(*form, "AEPatientName")->setText(k.patient);
    c<QLineEdit>(*form, "AEPatientId")->setText(k.id);
    c<QComboBox>(*form, "ACBSex")->setCurrentIndex(k.sex);
    auto* birth = c<TCheckDatePicker>(*form, "ADTPickBirthDate");
    // The date is always set; only the checkbox decides whether it is written, as 19700131, or
    // left empty.
    birth->setDate(QDate(1970, 1, 31));
    birth->setChecked(k.birthChecked);
    c<QLineEdit>(*form, "ALEStudyId")->setText("ST9");
    c<QLineEdit>(*form, "ALESeriesNumber")->setText(k.series);
    c<QLineEdit>(*form, "ALERefPhysician")->setText("REF^TYPED");
    auto* button = c<QPushButton>(*form, "Button7");
    ASSERT_TRUE(button->isEnabled());
    button->click();
    QCoreApplication::processEvents();

    EXPECT_FALSE(form->isVisible());
    // Continue sets the program's exit code to 1.
    EXPECT_EQ(support::ExitCode(), 1);
    for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;
    // Encapsulated PDF stores the document in one step with one message. Secondary Capture first
    // prepares each of the three pages, then stores each, six messages in all.
    EXPECT_EQ(progress, k.progress);

    // The document reached the archive under the typed patient.
    const auto files = dicomFilesIn(received);
    // Encapsulated PDF gives one object for the whole document; Secondary Capture gives one object
    // per page, three here.
    ASSERT_EQ(files.size(), k.storageType == 0 ? 1u : 3u);
    std::set<std::string> series;
    for (const auto& file : files) {
      std::unique_ptr<toolkit::TDcmDataSet> ds;
      ASSERT_TRUE(toolkit::LoadFile(file.string(), ds).Good());
      const auto e = [&](std::uint16_t g, std::uint16_t el) { return support::GetStringElement(*ds, g, el); };
      EXPECT_EQ(e(0x0010, 0x0010), k.patient);
      EXPECT_EQ(e(0x0010, 0x0020), k.id);
      EXPECT_EQ(e(0x0010, 0x0040), k.sexExpected);
      EXPECT_EQ(e(0x0010, 0x0030), k.birthExpected);
      EXPECT_EQ(e(0x0020, 0x0010), "ST9");
      EXPECT_EQ(e(0x0020, 0x0011), k.series);
      // Typed, with a worklist as query source: the typed physician, and no order.
      EXPECT_EQ(e(0x0008, 0x0090), "REF^TYPED");
      // (0040,0275) is the Request Attributes Sequence; it is absent for a typed patient.
      EXPECT_FALSE(ds->Contains({0x0040, 0x0275}));
      // The SOP class follows the storage type: Encapsulated PDF Storage for 0, Secondary Capture
      // Image Storage for 1.
      EXPECT_EQ(e(0x0008, 0x0016), k.storageType == 0 ? "1.2.840.10008.5.1.4.1.1.104.1" : "1.2.840.10008.5.1.4.1.1.7");
      // Collects the series UID of every object; one distinct value means every page shares a
      // series.
      series.insert(e(0x0020, 0x000E));
    }
    EXPECT_EQ(series.size(), 1u) << "one series for the whole document";

    // The header beside the print file, as before.
    ASSERT_TRUE(fs::exists(header));
    // It names a patient: the owner's alone.
    EXPECT_EQ(fs::status(header).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::unique_ptr<toolkit::TDcmDataSet> ds;
    // The header is itself read back as a DICOM file.
    ASSERT_TRUE(toolkit::LoadFile(header.string(), ds).Good());
    const auto e = [&](std::uint16_t g, std::uint16_t el) { return support::GetStringElement(*ds, g, el); };
    EXPECT_EQ(e(0x0010, 0x0010), k.patient);
    EXPECT_EQ(e(0x0010, 0x0020), k.id);
    EXPECT_EQ(e(0x0010, 0x0040), k.sexExpected);
    EXPECT_EQ(e(0x0010, 0x0030), k.birthExpected);
    EXPECT_EQ(e(0x0020, 0x0010), "ST9");
    EXPECT_EQ(e(0x0020, 0x0011), k.series);
    // Private group 0033 records the destination's host, port and AE title, with the calling AE
    // title at 0038.
    EXPECT_EQ(e(0x0033, 0x0034), "127.0.0.1");
    EXPECT_EQ(e(0x0033, 0x0035), std::to_string(archivePort));
    EXPECT_EQ(e(0x0033, 0x0036), "ARCHIVE");
    EXPECT_EQ(e(0x0033, 0x0037), "2");
    EXPECT_EQ(e(0x0033, 0x0038), "PRINTER7");
  }
}

TEST_F(SelectPatientImport, AddPatientWithoutNameOrIdStoresNothing) {
  const int archivePort = freeLoopbackPort();
  auto archive = startStorescp(received.string(), archivePort);
  writeOptions(freeLoopbackPort(), archivePort);
  const struct {
    const char* name;
    const char* id;
  } cases[] = {{"", "PID-1"}, {"Doe^Jane", " "}, {"", ""}};
  // Either the name or the ID is missing, or both. An ID of a single space counts as missing too,
  // so the check ignores blanks.
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.name) + "|" + k.id);
    notifier->clear();
    auto form = showForm();
    c<QLineEdit>(*form, "AEPatientName")->setText(k.name);
    c<QLineEdit>(*form, "AEPatientId")->setText(k.id);
    c<QLineEdit>(*form, "ALEStudyId")->setText("ST1");
    c<QPushButton>(*form, "Button7")->click();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(notifier->entries().size(), 1u);
    EXPECT_EQ(notifier->entries()[0].text, "Please enter the patient's name and ID");
    // A refused Continue writes no header.
    EXPECT_FALSE(fs::exists(pdf.string() + ".hdr"));
    c<QPushButton>(*form, "Button5")->click();
  }
  // Across all three cases, nothing reached the archive.
  EXPECT_TRUE(dicomFilesIn(received).empty());
}

// The document is stored off the window's thread: while a slow archive
// takes its time the windows go on handling events, the progress window is
// up, and a second "Continue" or a close request does nothing.
TEST_F(SelectPatientImport, WindowKeepsWorkingWhileASlowArchiveStores) {
  const int archivePort = freeLoopbackPort();
  // --sleep-during 2 makes storescp pause two seconds while receiving, which is long enough for
  // many 50 ms ticks.
  auto archive = startStorescp(received.string(), archivePort, "ARCHIVE", {"--sleep-during", "2"});
  writeOptions(freeLoopbackPort(), archivePort);
  auto form = showForm();
  c<QLineEdit>(*form, "AEPatientName")->setText("Doe^Jane");
  c<QLineEdit>(*form, "AEPatientId")->setText("PID-1");
  c<QLineEdit>(*form, "ALEStudyId")->setText("ST1");

  // Ticks are counted only after the first progress signal, so they show that events ran while
  // storing.
  int ticksWhileStoring = 0;
  bool progressShown = false;
  bool storing = false;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!storing) return;
    ++ticksWhileStoring;
    // At the third tick, at least 150 ms into storing, a second Continue and a close request
    // arrive while the store still runs.
    if (ticksWhileStoring == 3) {
      // Neither may interrupt the document half stored.
      c<QPushButton>(*form, "Button7")->click();
      form->close();
    }
  });
  tick.start(50);
  // The first progress text marks storing as begun and checks that the progress dialog is shown
  // and window-modal.
  QObject::connect(form.get(), &TSelectPatient::storeProgress, [&](const QString&) {
    storing = true;
    auto* dialog = form->findChild<QDialog*>("StoreProgress");
    progressShown = dialog != nullptr && dialog->isVisible() &&
                    dialog->windowModality() == Qt::WindowModal;
  });
  // Returns only when storing ends. The timer fires meanwhile, so this wait runs an event loop.
  c<QPushButton>(*form, "Button7")->click();
  storing = false;
  tick.stop();

  EXPECT_TRUE(progressShown);
  EXPECT_GE(ticksWhileStoring, 3) << "the window's events waited for the archive";
  EXPECT_FALSE(form->isVisible());
  for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;
  // A single object: the second Continue during storing started no second store.
  EXPECT_EQ(dicomFilesIn(received).size(), 1u) << "stored once";
}

TEST_F(SelectPatientImport, ImportReplacesTheStoredDocumentOrIsRefused) {
  // A patient to select: one item of DCMTK's worklist server.
  fs::create_directories(dir / "wl/WORKLIST");
  writeFile(dir / "item.dump",
            "(0008,0050) SH [ACC9]\n(0010,0010) PN [Doe^John]\n(0010,0020) LO [PID9]\n"
            "(0020,000d) UI [1.2.826.0.1.3680043.2.1125.9.78]\n"
            "(0040,0100) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
            "(0008,0060) CS [OT]\n(0040,0001) AE [STATION9]\n(0040,0002) DA [20261224]\n"
            "(fffe,e00d) na\n(fffe,e0dd) na\n");
  ASSERT_EQ(runProgram("/usr/bin/dump2dcm", {"-q", (dir / "item.dump").string(), (dir / "wl/WORKLIST/item.wl").string()})
                .status,
            0);
  const int queryPort = freeLoopbackPort();
  auto worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", queryPort);
  const int archivePort = freeLoopbackPort();
  auto archive = startStorescp(received.string(), archivePort);

  // A two-page PDF, so that a successful import shows in the page count.
  const fs::path twoPages = dir / "two.pdf";
  writePdf(twoPages.string(), {{}, {}});
  const fs::path text = dir / "notes.txt";
  writeFile(text, "not a PDF\n");
  const struct {
    const char* name;
    fs::path chosen;  // empty: the dialog is cancelled
    const char* pages;
    const char* caption;
    const char* message;  // "" for none
    fs::path stored;      // the document the archive receives
  } cases[] = {
      {"a PDF", twoPages, "Pages : 2", "two.pdf\n imported", "", twoPages},
      {"no PDF", text, "Pages : 3", "", "cannot be imported", pdf},
      {"cancelled", fs::path(), "Pages : 3", "", "", pdf},
  };
  // Each case clears the archive folder, rewrites the settings and opens a new window.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (const auto& f : dicomFilesIn(received)) fs::remove(f);
    writeOptions(queryPort, archivePort);
    notifier->clear();
    auto form = showForm();
    int asked = 0;
    // Returns the case's path; an empty path gives an empty string, which the window receives as a
    // cancelled dialog.
    form->ImportFileChooser = [&](QWidget*) {
      ++asked;
      return QString::fromStdString(k.chosen.string());
    };
    auto* import = c<QPushButton>(*form, "SBImportFile");
    ASSERT_TRUE(import->isVisible());
    import->click();
    EXPECT_EQ(asked, 1);
    // Shows two pages for the imported document, or the original three when nothing was imported.
    EXPECT_EQ(c<QLabel>(*form, "LPageCount")->text().toStdString(), k.pages);
    EXPECT_EQ(c<QLabel>(*form, "SLFileName")->text().toStdString(), k.caption);
    EXPECT_EQ(c<QLabel>(*form, "APLImportFileName")->text().toStdString(), k.caption);
    const auto& entries = notifier->entries();
    // A non-empty message means exactly one notification containing it; an empty one means no
    // notification at all.
    if (*k.message) {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_NE(entries[0].text.find(k.message), std::string::npos) << entries[0].text;
    } else {
      EXPECT_TRUE(entries.empty());
    }
    EXPECT_TRUE(form->isVisible());

    // The patient, then "Continue".
    c<QLineEdit>(*form, "SEPName")->setText("D*");
    c<TCheckDatePicker>(*form, "SDTPickProcDate")->setChecked(false);
    ASSERT_TRUE(searchAndWait(*form));
    ASSERT_EQ(form->ListTree().size(), 1u) << form->listView().searchError().toStdString();
    form->listView().selectRow(0);
    QCoreApplication::processEvents();
    // The user's study ID: with one destination, no choice of the storage
    // combo re-checks what "Continue" needs.
    c<QLineEdit>(*form, "SLEStudyID")->setText("ST1");
    ASSERT_TRUE(c<QPushButton>(*form, "Save")->isEnabled());
    notifier->clear();
    c<QPushButton>(*form, "Save")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    for (const auto& entry : notifier->entries()) ADD_FAILURE() << entry.text;

    const auto files = dicomFilesIn(received);
    ASSERT_EQ(files.size(), 1u);
    const fs::path out = dir / "out.pdf";
    fs::remove(out);
    // dcm2pdf writes the encapsulated document back out. Comparing bytes proves which PDF the
    // archive got: the imported one, or the original when the import was refused or cancelled.
    ASSERT_EQ(runProgram("/usr/bin/dcm2pdf", {files[0].string(), out.string()}).status, 0);
    EXPECT_TRUE(contents(out) == contents(k.stored)) << "not the expected document";
  }
}

// The administrator's "Import source document" shows "Import File" from the
// start and is written back as it was; "Cancel" in the options leaves the
// window as the user had it.
TEST_F(SelectPatientImport, TheImportSwitchHoldsAndCancelledOptionsChangeNothing) {
  writeOptions(freeLoopbackPort(), freeLoopbackPort());
  auto form = showForm();
  EXPECT_TRUE(c<QPushButton>(*form, "SBImportFile")->isVisible());
  // A typed value, to check that cancelled options leave it alone.
  c<QLineEdit>(*form, "SEPid")->setText("12345");
  bool cancelled = false;
  // Queued so it runs inside the event loop of the options dialog that trigger opens. It clicks
  // DOBClose on the visible DicomOptions window and sets the flag only if it found one.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "DicomOptions" && w->isVisible()) {
        cancelled = true;
        w->findChild<QPushButton*>("DOBClose")->click();
      }
    }
  });
  form->findChild<QAction*>("DeviceSettings1")->trigger();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(c<QLineEdit>(*form, "SEPid")->text(), "12345");
  EXPECT_TRUE(c<QPushButton>(*form, "SBImportFile")->isVisible());
  // Button5 writes the window's properties back to the settings file. The form is destroyed before
  // the file is read.
  c<QPushButton>(*form, "Button5")->click();
  form.reset();
  EXPECT_NE(contents(settingsFile).find("DOCBImportSourceDoc_Checked=TRUE"), std::string::npos);
}

TEST_F(SelectPatientImport, AboutBoxShowsTheVersion) {
  writeOptions(freeLoopbackPort(), freeLoopbackPort());
  auto form = showForm();
  c<QAction>(*form, "About1")->trigger();
  QCoreApplication::processEvents();
  // The box is a child of the window; the QPointer becomes null once the box is deleted.
  QPointer<forms::TAboutBox> box = form->findChild<forms::TAboutBox*>();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal());
  EXPECT_EQ(box->windowTitle(), "About");
  EXPECT_EQ(box->findChild<QLabel*>("Label1")->text(), "Quillharbor");
  EXPECT_TRUE(QRegularExpression("^Version \\d+\\.\\d+\\.\\d+ buildnumber: \\d+$")
                  .match(box->findChild<QLabel*>("Label2")->text())
                  .hasMatch())
      << box->findChild<QLabel*>("Label2")->text().toStdString();
  EXPECT_EQ(box->findChild<QLabel*>("Label3")->text(), "The Quillharbor project");
  EXPECT_FALSE(box->findChild<QLabel*>("Label4")->text().isEmpty());
  box->findChild<QPushButton*>("Button1")->click();
  // Runs pending deleteLater requests, so a box that deletes itself on closing is gone by the
  // check below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(box);
  c<QPushButton>(*form, "Button5")->click();
}

}  // namespace
}  // namespace qh::test
