// Root's programs acting for a user: whatever that user does to the process
// working for them, or plants in their folders, root's side is not kept
// waiting, and nothing is done for the system's own accounts.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "HandOff.h"
#include "PrintingUsers.h"
#include "platform/Files.h"
#include "platform/StartAsUser.h"
#include "platform/UserAccounts.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

class ActingForUsers : public ::testing::Test {
 public:
  void SetUp() override {
    // What the backend cannot write stays in the test's own folder.
    ::setenv("QUILLHARBOR_HELD_JOBS", (dir / "held").c_str(), 1);
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    fs::permissions(dir.path(), fs::perms(0711));
    auto c = testUser("qhtest-carol", dir / "carol");
    if (!c) GTEST_SKIP() << "cannot create local users here";
    carol = *c;
    std::string error;
    const auto account = platform::lookUpUser(carol.name, &error);
    ASSERT_TRUE(account) << error;
    account_ = *account;
  }

  void ownedByCarol(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), carol.uid, carol.gid), 0); }

  TempDir dir;
  TestUser carol;
  platform::UserAccount account_;
};

// The child working as the user says its pid through `pids` before it does
// what the case says; afterwards that pid must be gone, reaped and all.
TEST_F(ActingForUsers, WorkThatDoesNotEndInTimeIsKilledAndReaped) {
  const struct {
    const char* what;
    std::function<void()> hang;
  } cases[] = {
      {"the user stops the process", [] { ::raise(SIGSTOP); }},
      {"the work waits for ever",
       [] {
         for (;;) ::pause();
       }},
      {"the work waits on a FIFO of the user's",
       [this] {
         const auto fifo = (carol.home / "fifo").string();
         ::open(fifo.c_str(), O_RDONLY);  // no writer ever comes
       }},
  };
  ASSERT_EQ(::mkfifo((carol.home / "fifo").c_str(), 0600), 0);
  ownedByCarol(carol.home / "fifo");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    std::string said;
    const int result = platform::runAsUser(
        account_,
        [&](std::string*) {
          const pid_t self = ::getpid();
          if (::write(pids[1], &self, sizeof self) != sizeof self) return 1;
          c.hang();
          return 0;
        },
        &said, milliseconds(1500));
    ::close(pids[1]);
    pid_t worker = -1;
    const bool reachedTheHang = ::read(pids[0], &worker, sizeof worker) == static_cast<ssize_t>(sizeof worker);
    ::close(pids[0]);
    EXPECT_EQ(result, -1);
    EXPECT_NE(said.find("did not end within 1500 ms and was stopped"), std::string::npos) << said;
    // This test starts no other child: none left means the worker was reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // (A machine too busy to get the child that far in time tests only the kill.)
    if (reachedTheHang) {
      EXPECT_EQ(::kill(worker, 0), -1);
      EXPECT_EQ(errno, ESRCH);
    }
  }
}

