// From `lp` to the program in the printing user's session, through a real
// cupsd of the test's own with the queue "Quillharbor" on our backend, and
// the watcher service on its own event loop as the daemon runs it. The one
// stand-in is who is logged in (logind does not run here); the program
// started is a recorder that writes down who it runs as and what it got.

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "PortWatcherService.h"
#include "PrintPort.h"
#include "PrintingUsers.h"
#include "PrivateCups.h"
#include "platform/Log.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using portwatcher::HandOffResult;
using portwatcher::TJobStatus;

constexpr auto kJobLimit = std::chrono::seconds(30);

struct Report {
  int job;
  std::string printer;
  TJobStatus status;
  std::string user;
  std::string document;
  int copies;
  bool landscape;
  Clock::time_point at;
};

struct HandOff {
  std::string user;
  int job;
  HandOffResult result;
  Clock::time_point at;
};

// The real print server, with a count of the watchers' asks for events.
class CountingPrintServer final : public platform::PrintServer {
 public:
  CountingPrintServer(std::unique_ptr<platform::PrintServer> inner, std::atomic<int>& asks)
      : inner_(std::move(inner)), asks_(asks) {}
  std::optional<std::vector<platform::PrinterInfo>> printers(std::string* error) override {
    return inner_->printers(error);
  }
  int subscribe(const std::string& printer, std::string* error) override { return inner_->subscribe(printer, error); }
  std::optional<std::vector<platform::JobEvent>> notifications(int subscription, int& nextSequence, bool* gone,
                                                               std::string* error) override {
    ++asks_;
    return inner_->notifications(subscription, nextSequence, gone, error);
  }
  bool renew(int subscription, std::string* error) override { return inner_->renew(subscription, error); }
  void unsubscribe(int subscription) override { inner_->unsubscribe(subscription); }
  std::optional<platform::JobAttributes> job(int jobId, std::string* error) override { return inner_->job(jobId, error); }
  std::optional<std::vector<int>> finishedJobsAfter(const std::string& printer, int afterJobId,
                                                    std::string* error) override {
    return inner_->finishedJobsAfter(printer, afterJobId, error);
  }

