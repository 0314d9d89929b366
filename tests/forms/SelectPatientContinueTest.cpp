// "Continue" and "Don't print" of the selection window, driven through its
// controls by object name: a worklist patient picked from DCMTK's worklist
// server, the document stored into DCMTK's storescp, or spooled when no
// archive answers.

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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
#include "support/Elements.h"
#include "support/ExitCode.h"
#include "support/SpoolWaiting.h"
#include "support/Spooling.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using forms::TCheckDatePicker;
using forms::TSelectPatient;

constexpr const char* kStudyUid = "1.2.826.0.1.3680043.2.1125.9.77";

// The regular files of the folder; with an extension given, only those.
std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension = "") {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (extension.empty() || it->path().extension() == extension) files.push_back(it->path());
  }
  return files;
}

std::string element(const toolkit::TDcmDataSet& ds, std::uint16_t group, std::uint16_t elem) {
  return support::GetStringElement(ds, group, elem);
}

class SelectPatientContinue : public SelectPatientWindow {
 protected:
  void SetUp() override {
    SelectPatientWindow::SetUp();
    // Three pages of three sizes: each Secondary Capture image has its own.
    writePdf(pdf.string(), {{}, {QPageSize::A4, QPageLayout::Landscape}, {QPageSize::Letter}});
    fs::create_directories(received);
    fs::create_directories(dir / "wl/WORKLIST");
    writeFile(dir / "item.dump",
              "(0008,0005) CS [ISO_IR 100]\n(0008,0050) SH [ACC77]\n(0010,0010) PN [M\xFCller^Hans]\n"
              "(0010,0020) LO [PID77]\n(0010,0030) DA [19800229]\n(0010,0040) CS [M]\n"
              "(0020,000d) UI [" + std::string(kStudyUid) + "]\n(0040,1001) SH [RP77]\n"
              "(0040,0100) SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n"
              "(0008,0060) CS [OT]\n(0040,0001) AE [STATION9]\n(0040,0002) DA [20261224]\n"
              "(fffe,e00d) na\n(fffe,e0dd) na\n");
    ASSERT_EQ(runProgram("/usr/bin/dump2dcm",
                         {"-q", (dir / "item.dump").string(), (dir / "wl/WORKLIST/item.wl").string()})
                  .status,
              0);
  }
  void TearDown() override {
    killProcessesOf(QH_KESTRELRUN, dir.str());
    SelectPatientWindow::TearDown();
  }

  void writeOptions(int worklistPort, int archivePort, int storageType) {
    const std::vector<std::array<std::string, 5>> rows {
        {"WL", "127.0.0.1", std::to_string(worklistPort), "WORKLIST", "0"},
        {"Archive", "127.0.0.1", std::to_string(archivePort), "ARCHIVE", "3"},
        {"Elsewhere", "127.0.0.1", std::to_string(freeLoopbackPort()), "ELSEWHERE", "3"}};
    std::string text = "[DicomOptions]\r\nStringGrid1_RowCount=" + std::to_string(rows.size() + 1) + "\r\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t col = 0; col < 5; ++col) {
        text += "Cell_" + std::to_string(i + 1) + "_" + std::to_string(col) + "=" + rows[i][col] + "\r\n";
      }
    }
    text += "LETimeout_Text=2\r\nStorageTypeRB_ItemIndex=" + std::to_string(storageType) +
            "\r\nDOCBRequireStudyID_Checked=FALSE\r\nDOCBRequireStudyDescription_Checked=FALSE\r\n"
            "DOCBRequireSeriesDescription_Checked=FALSE\r\n";
    writeFile(settingsFile, text);
  }

  // The worklist search from typed text, and its one item selected.
  void selectWorklistPatient(TSelectPatient& form) {
    c<QLineEdit>(form, "SEPName")->setText("M*");
    c<TCheckDatePicker>(form, "SDTPickProcDate")->setChecked(false);
    ASSERT_TRUE(searchAndWait(form));
    ASSERT_EQ(form.ListTree().size(), 1u) << form.listView().searchError().toStdString();
    form.listView().selectRow(0);
    QCoreApplication::processEvents();
  }

  // A window on the document, the worklist's one patient chosen and
  // "Archive" as the destination: ready for "Continue".
  std::unique_ptr<TSelectPatient> windowReadyToStore() {
    auto form = std::make_unique<TSelectPatient>();
    c<QLineEdit>(*form, "Edit1")->setText(QString::fromStdString(pdf.string()));
    form->show();
    selectWorklistPatient(*form);
    auto* storage = c<QComboBox>(*form, "CBStorageDestinations");
    const int archiveRow = storage->findText("Archive");
    storage->setCurrentIndex(archiveRow);
    emit storage->activated(archiveRow);
    return form;
  }

  fs::path received = dir / "received";
};

