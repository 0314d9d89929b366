// Documents a spooler left when its session ended (a logout, a reboot) are
// delivered by the next start of the program or by the login units, exactly
// once; and the user is told in one line what still waits, and for where.

#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QWidget>

#include "SendingFixture.h"
#include "platform/Files.h"
#include "shell/JobFlow.h"
#include "support/DocumentSending.h"
#include "support/SpoolWaiting.h"

namespace qh::test {
namespace {

using support::SpoolerStart;
using support::WaitingDocuments;

class WaitingSpool : public Sending {
 protected:
  // Spools a document of `pages` objects (one Encapsulated PDF for 0) for
  // the port, without starting a spooler.
  std::vector<std::string> spoolDocument(int port, int pages) {
    values.StudyInstanceUID_0020_000D.clear();
    values.SeriesInstanceUID_0020_000E.clear();
    std::vector<std::string> files;
    for (int i = 0; i < std::max(pages, 1); ++i) {
      auto ds = pages == 0 ? encapsulatedPdf() : page(i);
      const auto result = support::ProcessOfflineMode(*ds, destination(port), false);
      EXPECT_EQ(result.where, support::SpoolResult::Where::Spool) << result.error;
      files.push_back(result.file);
    }
    return files;
  }

  // The lock a running spooler holds.
  platform::FileLock runningSpooler() {
    std::string error;
    EXPECT_TRUE(platform::makePrivateFolder(data / "Spool", &error)) << error;
    auto lock = platform::FileLock::onOwnLockFile(support::SpoolerLockFile());
    EXPECT_TRUE(lock.tryLock()) << lock.error();
    return lock;
  }

  static void setSpooledAt(const std::vector<std::string>& files, std::time_t when) {
    const utimbuf times {when, when};
    for (const auto& f : files) ASSERT_EQ(::utime(f.c_str(), &times), 0) << f;
  }

  static std::set<std::string> sopInstancesIn(const fs::path& folder) {
    std::set<std::string> uids;
    for (const auto& f : filesIn(folder)) {
      std::unique_ptr<TDcmDataSet> ds;
      if (toolkit::LoadFile(f.string(), ds).Good()) uids.insert(support::GetStringElement(*ds, 0x0008, 0x0018));
    }
    return uids;
  }

