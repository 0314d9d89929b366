/*
 * Sets up, for each sending test, a temporary directory and points the user, common and site data
 * environment variables into it. It also installs a recording notifier and writes and loads a
 * three-page PDF. Tests build data sets from that PDF with encapsulatedPdf or page and send them
 * to destination(port). They then inspect what was shown through reports() and warnings(), and
 * what was left on disk through filesIn and processesOf. TearDown kills processes running the
 * installed spooler copy and puts a console notifier back. The data folder cache is cleared at
 * both ends, so no path looked up in an earlier test carries into the next.
 */
#pragma once
// What the tests of sending share: a user's data folder of its own, a
// recording notifier, a three-page document, and ways to look at the folders
// and processes that sending leaves behind.

#include <signal.h>

#include <filesystem>
#include <set>

#include <QPdfDocument>

#include <gtest/gtest.h>

#include "common/DicomPeers.h"
#include "common/PdfFixtures.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "platform/FileLock.h"
#include "platform/Notifier.h"
#include "support/AppFolders.h"
#include "support/DataSetBuilding.h"
#include "support/Elements.h"
#include "support/Sending.h"
#include "support/Spooler.h"
#include "support/Spooling.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {

namespace fs = std::filesystem;
using support::SendOutcome;
using toolkit::TDcmDataSet;

// Lists every entry of the folder whose name does not start with a dot, optionally only those with
// the given extension, written with its dot as in ".dcm". A missing or unreadable folder gives an
// empty list, because the error_code ends the loop instead of throwing.
inline std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension = "") {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.starts_with(".")) continue;
    if (extension.empty() || it->path().extension() == extension) files.push_back(it->path());
  }
  return files;
}

// Processes running the given program file.
inline std::vector<pid_t> processesOf(const fs::path& program) {
  std::vector<pid_t> pids;
  std::error_code ec;
  // Compares each /proc entry's exe link with the program. Entries that are not processes, or
  // whose link cannot be read, set linkError and are skipped before stoi sees their names.
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkError;
    const auto exe = fs::read_symlink(it->path() / "exe", linkError);
    if (!linkError && exe == program) pids.push_back(std::stoi(it->path().filename().string()));
  }
  return pids;
}

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

class Sending : public ::testing::Test {
 protected:
  void SetUp() override {
    support::ClearDataFolderCache();
    platform::setNotifier(notifier);
    // Three pages: default size, A4 landscape and Letter; page(i) therefore takes an index from 0
    // to 2.
    writePdf(pdf, {{}, {QPageSize::A4, QPageLayout::Landscape}, {QPageSize::Letter}});
    ASSERT_EQ(document.load(QString::fromStdString(pdf)), QPdfDocument::Error::None);
  }
  void TearDown() override {
    // Kills only copies run from the installed path, so no spooler started by a test outlives its
    // temporary directory.
    for (pid_t pid : processesOf(spooler)) ::kill(pid, SIGKILL);
    platform::setNotifier(std::make_shared<platform::ConsoleNotifier>());
    support::ClearDataFolderCache();
  }

  // The spooler, installed where the data folder expects it.
  void installSpooler() {
    fs::create_directories(spooler.parent_path());
    // The copy gets mode 0755 and lives in the data folder, where the sending code looks for it.
    fs::copy_file(QH_KESTRELRUN, spooler);
    fs::permissions(spooler, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  }

  TSendParameters destination(int port) const {
    TSendParameters p;
    p.StoragePacsHost = "127.0.0.1";
    p.StoragePacsPort = std::to_string(port);
    p.StoragePacsAet = "ARCHIVE";
    p.CallingAET = "QUILLTEST";
    // The time-out is text, so the spool's .dest file carries it as "TimeOut=5"; the spooler tests
    // edit exactly that line.
    p.TimeOut = "5";
    p.DataSetParameters = values;
    return p;
  }

  std::unique_ptr<TDcmDataSet> encapsulatedPdf() {
    std::unique_ptr<TDcmDataSet> ds;
    EXPECT_TRUE(support::CreateFillDataSet(0, INFORMATION_MODEL_PATIENT_ROOT, ds, support::kEncapsulatedPdfStorage,
                                           "", values));
    EXPECT_TRUE(support::CreatePDFDataSet(*ds, ""));
    support::AddPdfToDataSet(pdf, *ds);
    return ds;
  }

  std::unique_ptr<TDcmDataSet> page(int index) {
    std::unique_ptr<TDcmDataSet> ds;
    const QSize size = support::PagePixelSize(document.pagePointSize(index));
    EXPECT_TRUE(support::CreateFillDataSet(0, INFORMATION_MODEL_PATIENT_ROOT, ds,
                                           support::kSecondaryCaptureImageStorage, "", values));
    EXPECT_TRUE(support::CreateSCDataSet(*ds, size.width(), size.height(), index, document));
    return ds;
  }

  std::vector<std::string> reports() const {
    std::vector<std::string> texts;
    // Entries keep the notifier's order, so reports()[0] is the first report shown.
    for (const auto& e : notifier->entries()) {
      // A safe document's report is information, a possibly missing one's an error.
      if (e.caption == "Error" || e.caption == "Information") texts.push_back(e.text);
    }
    return texts;
  }
  int warnings() const {
    int n = 0;
    // Counts only warnings that begin with "PACS unavailable."; the bool adds 0 or 1.
    for (const auto& e : notifier->entries()) n += e.caption == "Warning" && e.text.starts_with("PACS unavailable.");
    return n;
  }

  TempDir dir;
  ScopedEnv local {"XDG_DATA_HOME", (dir / "local").string()};
  ScopedEnv common {"QUILLHARBOR_COMMON_DATA", (dir / "common").string()};
  ScopedEnv site {"QUILLHARBOR_SITE_CONF", (dir / "site.conf").string()};
  std::shared_ptr<platform::RecordingNotifier> notifier = std::make_shared<platform::RecordingNotifier>();
  // Spool, Failed and the spooler copy all live under this folder.
  fs::path data = dir / "local/Quillharbor";
  fs::path spooler = data / "Kestrelrun";
  std::string pdf = (dir / "document.pdf").string();
  QPdfDocument document;
  // Members are built in declaration order, and this lambda reads pdf, so values must stay
  // declared after pdf.
  TDataSetParameters values = [this] {
    TDataSetParameters p;
    p.PDFFile = pdf;
    p.PatientName_0010_0010 = "DOE^JANE";
    p.PatientID_0010_0020 = "12345";
    return p;
  }();
};

}  // namespace qh::test