TEST_F(SelectPatientContinue, StoresSpoolsRefusesOrDrops) {
  const int worklistPort = freeLoopbackPort();
  auto worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", worklistPort);
  const int archivePort = freeLoopbackPort();
  auto archive = startStorescp(received.string(), archivePort);
  const int downPort = freeLoopbackPort();  // nobody listens there
  const struct {
    const char* name;
    int storageType;       // 0 Encapsulated PDF, 1 Secondary Capture
    bool archiveUp;
    bool destinationEmptied;  // the storage combo shows no destination when "Continue" is pressed
    const char* button;
    std::size_t stored, spooled;
    bool closed;
    int exitCode;
    const char* message;  // a message the user sees, "" for none expected
  } cases[] = {
      {"encapsulated PDF", 0, true, false, "Save", 1, 0, true, 1, ""},
      {"secondary capture", 1, true, false, "Save", 3, 0, true, 1, ""},
      {"archive down", 1, false, false, "Save", 0, 3, true, 1, "PACS unavailable"},
      {"no destination", 0, true, true, "Save", 0, 0, false, 1, "Please select a destination"},
      {"don't print", 0, true, false, "Button5", 0, 0, true, 0, "Printing cancelled"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (const auto& f : filesIn(received)) fs::remove(f);
    fs::remove_all(support::SpoolFolder());
    notifier->clear();
    writeOptions(worklistPort, k.archiveUp ? archivePort : downPort, k.storageType);
    auto form = std::make_unique<TSelectPatient>();
    c<QLineEdit>(*form, "Edit1")->setText(QString::fromStdString(pdf.string()));
    form->show();
    ASSERT_NO_FATAL_FAILURE(selectWorklistPatient(*form));
    auto* storage = c<QComboBox>(*form, "CBStorageDestinations");
    ASSERT_TRUE(storage->isVisible());
    const int archiveRow = storage->findText("Archive");
    storage->setCurrentIndex(archiveRow);
    emit storage->activated(archiveRow);
    auto* save = c<QPushButton>(*form, "Save");
    ASSERT_TRUE(save->isEnabled());
    // Without a new choice: "Continue" stays as it was.
    if (k.destinationEmptied) storage->setCurrentIndex(-1);
    c<QPushButton>(*form, k.button)->click();
    QCoreApplication::processEvents();

    EXPECT_EQ(form->isVisible(), !k.closed);
    EXPECT_EQ(support::ExitCode(), k.exitCode);
    std::vector<std::string> messages;
    for (const auto& e : notifier->entries()) messages.push_back(e.text);
    if (*k.message) {
      EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                              [&](const std::string& m) { return m.find(k.message) != std::string::npos; }))
          << ::testing::PrintToString(messages);
    } else {
      EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    }
    EXPECT_EQ(filesIn(support::SpoolFolder(), ".dcm").size(), k.spooled);

    const auto files = filesIn(received);
    ASSERT_EQ(files.size(), k.stored);
    std::set<std::string> series, sizes;
    for (const auto& file : files) {
      std::unique_ptr<toolkit::TDcmDataSet> ds;
      ASSERT_TRUE(toolkit::LoadFile(file.string(), ds).Good()) << file;
      // The worklist's patient and study, not the typed search text.
      // The name as the worklist sent it (Latin-1), not as the search field shows it.
      EXPECT_EQ(element(*ds, 0x0010, 0x0010), "M\xFCller^Hans");
      EXPECT_EQ(element(*ds, 0x0010, 0x0030), "19800229");
      EXPECT_EQ(element(*ds, 0x0010, 0x0020), "PID77");
      EXPECT_EQ(element(*ds, 0x0008, 0x0050), "ACC77");
      EXPECT_EQ(element(*ds, 0x0020, 0x000D), kStudyUid);
      EXPECT_EQ(element(*ds, 0x0008, 0x0005), "ISO_IR 100");
      EXPECT_EQ(element(*ds, 0x0008, 0x0016),
                k.storageType == 1 ? "1.2.840.10008.5.1.4.1.1.7" : "1.2.840.10008.5.1.4.1.1.104.1");
      series.insert(element(*ds, 0x0020, 0x000E));
      sizes.insert(element(*ds, 0x0028, 0x0011) + "x" + element(*ds, 0x0028, 0x0010));
    }
    if (k.stored > 0) EXPECT_EQ(series.size(), 1u);
    if (k.storageType == 1 && k.stored > 0) {
      // A4 upright and across and US Letter, at the default 150 dpi.
      EXPECT_EQ(sizes, (std::set<std::string> {"1240x1754", "1754x1240", "1275x1650"}));
    }
    if (!k.closed) c<QPushButton>(*form, "Button5")->click();
  }
}

// A time-out left empty in the options is the default, as for searches: the
// document is stored, not refused and kept in the Failed folder.
TEST_F(SelectPatientContinue, EmptyTimeoutStillStores) {
  const int worklistPort = freeLoopbackPort();
  auto worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", worklistPort);
  const int archivePort = freeLoopbackPort();
  auto archive = startStorescp(received.string(), archivePort);
  writeOptions(worklistPort, archivePort, 0);
  std::string text = readFile(settingsFile);
  text.replace(text.find("LETimeout_Text=2"), 16, "LETimeout_Text=");
  writeFile(settingsFile, text);
  auto form = windowReadyToStore();
  ASSERT_FALSE(HasFatalFailure());
  c<QPushButton>(*form, "Save")->click();
  EXPECT_EQ(filesIn(received).size(), 1u);
  EXPECT_FALSE(fs::exists(support::FailedFolder()));
}

