// The print port from both ends, without a print server: the CUPS backend
// writing a job as the job's user, and the daemon's hand-off taking it to
// the user's program. Both run as root; what a user (or another user)
// planted in the user's folders must never make them read or write a file
// that is not the user's own.

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "HandOff.h"
#include "PrintingUsers.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

// Members are public: the tables of cases set the scene through them.
class PrintPort : public ::testing::Test {
 public:
  void SetUp() override {
    // What the backend cannot write stays in the test's own folder.
    ::setenv("QUILLHARBOR_HELD_JOBS", (dir / "held").c_str(), 1);
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    fs::permissions(dir.path(), fs::perms(0711));
    auto c = testUser("qhtest-carol", dir / "carol");
    auto d = testUser("qhtest-dave", dir / "dave");
    if (!c || !d) GTEST_SKIP() << "cannot create local users here";
    carol = *c;
    dave = *d;
    job = onePagePdf("carol's job");
    writeFile(dir / "job.pdf", job);
    // A file only root may write, and a folder everybody may write: what an
    // attacker would like the root programs to overwrite or fill.
    writeFile(dir / "roots-file", "root's own\n");
    fs::permissions(dir / "roots-file", fs::perms(0666));
    fs::create_directories(dir / "open-folder");
    fs::permissions(dir / "open-folder", fs::perms(0777));
  }

  ProgramResult backend(const std::string& user, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args {"42", user, "job title", "1", ""};
    args.insert(args.end(), extra.begin(), extra.end());
    return runProgram(QH_BACKEND, args, std::chrono::seconds(30));
  }

  static void ownedBy(const TestUser& u, const fs::path& file) {
    fs::create_directories(file.parent_path());
    ::chown(file.parent_path().c_str(), u.uid, u.gid);
    ::chown(file.c_str(), u.uid, u.gid);
  }

  TempDir dir;
  TestUser carol, dave;
  std::string job;
};