  std::string label(int port) const { return "ARCHIVE at 127.0.0.1:" + std::to_string(port); }
};

// A stand-in for the selection window that closes at once: the job ends.
shell::SelectionFormFactory closingForm() {
  return [] {
    auto form = std::make_unique<QWidget>();
    (new QLineEdit(form.get()))->setObjectName("Edit1");
    QWidget* raw = form.get();
    QTimer::singleShot(0, raw, [raw] { raw->close(); });
    return form;
  };
}

std::time_t localTime(int year, int month, int day, int hour, int minute) {
  std::tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST_F(WaitingSpool, NextStartOfTheProgramDeliversWhatAnEndedSpoolerLeftExactlyOnce) {
  installSpooler();
  const int port = freeLoopbackPort();
  std::set<std::string> spooled;
  {
    // The archive is away while a spooler runs; then the session ends, and the spooler with it.
    const auto running = runningSpooler();
    for (const auto& f : spoolDocument(port, 0)) spooled.insert(fs::path(f).stem().string());
    for (const auto& f : spoolDocument(port, 2)) spooled.insert(fs::path(f).stem().string());
  }
  ASSERT_TRUE(processesOf(spooler).empty());
  EXPECT_EQ(support::WaitingDocumentsLine().rfind("2 documents wait for " + label(port) + " since ", 0), 0u)
      << support::WaitingDocumentsLine();

  const auto received = dir / "received";
  fs::create_directories(received);
  auto archive = startStorescp(received.string(), port);
  ScopedEnv tmp {"TMPDIR", (fs::create_directories(dir / "tmp"), (dir / "tmp").string())};
  writeFile(data / "QuillharborPort.xps", "%!PS\n72 720 moveto (next job) show\nshowpage\n");
  platform::RecordingNotifier jobNotifier;
  shell::RunPrintJob({}, jobNotifier, closingForm());
  EXPECT_TRUE(jobNotifier.entries().empty());  // nothing to ask or tell the user

  // Done when the spool is empty and no spooler is left to send anything more.
  EXPECT_TRUE(waitFor([&] { return filesIn(data / "Spool", ".dcm").empty() && processesOf(spooler).empty(); },
                      std::chrono::seconds(90)));
  EXPECT_EQ(filesIn(received).size(), 3u);
  EXPECT_EQ(sopInstancesIn(received), spooled);
  EXPECT_TRUE(filesIn(data / "Failed").empty());
  EXPECT_EQ(support::WaitingDocumentsLine(), "");
}

TEST_F(WaitingSpool, SpoolerIsStartedOnlyForThisUsersWaitingFilesWhenNoneRuns) {
  installSpooler();
  const int port = freeLoopbackPort();
  std::string error;
  EXPECT_EQ(support::StartSpoolerForWaitingFiles(&error), SpoolerStart::NothingWaits);
  EXPECT_FALSE(fs::exists(data / "Spool"));  // nobody's folder is made for looking

  {
    const auto running = runningSpooler();
    spoolDocument(port, 0);
    EXPECT_EQ(support::StartSpoolerForWaitingFiles(&error), SpoolerStart::AlreadyRuns);
  }
  EXPECT_TRUE(processesOf(spooler).empty());

  // A program someone else could have replaced is not started, and that is said.
  fs::permissions(spooler, fs::perms::group_write, fs::perm_options::add);
  EXPECT_EQ(support::StartSpoolerForWaitingFiles(&error), SpoolerStart::CannotRun);
  EXPECT_NE(error.find("cannot be started"), std::string::npos) << error;
  EXPECT_TRUE(processesOf(spooler).empty());

  // The one the administrator installed in the common folder (where the
  // package puts it) is, also for a tool that has none beside it.
  const fs::path installed = dir / "common/Quillharbor/Kestrelrun";
  fs::create_directories(installed.parent_path());
  fs::copy_file(QH_KESTRELRUN, installed);
  EXPECT_EQ(support::StartSpoolerForWaitingFiles(&error), SpoolerStart::Started) << error;
  EXPECT_TRUE(waitFor([&] { return !processesOf(installed).empty(); }, std::chrono::seconds(10)));
  killProcessesOf(installed.string(), dir.str());
  EXPECT_TRUE(waitFor([&] { return processesOf(installed).empty(); }, std::chrono::seconds(10)));

  if (::geteuid() == 0) {
    // Files of another user in the folder are not this user's to send.
    for (const auto& f : filesIn(data / "Spool", ".dcm")) ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
    EXPECT_EQ(support::StartSpoolerForWaitingFiles(&error), SpoolerStart::NothingWaits);
    EXPECT_EQ(support::WaitingDocumentsLine(), "");
  }
}

TEST_F(WaitingSpool, DocumentsAreCountedPerDestinationWithTheOldestFirst) {
  const int first = freeLoopbackPort();
  const int second = freeLoopbackPort();
  const std::time_t early = localTime(2026, 3, 5, 9, 7);
  const std::time_t later = localTime(2026, 3, 6, 14, 2);
  setSpooledAt(spoolDocument(second, 0), later);
  setSpooledAt(spoolDocument(second, 3), later + 60);  // three pages, one document
  setSpooledAt(spoolDocument(first, 0), early);
  // A destination nobody can use any more still waits, until the spooler moves it to Failed.
  const auto broken = spoolDocument(first, 0);
  setSpooledAt(broken, later + 120);
  writeFile(support::DestinationFileFor(broken[0]), "Host=\n");

  const auto waiting = support::DocumentsWaiting();
  ASSERT_EQ(waiting.size(), 3u);
  EXPECT_EQ(waiting[0].destination, label(first));
  EXPECT_EQ(waiting[0].documents, 1);
  EXPECT_EQ(waiting[0].since, early);
  EXPECT_EQ(waiting[1].destination, label(second));
  EXPECT_EQ(waiting[1].documents, 2);
  EXPECT_EQ(waiting[1].since, later);
  EXPECT_EQ(waiting[2].destination, "");
  EXPECT_EQ(waiting[2].documents, 1);
}

TEST_F(WaitingSpool, OneLineSaysHowManyWaitForWhereAndSinceWhen) {
  // The month's name follows the locale of the program's language.
  QLocale::setDefault(QLocale::c());
  const std::time_t now = localTime(2026, 12, 13, 8, 0);
  const struct {
    const char* name;
    std::vector<WaitingDocuments> waiting;
    std::string line;
  } cases[] = {
      {"nothing", {}, ""},
      {"one", {{"PACS at pacs.example:104", 1, localTime(2026, 12, 12, 14, 2)}},
       "1 document waits for PACS at pacs.example:104 since 12 Dec 14:02"},
      {"two, since last year", {{"PACS at pacs.example:104", 2, localTime(2025, 12, 31, 23, 59)}},
       "2 documents wait for PACS at pacs.example:104 since 31 Dec 2025 23:59"},
      {"a destination holding a placeholder", {{"P%2 at h%1:104", 1, localTime(2026, 12, 12, 14, 2)}},
       "1 document waits for P%2 at h%1:104 since 12 Dec 14:02"},
      {"destination unknown", {{"", 1, localTime(2026, 1, 2, 7, 5)}},
       "1 document waits for an unknown destination since 2 Jan 07:05"},
      {"two destinations",
       {{"A at a:104", 2, localTime(2026, 12, 1, 9, 0)}, {"B at b:11112", 1, localTime(2026, 12, 12, 14, 2)}},
       "3 documents wait: 2 for A at a:104 since 1 Dec 09:00, 1 for B at b:11112 since 12 Dec 14:02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(support::WaitingDocumentsLine(c.waiting, now), c.line);
  }
}

// The login unit starts the spooler while spool files are there; a spooler
// the program started may already run. The one from the unit must then wait
// for it rather than end, or the unit would start it again and again.
TEST_F(WaitingSpool, SpoolerStartedWhileAnotherRunsWaitsForItAndDeliversWhatItLeft) {
  const int port = freeLoopbackPort();
  const auto received = dir / "received";
  fs::create_directories(received);
  auto archive = startStorescp(received.string(), port);
  auto other = std::make_optional(runningSpooler());
  spoolDocument(port, 0);

  pid_t pid = -1;
  std::vector<char*> argv {const_cast<char*>(QH_KESTRELRUN), const_cast<char*>("--wait"), nullptr};
  ASSERT_EQ(::posix_spawn(&pid, QH_KESTRELRUN, nullptr, nullptr, argv.data(), environ), 0);
  const bool waits = waitFor([&] { return readFile(data / "Kestrelrun.log").find("waiting for it to end") !=
                                          std::string::npos; },
                             std::chrono::seconds(30));
  EXPECT_TRUE(waits);
  EXPECT_TRUE(filesIn(received).empty());  // nothing is sent while the other one runs

  other.reset();  // the other spooler ends, leaving its file
  int status = -1;
  EXPECT_TRUE(waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60)));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(filesIn(received).size(), 1u);
  EXPECT_TRUE(filesIn(data / "Spool", ".dcm").empty());
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
}

// A spooler in a long wait (the archive was away) delivers at once when
// the archive is back and this user's program has just stored to it, not at
// the end of its wait; a newly spooled file wakes it too.
TEST_F(WaitingSpool, SpoolerWaitingLongIsWokenWhenAnArchiveTakesAnObject) {
  const int port = freeLoopbackPort();
  const auto received = dir / "received";
  fs::create_directories(received);
  spoolDocument(port, 0);  // nobody listens yet

  pid_t pid = -1;
  std::vector<char*> argv {const_cast<char*>(QH_KESTRELRUN), const_cast<char*>("--retry-ms"),
                           const_cast<char*>("600000"), nullptr};
  ASSERT_EQ(::posix_spawn(&pid, QH_KESTRELRUN, nullptr, nullptr, argv.data(), environ), 0);
  const auto ended = [&] {
    int status = -1;
    return ::waitpid(pid, &status, WNOHANG) == pid;
  };
  ASSERT_TRUE(waitFor([&] { return readFile(data / "Kestrelrun.log").find("Files waiting") != std::string::npos; },
                      std::chrono::seconds(30)));
  auto archive = startStorescp(received.string(), port);

  // The window's store of another document to the archive that is back.
  support::TDocumentSender sender(destination(port), true);
  EXPECT_EQ(sender.Send(encapsulatedPdf(), support::kEncapsulatedPdfStorage), support::SendOutcome::Stored);
  EXPECT_TRUE(sender.Finish());

  const bool delivered = waitFor([&] { return filesIn(data / "Spool", ".dcm").empty(); }, std::chrono::seconds(20));
  EXPECT_TRUE(delivered) << "the spooler still waits out its ten minutes";
  EXPECT_EQ(filesIn(received).size(), 2u);
  if (!waitFor(ended, std::chrono::seconds(20))) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "the spooler did not end with an empty spool";
  }
}

class LoginUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* candidate : {"/usr/bin/systemd-analyze", "/bin/systemd-analyze"}) {
      if (fs::exists(candidate)) analyze = candidate;
    }
    if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  }
  static std::string unitText(const std::string& name) { return readFile(fs::path(QH_SYSTEMD_UNITS) / name); }
  TempDir dir;
  std::string analyze;
};