 private:
  std::unique_ptr<platform::PrintServer> inner_;
  std::atomic<int>& asks_;
};

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run cupsd and act as other users";
    fs::permissions(dir.path(), fs::perms(0711));
    auto c = testUser("qhtest-carol", dir / "carol");
    auto d = testUser("qhtest-dave", dir / "dave");
    if (!c || !d) GTEST_SKIP() << "cannot create local users here";
    carol = *c;
    dave = *d;
    cups = std::make_unique<PrivateCups>(dir / "cups", QH_BACKEND);
    const auto added = cups->addQueue("Quillharbor", QH_PPD);
    ASSERT_EQ(added.status, 0) << added.err;
    ASSERT_EQ(cups->addQueue("Ward-Laser", QH_PPD).status, 0);
    fs::create_directories(dir / "common/Quillharbor");
    log::setUpFileLog({dir / "watcher.log"});
  }

  void TearDown() override {
    stopService();
    if (HasFailure() && cups) {
      std::cerr << "cupsd's log:\n";
      for (const auto& line : lines(cups->errorLog())) {
        if (line.rfind("D ", 0) != 0) std::cerr << line << "\n";
      }
      std::cerr << "\nthe service's log:\n"
                << readFile(dir / "watcher.log");
    }
    log::setUpNullLog();
  }

  void startService(const std::string& program = QH_RECORDER) {
    portwatcher::ServiceSettings settings;
    settings.handOff = {program, (dir / "common/Quillharbor").string() + "/"};
    settings.sessionRecheck = std::chrono::milliseconds(200);
    settings.cupsdConf = cups->conf();
    settings.handOff.heldJobs = cups->heldJobs();
    settings.jobSocket = cups->jobSocket();
    if (userManagerRun) settings.handOff.userManagerRun = *userManagerRun;
    const std::string socket = cups->socket();
    service = std::make_unique<portwatcher::TQuillharborPortWatcherSvc>(
        loop,
        [this, socket]() -> std::unique_ptr<platform::PrintServer> {
          return std::make_unique<CountingPrintServer>(platform::connectToCups(socket), asks);
        },
        sessions, settings);
    service->onJobReport = [this](const portwatcher::TJobInformation& info) {
      std::lock_guard lock(mutex);
      reports.push_back({info.JobID, info.PrinterName, info.Status, info.User, info.Document, info.Copies,
                         info.Orientation, Clock::now()});
    };
    service->onHandOff = [this](const std::string& user, int job, HandOffResult result) {
      std::lock_guard lock(mutex);
      handOffs.push_back({user, job, result, Clock::now()});
    };
    service->onEvent = [this](const std::string& text) {
      std::lock_guard lock(mutex);
      events.push_back(text);
    };
    loopThread = std::thread([this] { loop.run(); });
    loop.post([this] { service->NtServiceStart(); });
    ASSERT_TRUE(waitFor([&] { return hasEvent("startup:4 "); }, std::chrono::seconds(10)));
  }

  void stopService() {
    if (!loopThread.joinable()) return;
    loop.quit();
    loopThread.join();
    service.reset();
  }

  // Processes of `program` whose environment mentions `needle`.
  static std::vector<pid_t> processesOf(const std::string& program, const std::string& needle) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code linkError;
      if (fs::read_symlink(it->path() / "exe", linkError) != fs::path(program) || linkError) continue;
      if (readFile(it->path() / "environ").find(needle) == std::string::npos) continue;
      found.push_back(std::stoi(it->path().filename().string()));
    }
    return found;
  }

  bool hasEvent(const std::string& text) {
    std::lock_guard lock(mutex);
    return std::find(events.begin(), events.end(), text) != events.end();
  }

  std::vector<HandOff> handOffsOf(int job) {
    std::lock_guard lock(mutex);
    std::vector<HandOff> found;
    for (const auto& h : handOffs) {
      if (h.job == job) found.push_back(h);
    }
    return found;
  }

  std::vector<Report> reportsOf(int job) {
    std::lock_guard lock(mutex);
    std::vector<Report> found;
    for (const auto& r : reports) {
      if (r.job == job) found.push_back(r);
    }
    return found;
  }

  // Prints `content` as the user and waits for the job's first hand-off.
  int printAndWait(const TestUser& user, const std::string& content, const std::string& name) {
    writeFile(dir / name, content);
    const int job = cups->print(user.name, (dir / name).string());
    EXPECT_GT(job, 0);
    EXPECT_TRUE(waitFor([&] { return !handOffsOf(job).empty(); }, kJobLimit)) << "job " << job;
    return job;
  }

  // The recorder's record of its next start for the user, once written.
  std::map<std::string, std::string> awaitRecord(const TestUser& user, std::size_t count) {
    EXPECT_TRUE(waitFor([&] { return filesNamed(user.home, "started-", ".txt").size() >= count; },
                        std::chrono::seconds(10)));
    const auto records = filesNamed(user.home, "started-", ".txt");
    return records.size() >= count ? readRecord(records[count - 1]) : std::map<std::string, std::string> {};
  }

  // What the user's programs got, in the order they started.
  static std::vector<std::string> documentsInStartOrder(const TestUser& user) {
    std::vector<std::pair<long long, std::string>> starts;
    for (const auto& record : filesNamed(user.home, "started-", ".txt")) {
      auto doc = record;
      doc.replace_extension(".doc");
      starts.emplace_back(std::stoll(readRecord(record)["started.ns"]), readFile(doc));
    }
    std::sort(starts.begin(), starts.end());
    std::vector<std::string> docs;
    for (const auto& [at, doc] : starts) docs.push_back(doc);
    return docs;
  }

  std::string documentOf(const TestUser& user, std::size_t index) {
    auto docs = filesNamed(user.home, "started-", ".doc");
    std::sort(docs.begin(), docs.end(), [](const fs::path& a, const fs::path& b) {
      return fs::last_write_time(a) < fs::last_write_time(b);
    });
    return index < docs.size() ? readFile(docs[index]) : std::string();
  }

  void expectStartedAs(const TestUser& user, const std::map<std::string, std::string>& record) {
    EXPECT_EQ(record.at("uid"), std::to_string(user.uid));
    EXPECT_EQ(record.at("euid"), std::to_string(user.uid));
    EXPECT_EQ(record.at("gid"), std::to_string(user.gid));
    EXPECT_EQ(record.at("egid"), std::to_string(user.gid));
    std::set<gid_t> groups;
    std::stringstream list(record.at("groups"));
    for (std::string g; std::getline(list, g, ',');) groups.insert(static_cast<gid_t>(std::stoul(g)));
    EXPECT_EQ(groups, groupsOf(user));
    EXPECT_EQ(record.at("cwd"), (dir / "common/Quillharbor").string());
    EXPECT_EQ(record.at("file.uid"), std::to_string(user.uid));
    EXPECT_EQ(record.at("file.mode"), "600");
    // The session's environment and the user's own, nothing of the daemon's.
    std::map<std::string, std::string> env;
    for (const auto& [k, v] : record) {
      if (k.rfind("env.", 0) == 0) env[k.substr(4)] = v;
    }
    env.erase("LANG");
    const std::map<std::string, std::string> expected {
        {"HOME", user.home.string()},
        {"USER", user.name},
        {"LOGNAME", user.name},
        {"SHELL", "/usr/sbin/nologin"},
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"DISPLAY", ":99"},
        {"XDG_RUNTIME_DIR", (user.home / "run").string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (user.home / "run/bus").string()},
        {"XDG_SESSION_ID", "test-" + user.name},
    };
    EXPECT_EQ(env, expected);
  }

  TempDir dir;
  TestUser carol, dave;
  std::unique_ptr<PrivateCups> cups;
  TestSessions sessions;
  portwatcher::EventLoop loop;
  std::unique_ptr<portwatcher::TQuillharborPortWatcherSvc> service;
  std::thread loopThread;
  std::mutex mutex;
  std::vector<Report> reports;
  std::vector<HandOff> handOffs;
  std::vector<std::string> events;
  std::optional<std::string> userManagerRun;  // the stand-in for systemd-run, when a test gives one
  std::atomic<int> asks {0};  // the watchers' asks for job events
};

TEST_F(Printing, PrintedDocumentsReachTheProgramInTheUsersSessionOncePerJob) {
  sessions.logIn(carol);
  startService();
  const std::string pdf = onePagePdf("PDF for carol");
  const int pdfJob = printAndWait(carol, pdf, "letter.pdf");
  const auto record = awaitRecord(carol, 1);
  ASSERT_FALSE(record.empty());
  expectStartedAs(carol, record);
  EXPECT_EQ(documentOf(carol, 0), pdf);  // byte for byte as printed
  EXPECT_FALSE(fs::exists(carol.portFile()));

  const int psJob = printAndWait(carol, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto "
                                        "(PostScript for carol) show showpage\n", "report.ps");
  ASSERT_FALSE(awaitRecord(carol, 2).empty());
  EXPECT_EQ(documentOf(carol, 1).substr(0, 5), "%PDF-");  // CUPS made PDF of it

  // Reports that come late for a finished job start nothing more.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (const int job : {pdfJob, psJob}) {
    SCOPED_TRACE(job);
    const auto h = handOffsOf(job);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].result, HandOffResult::Started);
    EXPECT_EQ(h[0].user, carol.name);
    // The one quiet second after the job's last finished report.
    Clock::time_point lastFinished {};
    for (const auto& r : reportsOf(job)) {
      if (r.status == TJobStatus::jsCompleted && r.at < h[0].at) lastFinished = r.at;
    }
    ASSERT_NE(lastFinished, Clock::time_point {});
    EXPECT_GE(h[0].at - lastFinished, std::chrono::milliseconds(1000));
  }
  EXPECT_EQ(filesNamed(carol.home, "started-", ".txt").size(), 2u);
  EXPECT_TRUE(filesNamed(dave.home, "started-", ".txt").empty());
}