// Documents waiting in the spool are named at the top of the next window,
// and the line goes once the spool is empty, with the window still open.
TEST_F(SelectPatientContinue, WaitingDocumentsAreNamedUntilTheSpoolIsEmpty) {
  const int worklistPort = freeLoopbackPort();
  auto worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", worklistPort);
  const int downPort = freeLoopbackPort();  // nobody listens there
  writeOptions(worklistPort, downPort, 1);
  {
    auto form = std::make_unique<TSelectPatient>();
    c<QLineEdit>(*form, "Edit1")->setText(QString::fromStdString(pdf.string()));
    form->show();
    EXPECT_FALSE(form->noticeText().contains("wait")) << form->noticeText().toStdString();
    ASSERT_NO_FATAL_FAILURE(selectWorklistPatient(*form));
    auto* storage = c<QComboBox>(*form, "CBStorageDestinations");
    const int archiveRow = storage->findText("Archive");
    storage->setCurrentIndex(archiveRow);
    emit storage->activated(archiveRow);
    c<QPushButton>(*form, "Save")->click();
  }
  const auto spooled = filesIn(support::SpoolFolder(), ".dcm");
  ASSERT_EQ(spooled.size(), 3u);
  // A spooler started for them finds no archive; the test empties the spool itself.
  killProcessesOf(QH_KESTRELRUN, dir.path().string());

  auto form = std::make_unique<TSelectPatient>();
  c<QLineEdit>(*form, "Edit1")->setText(QString::fromStdString(pdf.string()));
  form->show();
  const std::string expected = "1 document waits for ARCHIVE at 127.0.0.1:" + std::to_string(downPort) + " since ";
  EXPECT_TRUE(form->noticeText().contains(QString::fromStdString(expected))) << form->noticeText().toStdString();
  for (const auto& f : spooled) fs::remove(f);
  for (int i = 0; i < 500 && form->noticeText().contains("wait"); ++i) {
    QEventLoop wait;
    QTimer::singleShot(10, &wait, &QEventLoop::quit);
    wait.exec();
  }
  EXPECT_FALSE(form->noticeText().contains("wait")) << form->noticeText().toStdString();
  c<QPushButton>(*form, "Button5")->click();
}

// Documents an archive refused are kept in the Failed folder; the next
// windows say so, with the way to the folder, until the user dismisses the
// line; a document refused later is told again, alone.
TEST_F(SelectPatientContinue, DocumentsNotStoredAreNamedUntilDismissed) {
  const int worklistPort = freeLoopbackPort();
  auto worklist = startWlmscpfs((dir / "wl").string(), "WORKLIST", worklistPort);
  const int refusingPort = freeLoopbackPort();
  auto refusing = startTestScp("status:C000", refusingPort);
  writeOptions(worklistPort, refusingPort, 1);
  const auto storeRefused = [&] {
    auto form = windowReadyToStore();
    ASSERT_FALSE(HasFatalFailure());
    c<QPushButton>(*form, "Save")->click();
  };
  const auto nextWindowSays = [&](const std::string& expected) {
    auto form = std::make_unique<TSelectPatient>();
    c<QLineEdit>(*form, "Edit1")->setText(QString::fromStdString(pdf.string()));
    form->show();
    auto* line = c<QLabel>(*form, "LNotStored");
    EXPECT_EQ(line->isVisible(), !expected.empty());
    if (!expected.empty()) {
      EXPECT_TRUE(line->text().startsWith(QString::fromStdString(expected + ": "))) << line->text().toStdString();
      EXPECT_TRUE(line->text().contains(QString::fromStdString(support::FailedFolder()))) << line->text().toStdString();
    }
    return form;
  };

  ASSERT_NO_FATAL_FAILURE(storeRefused());
  ASSERT_EQ(filesIn(support::FailedFolder(), ".dcm").size(), 3u);  // one document of three pages
  {
    auto form = nextWindowSays("1 document could not be stored");
    emit c<QLabel>(*form, "LNotStored")->linkActivated("dismiss");
    EXPECT_FALSE(c<QLabel>(*form, "LNotStored")->isVisible());
    c<QPushButton>(*form, "Button5")->click();
  }
  nextWindowSays("")->close();

  ASSERT_NO_FATAL_FAILURE(storeRefused());
  ASSERT_NO_FATAL_FAILURE(storeRefused());
  nextWindowSays("2 documents could not be stored")->close();
  ASSERT_EQ(filesIn(support::FailedFolder(), ".dcm").size(), 9u);  // nothing was moved or deleted
}

}  // namespace
}  // namespace qh::test