TEST_F(PrintPort, BackendWritesTheJobAsTheUserIntoTheirDocumentsFolder) {
  const struct {
    const char* how;
    std::function<ProgramResult(PrintPort&)> print;
    std::string documents;  // under the home
  } cases[] = {
      {"file named by CUPS", [](PrintPort& t) { return t.backend(t.carol.name, {(t.dir / "job.pdf").string()}); },
       "Documents"},
      {"job on stdin",
       [](PrintPort& t) {
         return runProgram("/bin/sh", {"-c", std::string("exec \"$0\" 42 \"$1\" title 1 '' < \"$2\""), QH_BACKEND,
                                       t.carol.name, (t.dir / "job.pdf").string()});
       },
       "Documents"},
      {"job through a pipe from CUPS's filters",
       [](PrintPort& t) {
         return runProgram("/bin/sh", {"-c", std::string("cat \"$2\" | \"$0\" 42 \"$1\" title 1 ''"), QH_BACKEND,
                                       t.carol.name, (t.dir / "job.pdf").string()});
       },
       "Documents"},
      {"folder named in user-dirs.dirs",
       [](PrintPort& t) {
         writeFile(t.carol.home / ".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                             "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
         ownedBy(t.carol, t.carol.home / ".config/user-dirs.dirs");
         return t.backend(t.carol.name, {(t.dir / "job.pdf").string()});
       },
       "Dokumente"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const auto r = c.print(*this);
    EXPECT_EQ(r.status, 0) << r.err;
    const fs::path folder = carol.home / c.documents;
    const fs::path port = folder / "QuillharborPort";
    EXPECT_EQ(readFile(port), job);
    struct stat st {};
    ASSERT_EQ(::lstat(port.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, carol.uid);
    EXPECT_EQ(st.st_gid, carol.gid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Nothing half-written is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
    fs::remove_all(carol.home / ".config");
  }
}

// A job not yet taken by the daemon is never replaced: the next one waits
// behind it under its job's number.
TEST_F(PrintPort, BackendQueuesAJobBehindOneStillWaiting) {
  ASSERT_EQ(backend(carol.name, {(dir / "job.pdf").string()}).status, 0);
  writeFile(dir / "second.pdf", "%PDF-1.4 second\n");
  ASSERT_EQ(runProgram(QH_BACKEND, {"43", carol.name, "t", "1", "", (dir / "second.pdf").string()}).status, 0);
  EXPECT_EQ(readFile(carol.portFile()), job);
  EXPECT_EQ(readFile(carol.documents() / "QuillharborPort.43"), "%PDF-1.4 second\n");
}

// A job of no person's account fails; a person's job whose port cannot be
// written as theirs is kept by root (root's alone) for a later hand-off.
// Either way nothing is written where the user should not write.
TEST_F(PrintPort, BackendWritesOnlyAsItsOwnUserAndKeepsAPersonsJobItCannotWrite) {
  const struct {
    const char* attack;
    std::string user;
    std::function<void(PrintPort&)> plant;
    const char* said;
  } cases[] = {
      {"a user the system does not know", "qhtest-nobody-here", [](PrintPort&) {}, "no user \"qhtest-nobody-here\""},
      {"a job of root", "root", [](PrintPort&) {}, "user root (uid 0) is a system account"},
      {"a job of the print system's account", "lp", [](PrintPort&) {}, "user lp (uid 7) is a system account"},
      {"a job of the web server's account", "www-data", [](PrintPort&) {}, "user www-data (uid 33) is a system account"},
      {"the print file is a link to root's file", "qhtest-carol",
       [](PrintPort& t) {
         fs::create_directories(t.carol.documents());
         fs::create_symlink(t.dir / "roots-file", t.carol.portFile());
         ownedBy(t.carol, t.carol.documents());
       },
       "link"},
      {"the Documents folder is a link to a folder anybody may write", "qhtest-carol",
       [](PrintPort& t) { fs::create_directory_symlink(t.dir / "open-folder", t.carol.documents()); }, "link"},
      {"the print file belongs to another user", "qhtest-carol",
       [](PrintPort& t) {
         fs::create_directories(t.carol.documents());
         ::chown(t.carol.documents().c_str(), t.carol.uid, t.carol.gid);
         writeFile(t.carol.portFile(), "dave's\n");
         ::chown(t.carol.portFile().c_str(), t.dave.uid, t.dave.gid);
       },
       "another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attack);
    c.plant(*this);
    const auto r = backend(c.user, {(dir / "job.pdf").string()});
    const bool person = c.user == carol.name;
    EXPECT_EQ(r.status, person ? 0 : 1);
    EXPECT_NE(r.err.find(person ? "WARNING: Quillharbor job 42" : "ERROR: Quillharbor job 42"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    const fs::path kept = dir / "held" / std::to_string(carol.uid) / "42.job";
    EXPECT_EQ(fs::exists(kept), person);
    if (person) {
      EXPECT_EQ(readFile(kept), job);
      EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms(0600));
      EXPECT_EQ(fs::status(kept.parent_path()).permissions() & fs::perms::all, fs::perms(0700));
      fs::remove_all(dir / "held");
    }
    EXPECT_EQ(readFile(dir / "roots-file"), "root's own\n");
    EXPECT_TRUE(fs::is_empty(dir / "open-folder"));
    if (fs::is_regular_file(fs::symlink_status(carol.portFile()))) {
      EXPECT_EQ(readFile(carol.portFile()), "dave's\n");
    }
    EXPECT_FALSE(fs::exists("/root/Documents/QuillharborPort"));
    fs::remove_all(carol.documents());
  }
}

TEST_F(PrintPort, BackendNamesItsDeviceForDiscovery) {
  const auto r = runProgram(QH_BACKEND, {}, std::chrono::seconds(10));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "direct quillharbor \"Quillharbor\" \"Quillharbor print port\"\n");
}

// The hand-off takes the file as the user: a link planted at either end, or
// a print file that is not the user's, stops it before anything is read,
// written or started.
TEST_F(PrintPort, HandOffRefusesWhatIsNotTheUsersOwn) {
  TestSessions sessions;
  sessions.logIn(carol);
  fs::create_directories(dir / "common");
  portwatcher::JobHandOff handOff(sessions, {QH_RECORDER, (dir / "common").string() + "/"});
  const struct {
    const char* attack;
    std::function<void(PrintPort&)> plant;
  } cases[] = {
      {"the print file is a link to root's file",
       [](PrintPort& t) {
         fs::create_directories(t.carol.documents());
         ::chown(t.carol.documents().c_str(), t.carol.uid, t.carol.gid);
         fs::create_symlink(t.dir / "roots-file", t.carol.portFile());
       }},
      {"the program's print file is a link to root's file",
       [](PrintPort& t) {
         ASSERT_EQ(t.backend(t.carol.name, {(t.dir / "job.pdf").string()}).status, 0);
         fs::create_directories(t.carol.handedOff().parent_path());
         fs::create_symlink(t.dir / "roots-file", t.carol.handedOff());
         for (fs::path p = t.carol.handedOff().parent_path(); p != t.carol.home; p = p.parent_path()) {
           ::chown(p.c_str(), t.carol.uid, t.carol.gid);
         }
       }},
      {"the Documents folder is a link",
       [](PrintPort& t) {
         fs::create_directory_symlink(t.dir / "open-folder", t.carol.documents());
         writeFile(t.dir / "open-folder/QuillharborPort", "planted\n");
         ::chown((t.dir / "open-folder/QuillharborPort").c_str(), t.carol.uid, t.carol.gid);
       }},
      {"the print file belongs to another user",
       [](PrintPort& t) {
         fs::create_directories(t.carol.documents());
         ::chown(t.carol.documents().c_str(), t.carol.uid, t.carol.gid);
         writeFile(t.carol.portFile(), "dave's\n");
         ::chown(t.carol.portFile().c_str(), t.dave.uid, t.dave.gid);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attack);
    c.plant(*this);
    std::vector<std::string> events;
    const auto result = handOff.handOff(carol.name, 7, [&](const std::string& e) { events.push_back(e); });
    EXPECT_EQ(result, portwatcher::HandOffResult::Failed);
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back().find("not handed off"), std::string::npos) << events.back();
    EXPECT_EQ(readFile(dir / "roots-file"), "root's own\n");
    EXPECT_TRUE(filesNamed(carol.home, "started-", ".txt").empty());
    // What was refused stays where it was, for the user to see.
    EXPECT_TRUE(fs::exists(fs::symlink_status(carol.portFile())) || fs::exists(dir / "open-folder/QuillharborPort"));
    fs::remove_all(carol.documents());
    fs::remove_all(carol.home / ".local");
    for (const auto& e : fs::directory_iterator(dir / "open-folder")) fs::remove(e.path());
  }
}

}  // namespace
}  // namespace qh::test