TEST_F(ActingForUsers, WorkRunsAsTheUserWithDefaultSignalsAndItsExceptionsStayInTheChild) {
  // The daemon takes SIGTERM through its loop, blocked everywhere else.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &old), 0);
  const pid_t test = ::getpid();
  const struct {
    const char* what;
    platform::WorkAsUser work;
    int result;
    std::string said;
  } cases[] = {
      {"who it runs as",
       [](std::string* said) {
         *said = std::to_string(::getuid()) + " " + std::to_string(::geteuid()) + " " + std::to_string(::getgid());
         return 7;
       },
       7, std::to_string(carol.uid) + " " + std::to_string(carol.uid) + " " + std::to_string(carol.gid)},
      {"signals as a new program has them",
       [](std::string* said) {
         sigset_t mask;
         ::sigprocmask(SIG_SETMASK, nullptr, &mask);
         struct sigaction term {};
         ::sigaction(SIGTERM, nullptr, &term);
         *said = sigismember(&mask, SIGTERM) ? "blocked" : term.sa_handler == SIG_DFL ? "default" : "handled";
         return 0;
       },
       0, "default"},
      {"an exception of the work",
       [test](std::string* said) -> int {
         *said = "half";
         // Were it to escape, this test would go on in the child too.
         if (::getpid() != test) throw std::runtime_error("the disk went away");
         return 0;
       },
       -1, "the work as the user failed: the disk went away"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string said;
    EXPECT_EQ(platform::runAsUser(account_, c.work, &said), c.result);
    EXPECT_EQ(said, c.said);
    ASSERT_EQ(::getpid(), test);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Work on the user's files has the user's rights there (what it makes is
// theirs, root's private file stays closed) but stays root's process: the
// user cannot stop it, so a job's copy cannot be held up that way.
TEST_F(ActingForUsers, FileWorkHasTheUsersFileRightsButTheUserCannotStopIt) {
  fs::create_directories(dir / "carols");
  ASSERT_EQ(::chown((dir / "carols").c_str(), carol.uid, carol.gid), 0);
  writeFile(dir / "roots", "root only");
  fs::permissions(dir / "roots", fs::perms(0600));
  const std::string home = (dir / "carols").string();
  const std::string roots = (dir / "roots").string();
  // The work names its pid, then waits for the user's attempt to stop it,
  // made from outside as the user would. Were it stopped, the work would
  // never end and would run out of its time.
  const fs::path pidFile = dir / "carols/pid";
  const fs::path tried = dir / "tried";
  int stopped = -1;
  std::thread user([&] {
    if (!waitFor([&] { return !readFile(pidFile).empty(); }, std::chrono::seconds(5))) return;
    stopped = runProgram("/usr/bin/setpriv", {"--reuid=" + std::to_string(carol.uid), "--regid=" +
                                              std::to_string(carol.gid), "--clear-groups", "/bin/kill", "-STOP",
                                              readFile(pidFile)},
                         seconds(10))
                  .status;
    writeFile(tried, "");
  });
  std::string said;
  const int result = platform::runAsUser(
      account_,
      [&](std::string* text) {
        const int made = ::open((home + "/made").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        struct stat st {};
        if (made < 0 || ::fstat(made, &st) != 0) return 1;
        ::close(made);
        const bool rootsOpens = ::open(roots.c_str(), O_RDONLY | O_CLOEXEC) >= 0;
        writeFile(pidFile, std::to_string(::getpid()));
        for (int i = 0; i < 250 && !fs::exists(tried); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // No capability of root's is in effect (the disk quota applies).
        std::string capabilities;
        for (const auto& line : lines(readFile("/proc/self/status"))) {
          if (line.rfind("CapEff:", 0) == 0) capabilities = line.substr(line.find_first_not_of(" \t", 7));
        }
        *text = std::to_string(st.st_uid) + " " + std::to_string(st.st_gid) + (rootsOpens ? " opened" : " closed") +
                (platform::ownFilesUid() == carol.uid ? " own" : "") + " caps " + capabilities;
        return 0;
      },
      &said, std::chrono::seconds(10), platform::Identity::Files);
  user.join();
  EXPECT_EQ(result, 0) << said;
  EXPECT_NE(stopped, 0) << "the user stopped the process working for them";
  EXPECT_EQ(said, std::to_string(carol.uid) + " " + std::to_string(carol.gid) + " closed own caps 0000000000000000");
}

// Read as the user; only a regular file of theirs counts, and nothing there
// can keep the reader waiting.
TEST_F(ActingForUsers, DocumentsFolderComesOnlyFromARegularFile) {
  const fs::path config = carol.home / ".config";
  const fs::path dirs = config / "user-dirs.dirs";
  const std::string elsewhere = "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n";
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string folder;  // under the home
  } cases[] = {
      {"a regular file", [&] { writeFile(dirs, elsewhere); }, "Elsewhere"},
      {"no file", [] {}, "Documents"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(dirs.c_str(), 0600), 0); }, "Documents"},
      {"a link to a regular file",
       [&] {
         writeFile(config / "real-dirs", elsewhere);
         ownedByCarol(config / "real-dirs");
         fs::create_symlink(config / "real-dirs", dirs);
       },
       "Documents"},
      {"a folder", [&] { fs::create_directory(dirs); }, "Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(config);
    fs::create_directories(config);
    ownedByCarol(config);
    c.plant();
    if (fs::exists(fs::symlink_status(dirs))) ownedByCarol(dirs);
    std::string said;
    const int result = platform::runAsUser(
        account_,
        [&](std::string* text) {
          *text = platform::documentsFolderOf(carol.home.string());
          return 0;
        },
        &said);
    EXPECT_EQ(result, 0) << said;
    EXPECT_EQ(said, (carol.home / c.folder).string());
  }
}

TEST_F(ActingForUsers, SystemAccountsAreNotActedFor) {
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"root", "is a system account"},
      {"daemon", "is a system account"},
      {"lp", "is a system account"},
      {"www-data", "is a system account"},
      {"nobody", "is a system account"},
      {"qhtest-nobody-here", "no user \"qhtest-nobody-here\" on this system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const passwd* pw = ::getpwnam(c.name);
    if (c.expected == "is a system account" && pw == nullptr) continue;  // not on every system
    std::string error;
    EXPECT_FALSE(platform::lookUpUser(c.name, &error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    if (pw != nullptr) {
      error.clear();
      EXPECT_FALSE(platform::lookUpUser(pw->pw_uid, &error));
      EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
  }
  EXPECT_EQ(platform::firstPersonUid(), 1000u);  // this machine's /etc/login.defs
  std::string error;
  EXPECT_TRUE(platform::lookUpUser(carol.uid, &error)) << error;
}

// Even with a session (a service's account may own one), a job attributed
// to a service is left alone: nothing is taken from its folders or started.
TEST_F(ActingForUsers, HandOffRefusesTheJobsOfSystemAccounts) {
  TestSessions sessions;
  fs::create_directories(dir / "common");
  portwatcher::JobHandOff handOff(sessions, {QH_RECORDER, (dir / "common").string() + "/"});
  for (const char* name : {"root", "lp", "www-data"}) {
    SCOPED_TRACE(name);
    const passwd* pw = ::getpwnam(name);
    if (pw == nullptr) continue;
    sessions.logIn(TestUser {name, pw->pw_uid, pw->pw_gid, pw->pw_dir});
    std::vector<std::string> events;
    EXPECT_EQ(handOff.handOff(name, 9, [&](const std::string& e) { events.push_back(e); }),
              portwatcher::HandOffResult::UnknownUser);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("not handed off: user " + std::string(name) + " (uid " + std::to_string(pw->pw_uid) +
                             ") is a system account"),
              std::string::npos)
        << events[0];
  }
  EXPECT_TRUE(fs::is_empty(dir / "common"));
}

// A job handed to the backend by a job whose user's part never ends: the
// backend, root, ends the job after its minute and fails it with a reason.
TEST_F(ActingForUsers, BackendFailsAJobWhoseUsersPartDoesNotEnd) {
  const fs::path fifo = dir / "never-ending-job";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Held open and never finished: the child copying the job waits for more.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "%PDF-1.4\n", 9), 9);
  const auto r = runProgram(QH_BACKEND, {"77", carol.name, "title", "1", "", fifo.string()}, seconds(150));
  ::close(writer);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: Quillharbor job 77: the work as user qhtest-carol did not end within 60 s and was "
                       "stopped"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(carol.portFile()));
  // Nothing of the job goes on running for the user (the child is a copy of the backend).
  EXPECT_EQ(runProgram("/usr/bin/pgrep", {"-f", std::string(QH_BACKEND) + " 77 "}, seconds(10)).status, 1);
}

TEST_F(ActingForUsers, StartedProgramGetsNoDescriptorOfTheStarter) {
  // Left open across exec by mistake somewhere in the daemon.
  const int opened = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  const int leaked = ::fcntl(opened, F_DUPFD, 57);
  ::close(opened);
  ASSERT_EQ(leaked, 57);
  const fs::path out = carol.home / "descriptors";
  platform::ProgramStart start;
  start.program = "/bin/sh";
  // The glob is expanded before the redirection opens the file.
  start.arguments = {"-c", "echo /proc/$$/fd/* > \"$0\".part && mv \"$0\".part \"$0\"", out.string()};
  start.environment = {{"PATH", "/usr/bin:/bin"}};
  start.workingFolder = carol.home.string();
  std::string error;
  ASSERT_TRUE(platform::startAsUser(account_, start, &error)) << error;
  ::close(leaked);
  ASSERT_TRUE(waitFor([&] { return fs::exists(out); }, milliseconds(10000)));
  const std::string listed = readFile(out);
  EXPECT_EQ(listed.find("/57"), std::string::npos) << listed;
  for (const char* fd : {"/0", "/1", "/2"}) EXPECT_NE(listed.find(fd), std::string::npos) << listed;
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, carol.uid);
}

TEST_F(ActingForUsers, StartOfAProgramThatIsNotThereFails) {
  platform::ProgramStart start;
  start.program = (dir / "no-such-program").string();
  start.workingFolder = carol.home.string();
  std::string error;
  EXPECT_FALSE(platform::startAsUser(account_, start, &error));
  EXPECT_NE(error.find("no-such-program: No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace qh::test