// Two jobs of one user close together: the second waits in the port behind
// the first instead of replacing it, and each reaches a program of its own,
// in the order they were printed.
TEST_F(Printing, TwoJobsOfOneUserInTheSameSecondAreBothHandedOffInOrder) {
  sessions.logIn(carol);
  startService();
  const std::string first = onePagePdf("first of two");
  const std::string second = onePagePdf("second of two");
  writeFile(dir / "first.pdf", first);
  writeFile(dir / "second.pdf", second);
  ASSERT_GT(cups->print(carol.name, (dir / "first.pdf").string()), 0);
  ASSERT_GT(cups->print(carol.name, (dir / "second.pdf").string()), 0);
  ASSERT_FALSE(awaitRecord(carol, 2).empty());
  EXPECT_EQ(documentOf(carol, 0), first);
  EXPECT_EQ(documentOf(carol, 1), second);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(filesNamed(carol.home, "started-", ".txt").size(), 2u);
  EXPECT_TRUE(fs::is_empty(carol.documents()));
}

// The real program, started by the hand-off in the user's session on an X
// server, finds the print file where it looks and opens its window on it.
TEST_F(Printing, TheProgramOpensItsWindowOnThePrintedDocumentInTheUsersSession) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const std::string display = ":" + std::to_string(500 + ::getpid() % 400);
  const std::string xvfb = "/usr/bin/Xvfb";
  std::vector<char*> argv {const_cast<char*>(xvfb.c_str()), const_cast<char*>(display.c_str()),
                           const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1366x768x24"),
                           const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
  pid_t server = -1;
  ASSERT_EQ(::posix_spawn(&server, xvfb.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  struct EndServer {
    pid_t pid;
    ~EndServer() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } endServer {server};
  ASSERT_TRUE(waitFor([&] { return fs::exists("/tmp/.X11-unix/X" + display.substr(1)); }, std::chrono::seconds(10)));

  sessions.logIn(carol, display);
  fs::create_directories(carol.home / "run");
  ::chown((carol.home / "run").c_str(), carol.uid, carol.gid);
  fs::permissions(carol.home / "run", fs::perms(0700));
  startService(QH_QUILLHARBOR_EXE);
  const int job = printAndWait(carol, onePagePdf("for the window"), "window.pdf");
  EXPECT_EQ(handOffsOf(job).at(0).result, HandOffResult::Started);
  const fs::path log = carol.home / ".local/share/Quillharbor/Quillharbor.log";
  const bool shown = waitFor([&] { return readFile(log).find("Window shown and PDF loaded") != std::string::npos; },
                             std::chrono::seconds(60));
  // The program waits for its user: end it as a session's end would.
  const auto pids = processesOf(QH_QUILLHARBOR_EXE, carol.home.string());
  EXPECT_EQ(pids.size(), 1u);
  for (const pid_t pid : pids) {
    struct stat st {};
    EXPECT_EQ(::stat(("/proc/" + std::to_string(pid)).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, carol.uid);
    ::kill(pid, SIGTERM);
  }
  EXPECT_TRUE(waitFor([&] { return processesOf(QH_QUILLHARBOR_EXE, carol.home.string()).empty(); },
                      std::chrono::seconds(30)));
  for (const pid_t pid : processesOf(QH_QUILLHARBOR_EXE, carol.home.string())) ::kill(pid, SIGKILL);
  ASSERT_TRUE(shown) << readFile(log);
  EXPECT_NE(readFile(log).find("1 pages"), std::string::npos);
  EXPECT_FALSE(fs::exists(carol.handedOff()));  // the program took it
}

// A user whose looks take long (their service manager does not answer) is
// looked at again after a minute, not every few seconds at every other
// user's cost; the others' jobs go on being handed off.
TEST_F(Printing, AUserWhoseLooksTakeLongIsNotLookedAtEveryFewSeconds) {
  sessions.logIn(dave);
  sessions.slowDown(carol, std::chrono::milliseconds(2100));
  startService();
  // Carol is not logged in: her job waits in her port, and is looked at again.
  const std::string carols = onePagePdf("carol's job");
  const int first = printAndWait(carol, carols, "carol.pdf");
  EXPECT_EQ(handOffsOf(first).at(0).result, HandOffResult::NoSession);
  ASSERT_TRUE(waitFor([&] { return readFile(dir / "watcher.log").find("Looked at slowly") != std::string::npos; },
                      std::chrono::seconds(10)));
  const int looks = sessions.looksAt(carol);
  const int job = printAndWait(dave, onePagePdf("dave's job"), "dave.pdf");
  EXPECT_EQ(handOffsOf(job).at(0).result, HandOffResult::Started);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // five more rechecks
  EXPECT_EQ(sessions.looksAt(carol), looks);
  EXPECT_EQ(readFile(carol.portFile()), carols);
}

// A print file moved for a start that then failed (or a program that ended
// before reading it) would hold up every later job of the user: with no
// program of the user running, it gets one more start, and the job waiting
// behind it follows.
TEST_F(Printing, APrintFileNoProgramReadGetsOneMoreStartAndTheNextJobFollows) {
  const fs::path data = carol.handedOff().parent_path();
  fs::create_directories(data);
  fs::create_directories(carol.documents());
  const std::string unread = onePagePdf("moved, never read");
  const std::string waiting = onePagePdf("waiting behind it");
  writeFile(carol.handedOff(), unread);
  writeFile(carol.portFile(), waiting);
  for (const auto& p : {carol.home / ".local", carol.home / ".local/share", data, carol.handedOff(), carol.documents(),
                        carol.portFile()}) {
    ASSERT_EQ(::chown(p.c_str(), carol.uid, carol.gid), 0) << p;
  }
  fs::permissions(data, fs::perms(0700));
  sessions.logIn(carol);
  startService();
  ASSERT_FALSE(awaitRecord(carol, 2).empty());
  EXPECT_EQ(documentOf(carol, 0), unread);
  EXPECT_EQ(documentOf(carol, 1), waiting);
  EXPECT_FALSE(fs::exists(carol.portFile()));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // three more looks start nothing more
  EXPECT_EQ(filesNamed(carol.home, "started-", ".txt").size(), 2u);
}

TEST_F(Printing, TwoUsersPrintingInTheSameSecondEachGetTheirOwnDocument) {
  sessions.logIn(carol);
  sessions.logIn(dave);
  startService();
  const std::string carols = onePagePdf("carol's patient");
  const std::string daves = onePagePdf("dave's patient");
  writeFile(dir / "carol.pdf", carols);
  writeFile(dir / "dave.pdf", daves);
  const int carolsJob = cups->print(carol.name, (dir / "carol.pdf").string());
  const int davesJob = cups->print(dave.name, (dir / "dave.pdf").string());
  ASSERT_TRUE(waitFor([&] { return !handOffsOf(carolsJob).empty() && !handOffsOf(davesJob).empty(); }, kJobLimit));
  for (const auto& [user, document] : {std::pair {carol, carols}, std::pair {dave, daves}}) {
    SCOPED_TRACE(user.name);
    const auto record = awaitRecord(user, 1);
    ASSERT_FALSE(record.empty());
    expectStartedAs(user, record);
    EXPECT_EQ(documentOf(user, 0), document);
    EXPECT_EQ(filesNamed(user.home, "started-", ".txt").size(), 1u);
  }
}

// A job the backend cannot write fails alone: the queue goes on printing for
// everybody else, and nothing is started for it.
TEST_F(Printing, AJobOfAUserUnknownHereFailsAloneAndStartsNothing) {
  sessions.logIn(carol);
  startService();
  // CUPS takes no job in a name it cannot prove: the user printed, and was
  // gone by the time the held job was let through.
  const auto gone = testUser("qhtest-nobody-here", dir / "gone");
  ASSERT_TRUE(gone);
  writeFile(dir / "nowhere.pdf", onePagePdf("from nowhere"));
  const int unknown = cups->print(gone->name, (dir / "nowhere.pdf").string(), "Quillharbor", {}, {"-H", "indefinite"});
  ASSERT_GT(unknown, 0) << cups->lastPrint().err;
  ASSERT_EQ(runProgram("/usr/sbin/userdel", {gone->name}, std::chrono::seconds(30)).status, 0);
  ASSERT_EQ(cups->run({"/usr/bin/lp", "-i", "Quillharbor-" + std::to_string(unknown), "-H", "resume"}).status, 0);
  ASSERT_TRUE(waitFor([&] { return !handOffsOf(unknown).empty(); }, kJobLimit));
  EXPECT_EQ(handOffsOf(unknown).at(0).result, HandOffResult::UnknownUser);
  // (CUPS's log escapes the quotes.)
  EXPECT_NE(cups->errorLog().find("not written: no user \\\"qhtest-nobody-here\\\" on this system"),
            std::string::npos);
  EXPECT_NE(cups->errorLog().find("[Job " + std::to_string(unknown) + "] Job aborted"), std::string::npos);
  const std::string pdf = onePagePdf("printed after the failed job");
  const int next = printAndWait(carol, pdf, "next.pdf");
  EXPECT_EQ(handOffsOf(next).at(0).result, HandOffResult::Started);
  ASSERT_FALSE(awaitRecord(carol, 1).empty());
  EXPECT_EQ(documentOf(carol, 0), pdf);
}

TEST_F(Printing, AJobWaitsForItsUsersLoginAndIsThenHandedOff) {
  startService();
  const std::string pdf = onePagePdf("printed before logging in");
  const int job = printAndWait(dave, pdf, "early.pdf");
  ASSERT_EQ(handOffsOf(job).at(0).result, HandOffResult::NoSession);
  EXPECT_EQ(readFile(dave.portFile()), pdf);  // kept, not lost
  EXPECT_TRUE(filesNamed(dave.home, "started-", ".txt").empty());

  sessions.logIn(dave);
  ASSERT_TRUE(waitFor([&] { return handOffsOf(job).size() == 2; }, std::chrono::seconds(10)));
  EXPECT_EQ(handOffsOf(job).at(1).result, HandOffResult::Started);
  const auto record = awaitRecord(dave, 1);
  ASSERT_FALSE(record.empty());
  expectStartedAs(dave, record);
  EXPECT_EQ(documentOf(dave, 0), pdf);
}

// The service does not remember across a restart what waits for a login:
// the login itself is the reason to look.
TEST_F(Printing, AJobKeptWhileTheServiceWasAwayIsHandedOffAtTheUsersLogin) {
  const std::string pdf = onePagePdf("kept over a restart");
  fs::create_directories(dave.documents());
  writeFile(dave.portFile(), pdf);
  for (const auto& p : {dave.documents(), dave.portFile()}) ::chown(p.c_str(), dave.uid, dave.gid);
  startService();
  sessions.logIn(dave);
  const auto record = awaitRecord(dave, 1);
  ASSERT_FALSE(record.empty());
  expectStartedAs(dave, record);
  EXPECT_EQ(documentOf(dave, 0), pdf);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // three more looks find nothing more to start
  EXPECT_EQ(filesNamed(dave.home, "started-", ".txt").size(), 1u);
}

TEST_F(Printing, MonitorWatchesEveryPrinterReportsInOrderAndOutlivesTheServer) {
  sessions.logIn(carol);
  startService();
  EXPECT_EQ(service->watchedPrinters(), (std::vector<std::string> {"Quillharbor", "Ward-Laser"}));
  writeFile(dir / "first.pdf", onePagePdf("before the restart"));
  const int first = cups->print(carol.name, (dir / "first.pdf").string(), "Quillharbor", {},
                                {"-n", "2", "-o", "orientation-requested=4", "-t", "Discharge letter"});
  ASSERT_GT(first, 0) << cups->lastPrint().err;
  ASSERT_TRUE(waitFor([&] { return !handOffsOf(first).empty(); }, kJobLimit));
  std::vector<TJobStatus> seen;
  for (const auto& r : reportsOf(first)) {
    if (seen.empty() || seen.back() != r.status) seen.push_back(r.status);
    EXPECT_EQ(r.user, carol.name);
    EXPECT_EQ(r.printer, "Quillharbor");
    EXPECT_EQ(r.document, "Discharge letter");
    EXPECT_EQ(r.copies, 2);
    EXPECT_TRUE(r.landscape);
  }
  EXPECT_EQ(seen, (std::vector<TJobStatus> {TJobStatus::jsNew, TJobStatus::jsProcessing, TJobStatus::jsCompleted}));

  // The print server goes away and comes back: the service keeps watching.
  cups->stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  cups->start();
  const std::string pdf = onePagePdf("after the restart");
  const int second = printAndWait(carol, pdf, "second.pdf");
  EXPECT_EQ(handOffsOf(second).at(0).result, HandOffResult::Started);
  ASSERT_FALSE(awaitRecord(carol, 2).empty());
  EXPECT_EQ(documentOf(carol, 1), pdf);
  EXPECT_NE(readFile(dir / "watcher.log").find("Printer Quillharbor watched again"), std::string::npos);
}

// The daemon as systemd runs it: it starts on the print server it is
// pointed at, stops on SIGTERM, and refuses to run without root.
TEST_F(Printing, DaemonRunsAsRootOnlyAndStopsWhenAsked) {
  const std::string common = (dir / "daemon-common").string();
  const auto asCarol = runProgram("/usr/bin/setpriv", {"--reuid=" + std::to_string(carol.uid),
                                                       "--regid=" + std::to_string(carol.gid), "--clear-groups",
                                                       "/usr/bin/env", "QUILLHARBOR_COMMON_DATA=" + common,
                                                       QH_DAEMON, "--cups-server", cups->socket(),
                                                       "--cupsd-conf", cups->conf(), "--job-socket",
                                                       cups->jobSocket()},
                                  std::chrono::seconds(30));
  EXPECT_EQ(asCarol.status, 1);
  EXPECT_NE(asCarol.err.find("must run as root"), std::string::npos) << asCarol.err;

  const std::string program = QH_DAEMON;
  const std::string server = cups->socket();
  const std::string env = "QUILLHARBOR_COMMON_DATA=" + common;
  const std::string socket = cups->jobSocket();
  std::vector<char*> argv {const_cast<char*>("/usr/bin/env"), const_cast<char*>(env.c_str()),
                           const_cast<char*>(program.c_str()), const_cast<char*>("--cups-server"),
                           const_cast<char*>(server.c_str()), const_cast<char*>("--job-socket"),
                           const_cast<char*>(socket.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, "/usr/bin/env", nullptr, nullptr, argv.data(), environ), 0);
  const fs::path log = fs::path(common) / "Quillharbor/QuillharborWatcher.log";
  EXPECT_TRUE(waitFor([&] { return readFile(log).find("startup:4") != std::string::npos; }, std::chrono::seconds(10)));
  ::kill(pid, SIGTERM);
  int status = -1;
  EXPECT_TRUE(waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10)));
  if (!WIFEXITED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(readFile(log).find("Printer = \"Quillharbor\""), std::string::npos);
}

// A restart of the service (a package upgrade) must not cost a document
// that waited in a port: it is handed off to the user logged in, once.
TEST_F(Printing, StartUpHandsOffPrintFilesLeftFromBeforeForUsersLoggedIn) {
  const std::string pdf = onePagePdf("left from before");
  for (const TestUser* u : {&carol, &dave}) {
    fs::create_directories(u->documents());
    writeFile(u->portFile(), pdf);
    for (const auto& p : {u->documents(), u->portFile()}) ::chown(p.c_str(), u->uid, u->gid);
  }
  sessions.logIn(carol);
  startService();
  EXPECT_TRUE(hasEvent(carol.documents().string()));
  const auto record = awaitRecord(carol, 1);
  ASSERT_FALSE(record.empty());
  expectStartedAs(carol, record);
  EXPECT_EQ(documentOf(carol, 0), pdf);
  EXPECT_FALSE(fs::exists(carol.portFile()));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // three more looks start nothing more
  EXPECT_EQ(filesNamed(carol.home, "started-", ".txt").size(), 1u);
  // Dave is not logged in: his job waits for his next login.
  EXPECT_EQ(readFile(dave.portFile()), pdf);
}

// An ordinary printer's traffic does not hold a hand-off: only our queues'
// finished jobs restart the quiet second.
TEST_F(Printing, AnotherQueuesTrafficDoesNotHoldAHandOff) {
  ASSERT_EQ(cups->addPlainQueue("Ward-Plain", QH_PPD).status, 0);
  sessions.logIn(carol);
  startService();
  writeFile(dir / "ward.txt", "a ward's print job\n");
  std::atomic<bool> busy {true};
  // A job every 0.3 s for 8 s at the most.
  std::thread ward([&] {
    for (int i = 0; i < 27 && busy; ++i) {
      cups->print(dave.name, (dir / "ward.txt").string(), "Ward-Plain");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int job = printAndWait(carol, onePagePdf("during the ward's traffic"), "busy.pdf");
  busy = false;
  ward.join();
  ASSERT_GT(job, 0);
  Clock::time_point finished {};
  for (const auto& r : reportsOf(job)) {
    if (r.status == TJobStatus::jsCompleted && r.printer == "Quillharbor") finished = r.at;
  }
  ASSERT_NE(finished, Clock::time_point {});
  const auto handedOff = handOffsOf(job).at(0).at;
  // The quiet second and a little: the ward printer was busy for seconds longer.
  EXPECT_LT(handedOff - finished, std::chrono::milliseconds(2500));
  EXPECT_EQ(handOffsOf(job).at(0).result, HandOffResult::Started);
}

// A held job is not on its way: the watcher asks at its idle rate while it
// waits and after it is cancelled (its end comes without an event).
TEST_F(Printing, AHeldJobDoesNotKeepTheWatcherAskingFast) {
  sessions.logIn(carol);
  startService();
  writeFile(dir / "held.pdf", onePagePdf("held"));
  const int job = cups->print(carol.name, (dir / "held.pdf").string(), "Quillharbor", {}, {"-H", "indefinite"});
  ASSERT_GT(job, 0) << cups->lastPrint().err;
  ASSERT_TRUE(waitFor([&] { return !reportsOf(job).empty(); }, std::chrono::seconds(10)));
  // Two printers asked twice a second for two seconds: about 8 asks; asking
  // every 50 ms for one of them would be 40 more.
  const auto asksOver = [&](std::chrono::seconds span) {
    const int before = asks;
    std::this_thread::sleep_for(span);
    return asks - before;
  };
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LT(asksOver(std::chrono::seconds(2)), 20) << "while held";
  ASSERT_EQ(cups->run({"/usr/bin/cancel", "Quillharbor-" + std::to_string(job)}).status, 0);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  EXPECT_LT(asksOver(std::chrono::seconds(2)), 20) << "after the cancel";
  EXPECT_TRUE(handOffsOf(job).empty());
}

// A queue on our backend made after the service started is watched from
// then on: its document reaches the user with a start of its own, not with
// the next job of another queue. Printed at once, before its watcher can
// have subscribed, its finished job is still handed off.
TEST_F(Printing, AQueueAddedLaterIsHandedOffToo) {
  sessions.logIn(carol);
  startService();
  ASSERT_EQ(cups->addQueue("Radiology-Letters", QH_PPD).status, 0);
  const std::string pdf = onePagePdf("printed to a queue added later");
  writeFile(dir / "later.pdf", pdf);
  const int job = cups->print(carol.name, (dir / "later.pdf").string(), "Radiology-Letters");
  ASSERT_GT(job, 0);
  ASSERT_TRUE(waitFor([&] { return !handOffsOf(job).empty(); }, kJobLimit));
  EXPECT_EQ(handOffsOf(job).at(0).result, HandOffResult::Started);
  ASSERT_FALSE(awaitRecord(carol, 1).empty());
  EXPECT_EQ(documentOf(carol, 0), pdf);
  EXPECT_TRUE(waitFor(
      [&] {
        const auto watched = service->watchedPrinters();
        return std::find(watched.begin(), watched.end(), "Radiology-Letters") != watched.end();
      },
      std::chrono::seconds(10)));
}

// Each user's hand-offs run apart: one whose hand-off hangs (here the look
// at their session takes 6 s, as when their session bus does not answer)
// delays neither another user's document nor the service's stop.
TEST_F(Printing, AUserWhoseHandOffHangsDelaysNobodyElse) {
  sessions.logIn(carol);
  sessions.logIn(dave);
  sessions.slowDown(carol, std::chrono::milliseconds(6000));
  startService();
  writeFile(dir / "carol.pdf", onePagePdf("carol's job"));
  ASSERT_GT(cups->print(carol.name, (dir / "carol.pdf").string()), 0);
  const int job = printAndWait(dave, onePagePdf("dave's job"), "dave.pdf");
  Clock::time_point finished {};
  for (const auto& r : reportsOf(job)) {
    if (r.status == TJobStatus::jsCompleted) finished = r.at;
  }
  ASSERT_NE(finished, Clock::time_point {});
  EXPECT_EQ(handOffsOf(job).at(0).result, HandOffResult::Started);
  // The quiet second and a little, not carol's six.
  EXPECT_LT(handOffsOf(job).at(0).at - finished, std::chrono::milliseconds(2500));
  const auto stopping = Clock::now();
  stopService();
  EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(5)) << "the stop waited for carol's hand-off";
  // Carol's worker, left to its child's time limit, ends before the users it acts for go.
  std::this_thread::sleep_for(std::chrono::seconds(7));
}

}  // namespace
}  // namespace qh::test

namespace qh::test {
namespace {

// "lp -U dave" run by carol. On a queue as the package makes it, CUPS takes
// the job's user from who carol proved to be: the document is hers. On a
// queue whose policy lets the client name the user, the backend writes
// nothing into dave's folder and the service refuses the hand-off, saying
// how to mend the queue.
TEST_F(Printing, AJobInAnotherUsersNameNeverReachesThem) {
  sessions.logIn(carol);
  sessions.logIn(dave);
  ASSERT_EQ(cups->addQueue("Ward-Open", QH_PPD, "default").status, 0);
  startService();
  const std::string pdf = onePagePdf("carol's letter in dave's name");
  writeFile(dir / "forged.pdf", pdf);

  // CUPS 2.4 refuses the job outright ("Unauthorized"); one that took it
  // would have to make it carol's.
  const int job = cups->print(carol.name, (dir / "forged.pdf").string(), "Quillharbor", dave.name);
  if (job > 0) {
    ASSERT_TRUE(waitFor([&] { return !handOffsOf(job).empty(); }, kJobLimit));
    EXPECT_EQ(handOffsOf(job).at(0).user, carol.name);
  } else {
    EXPECT_NE(cups->lastPrint().err.find("Unauthorized"), std::string::npos) << cups->lastPrint().err;
  }
  // Her own job on that queue is hers.
  const int own = printAndWait(carol, pdf, "own.pdf");
  EXPECT_EQ(handOffsOf(own).at(0).result, HandOffResult::Started);

  const int open = cups->print(carol.name, (dir / "forged.pdf").string(), "Ward-Open", dave.name);
  ASSERT_GT(open, 0) << cups->lastPrint().err;
  ASSERT_TRUE(waitFor([&] { return !handOffsOf(open).empty(); }, kJobLimit));
  EXPECT_EQ(handOffsOf(open).at(0).result, HandOffResult::Failed);
  EXPECT_TRUE(waitFor(
      [&] {
        std::lock_guard lock(mutex);
        return std::any_of(events.begin(), events.end(), [&](const std::string& e) {
          return e.find("Ward-Open") != std::string::npos && e.find("printer-op-policy=authenticated") != std::string::npos;
        });
      },
      std::chrono::seconds(5)));
  EXPECT_NE(cups->errorLog().find("not written for " + dave.name), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(filesNamed(dave.home, "started-", ".txt").empty());
  EXPECT_FALSE(fs::exists(dave.portFile()));
  EXPECT_EQ(filesNamed(carol.home, "started-", ".txt").size(), job > 0 ? 2u : 1u);
}

// A document the backend cannot write into the user's folder (here a
// Documents folder the user made read-only) is kept by root, the user is
// told once in their session, and the document opens once the folder takes
// it again.
TEST_F(Printing, ADocumentTheFolderCannotTakeIsKeptAndTheUserTold) {
  sessions.logIn(carol);
  startService();
  fs::create_directories(carol.documents());
  ASSERT_EQ(::chown(carol.documents().c_str(), carol.uid, carol.gid), 0);
  fs::permissions(carol.documents(), fs::perms(0500));
  const std::string pdf = onePagePdf("kept while the folder was read-only");
  const int job = printAndWait(carol, pdf, "ward-round.pdf");
  EXPECT_EQ(handOffsOf(job).at(0).result, HandOffResult::Held);
  const fs::path kept = fs::path(cups->heldJobs()) / std::to_string(carol.uid) / (std::to_string(job) + ".job");
  EXPECT_EQ(readFile(kept), pdf);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // several looks again
  const auto told = sessions.notifications();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].uid, carol.uid);
  EXPECT_NE(told[0].body.find("\"ward-round.pdf\""), std::string::npos) << told[0].body;
  EXPECT_NE(told[0].body.find("Permission denied"), std::string::npos) << told[0].body;
  EXPECT_TRUE(filesNamed(carol.home, "started-", ".txt").empty());
  // A later job waits behind the kept one, without a word more.
  const std::string later = onePagePdf("printed while the first was kept");
  const int second = printAndWait(carol, later, "later.pdf");
  EXPECT_EQ(handOffsOf(second).at(0).result, HandOffResult::Held);

  fs::permissions(carol.documents(), fs::perms(0700));
  ASSERT_FALSE(awaitRecord(carol, 2).empty());
  EXPECT_EQ(documentOf(carol, 0), pdf);
  EXPECT_EQ(documentOf(carol, 1), later);
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(printport::heldJobsOf(cups->heldJobs(), carol.uid).empty());
  EXPECT_EQ(sessions.notifications().size(), 1u);
}

// A busy ward: 200 jobs of one user and 20 of another, printed one after
// the other. Every document reaches its user exactly once, with a start of
// its own (none with nothing to show), in the order printed.
TEST_F(Printing, ManyJobsOfTwoUsersEachArriveOnceAndInOrder) {
  sessions.logIn(carol);
  sessions.logIn(dave);
  startService();
  std::map<std::string, std::vector<std::string>> printed;
  for (int k = 1; k <= 220; ++k) {
    const TestUser& user = k % 11 == 0 ? dave : carol;
    const std::string text = user.name + " job " + std::to_string(k);
    const std::string file = "many-" + std::to_string(k) + ".pdf";
    writeFile(dir / file, onePagePdf(text));
    ASSERT_GT(cups->print(user.name, (dir / file).string()), 0) << cups->lastPrint().err;
    printed[user.name].push_back(onePagePdf(text));
  }
  EXPECT_TRUE(waitFor(
      [&] {
        return filesNamed(carol.home, "started-", ".txt").size() >= 200 &&
               filesNamed(dave.home, "started-", ".txt").size() >= 20;
      },
      std::chrono::seconds(240)));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // no start comes after the last document
  const auto carols = documentsInStartOrder(carol);
  const auto daves = documentsInStartOrder(dave);
  EXPECT_EQ(carols.size(), 200u);
  EXPECT_EQ(daves.size(), 20u);
  EXPECT_TRUE(carols == printed[carol.name]) << "carol's documents lost, doubled, empty or out of order";
  EXPECT_TRUE(daves == printed[dave.name]) << "dave's documents lost, doubled, empty or out of order";
}

// The program starts as a transient unit of the user's own service manager
// (asked as the user, over the user's runtime folder and bus), so that it
// lives in the user's session rather than in this root service; where no
// manager answers, it is started directly.
TEST_F(Printing, TheProgramStartsThroughTheUsersServiceManagerWhereOneAnswers) {
  // Notes how it was asked and who asked, then starts the program as a
  // manager would (the environment it was given, its working folder).
  const fs::path manager = dir / "systemd-run";
  writeFile(manager,
            "#!/bin/sh\n"
            "{ echo \"uid=$(id -u)\"; echo \"runtime=$XDG_RUNTIME_DIR\"; echo \"args=$*\"; } > \"$HOME/manager.txt\"\n"
            "[ -e \"$HOME/no-manager\" ] && { echo 'Failed to connect to bus' >&2; exit 1; }\n"
            "wd=/\n"
            "while [ $# -gt 0 ]; do\n"
            "  case \"$1\" in\n"
            "    --setenv=*) export \"${1#--setenv=}\" ;;\n"
            "    --working-directory=*) wd=\"${1#--working-directory=}\" ;;\n"
            "    --) shift; break ;;\n"
            "  esac\n"
            "  shift\n"
            "done\n"
            "cd \"$wd\" && setsid \"$@\" </dev/null >/dev/null 2>&1 &\n");
  fs::permissions(manager, fs::perms(0755));
  userManagerRun = manager.string();
  sessions.logIn(carol);
  startService();

  const std::string pdf = onePagePdf("started by the user's manager");
  printAndWait(carol, pdf, "managed.pdf");
  const auto record = awaitRecord(carol, 1);
  EXPECT_EQ(documentOf(carol, 0), pdf);
  EXPECT_EQ(record.at("uid"), std::to_string(carol.uid));
  EXPECT_EQ(record.at("env.DISPLAY"), ":99");
  const auto asked = readRecord(carol.home / "manager.txt");
  EXPECT_EQ(asked.at("uid"), std::to_string(carol.uid));
  EXPECT_EQ(asked.at("runtime"), (carol.home / "run").string());
  EXPECT_NE(asked.at("args").find("--user"), std::string::npos) << asked.at("args");
  EXPECT_NE(asked.at("args").find("-- " + std::string(QH_RECORDER)), std::string::npos) << asked.at("args");

  // No manager answers: started all the same.
  writeFile(carol.home / "no-manager", "");
  const std::string direct = onePagePdf("started directly");
  const int job = printAndWait(carol, direct, "direct.pdf");
  EXPECT_EQ(handOffsOf(job).at(0).result, HandOffResult::Started);
  ASSERT_FALSE(awaitRecord(carol, 2).empty());
  EXPECT_EQ(documentOf(carol, 1), direct);
  EXPECT_NE(readFile(dir / "watcher.log").find("Failed to connect to bus"), std::string::npos);
}

// The soak run (not part of the suite; see the README): jobs of three users
// spread over some minutes, one of them hostile (every look at their
// session takes 3 s, and their Documents folder refuses writes for the
// first half). Counts the documents each user received exactly once and in
// order, what of the hostile user's still waits, and the service's memory
// and descriptors (it runs in this process) at the start and the end.
TEST_F(Printing, DISABLED_Soak) {
  const char* jobsText = std::getenv("QH_SOAK_JOBS");
  const char* minutesText = std::getenv("QH_SOAK_MINUTES");
  const int jobs = jobsText != nullptr ? std::atoi(jobsText) : 1000;
  const double minutes = minutesText != nullptr ? std::atof(minutesText) : 10.0;
  auto e = testUser("qhtest-erin", dir / "erin");
  ASSERT_TRUE(e);
  const TestUser erin = *e;
  sessions.logIn(carol);
  sessions.logIn(dave);
  sessions.logIn(erin);
  sessions.slowDown(erin, std::chrono::milliseconds(3000));
  fs::create_directories(erin.documents());
  ASSERT_EQ(::chown(erin.documents().c_str(), erin.uid, erin.gid), 0);
  fs::permissions(erin.documents(), fs::perms(0500));
  const auto usage = [] {
    long long rssKb = 0;
    for (const auto& line : lines(readFile("/proc/self/status"))) {
      if (line.rfind("VmRSS:", 0) == 0) rssKb = std::atoll(line.c_str() + 6);
    }
    long fds = std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    return std::make_pair(rssKb, fds);
  };
  startService();
  // The test's own records of every report would grow with the jobs and
  // count as the service's memory: not kept here.
  loop.post([this] {
    service->onJobReport = nullptr;
    service->onHandOff = nullptr;
    service->onEvent = nullptr;
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto before = usage();
  const auto began = Clock::now();
  const auto every = std::chrono::duration<double>(minutes * 60.0 / std::max(jobs, 1));
  std::map<std::string, std::vector<std::string>> printed;
  for (int k = 1; k <= jobs; ++k) {
    const TestUser& user = k % 20 == 0 ? erin : k % 2 == 0 ? dave : carol;
    const std::string text = user.name + " soak job " + std::to_string(k);
    writeFile(dir / "soak.pdf", onePagePdf(text));
    if (cups->print(user.name, (dir / "soak.pdf").string()) > 0) printed[user.name].push_back(onePagePdf(text));
    if (k == jobs / 2) fs::permissions(erin.documents(), fs::perms(0700));
    std::this_thread::sleep_until(began + std::chrono::duration_cast<Clock::duration>(every * k));
  }
  waitFor([&] { return documentsInStartOrder(carol).size() >= printed[carol.name].size() &&
                       documentsInStartOrder(dave).size() >= printed[dave.name].size(); },
          std::chrono::seconds(120));
  waitFor([&] { return documentsInStartOrder(erin).size() >= printed[erin.name].size(); }, std::chrono::seconds(300));
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const auto after = usage();
  std::ostringstream report;
  report << "soak: " << jobs << " jobs over " << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count()
         << " s\n";
  for (const TestUser* user : std::vector<const TestUser*> {&carol, &dave, &erin}) {
    const auto got = documentsInStartOrder(*user);
    const auto& want = printed[user->name];
    // The hostile user's own documents may still wait (their looks are
    // slow, so they come one a minute); what came must be in order.
    const bool exact = user == &erin ? got.size() <= want.size() && std::equal(got.begin(), got.end(), want.begin())
                                     : got == want;
    std::size_t waiting = printport::heldJobsOf(cups->heldJobs(), user->uid).size();
    std::error_code ec;
    for (fs::directory_iterator it(user->documents(), ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().rfind("QuillharborPort", 0) == 0) ++waiting;
    }
    report << "  " << user->name << ": printed " << want.size() << ", received " << got.size()
           << (exact ? ", each once and in order" : ", NOT each once and in order") << ", still waiting " << waiting
           << "\n";
    EXPECT_TRUE(exact) << user->name;
    EXPECT_EQ(got.size() + waiting, want.size()) << user->name << ": documents lost";
  }
  report << "  service memory " << before.first / 1024.0 << " -> " << after.first / 1024.0 << " MB, descriptors "
         << before.second << " -> " << after.second << "\n";
  std::cout << report.str();
  sessions.slowDown(erin, std::chrono::milliseconds(0));
  stopService();
  runProgram("/usr/sbin/userdel", {erin.name}, std::chrono::seconds(30));
}

}  // namespace
}  // namespace qh::test