TEST_F(LoginUnits, PassSystemdAnalyzeVerify) {
  std::string service = unitText("kestrelrun.service.in");
  const std::string placeholder = "@QUILLHARBOR_SPOOLER_PATH@";
  ASSERT_NE(service.find(placeholder), std::string::npos);
  service.replace(service.find(placeholder), placeholder.size(), QH_KESTRELRUN);
  writeFile(dir / "units/kestrelrun.service", service);
  writeFile(dir / "units/kestrelrun.path", unitText("kestrelrun.path"));
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  ScopedEnv runtime {"XDG_RUNTIME_DIR", (dir / "runtime").string()};
  const auto r = runProgram(analyze,
                            {"verify", "--user", (dir / "units/kestrelrun.service").string(),
                             (dir / "units/kestrelrun.path").string()},
                            std::chrono::seconds(60));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");  // a misspelt key is only a warning
}

// The daemon's system unit, with its program put where this build has one.
TEST_F(LoginUnits, DaemonUnitPassesSystemdAnalyzeVerify) {
  std::string service = readFile(fs::path(QH_SOURCE_DIR) / "QuillharborPortWatcher/QuillharborPortWatcherSvc.service");
  const std::string program = "/usr/sbin/QuillharborPortWatcher";
  ASSERT_NE(service.find(program), std::string::npos);
  service.replace(service.find(program), program.size(), "/bin/true");
  writeFile(dir / "units/QuillharborPortWatcherSvc.service", service);
  const auto r = runProgram(analyze, {"verify", (dir / "units/QuillharborPortWatcherSvc.service").string()},
                            std::chrono::seconds(60));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
}

// The path unit can name the spool folder only through the home folder; it
// must be the folder the programs spool into for a user with the defaults.
TEST_F(LoginUnits, PathUnitWatchesTheSpoolFolderOfTheDefaultDataFolder) {
  const std::string text = unitText("kestrelrun.path");
  const std::string key = "PathExistsGlob=";
  const auto at = text.find(key);
  ASSERT_NE(at, std::string::npos);
  std::string glob = text.substr(at + key.size(), text.find('\n', at) - at - key.size());
  ASSERT_EQ(glob.rfind("%h/", 0), 0u) << glob;
  ScopedEnv home {"HOME", dir.str()};
  ScopedEnv xdg {"XDG_DATA_HOME", std::nullopt};
  support::ClearDataFolderCache();
  glob.replace(0, 2, dir.str());
  EXPECT_EQ(glob, support::SpoolFolder() + "*.dcm");
  support::ClearDataFolderCache();
}

}  // namespace
}  // namespace qh::test
