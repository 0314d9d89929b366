// Two real users of one workstation print while the archive is away: each
// one's document waits in that user's own folder, out of the other's reach,
// and reaches the archive it was meant for once it answers. Runs as root,
// which creates the users and runs each one's programs as that user.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/DicomPeers.h"
#include "common/PdfFixtures.h"
#include "common/RunProgram.h"
#include "common/TestSupport.h"
#include "support/Elements.h"
#include "toolkit/OrvaneDicom.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

struct LocalUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  fs::path home;
  fs::path data() const { return home / "data/Quillharbor"; }
};

// The user, created as a system user without a home when missing.
std::optional<LocalUser> localUser(const std::string& name) {
  if (::getpwnam(name.c_str()) == nullptr) {
    const auto r = runProgram("/usr/sbin/useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                                                    name},
                              std::chrono::seconds(30));
    if (r.status != 0) return std::nullopt;
  }
  const passwd* pw = ::getpwnam(name.c_str());
  if (pw == nullptr) return std::nullopt;
  return LocalUser {name, pw->pw_uid, pw->pw_gid, {}};
}

class SeveralUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to create users and act as them";
    auto a = localUser("qhtest-alice");
    auto b = localUser("qhtest-bob");
    if (!a || !b) GTEST_SKIP() << "cannot create local users here";
    // Each user may pass through the test's folder, and nothing more.
    fs::permissions(dir.path(), fs::perms(0711));
    for (LocalUser* u : {&*a, &*b}) {
      u->home = dir / u->name;
      fs::create_directories(u->home / "tmp");
      for (const auto& p : {u->home, u->home / "tmp"}) ASSERT_EQ(::chown(p.c_str(), u->uid, u->gid), 0);
      // Homes open to others, as many are: only the program's own folders keep the other user out.
      fs::permissions(u->home, fs::perms(0755));
    }
    alice = *a;
    bob = *b;
  }
  void TearDown() override { killProcessesOf(QH_KESTRELRUN, dir.str()); }

  // Runs a program as the user, in a fresh environment of that user's own.
  ProgramResult runAs(const LocalUser& u, const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all {"--reuid=" + std::to_string(u.uid), "--regid=" + std::to_string(u.gid),
                                  "--init-groups", "--reset-env", "--", "/usr/bin/env",
                                  "HOME=" + u.home.string(), "XDG_DATA_HOME=" + (u.home / "data").string(),
                                  "TMPDIR=" + (u.home / "tmp").string(),
                                  "QUILLHARBOR_COMMON_DATA=" + (dir / "common").string(),
                                  "QUILLHARBOR_SITE_CONF=" + (dir / "site.conf").string(),
                                  "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin", program};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram("/usr/bin/setpriv", all, std::chrono::seconds(60));
  }

  // The user prints a document for the patient to the archive on `port`.
  ProgramResult print(const LocalUser& u, int port, const std::string& patient) {
    const auto pdf = u.home / "document.pdf";
    writePdf(pdf.string(), {{}});
    EXPECT_EQ(::chown(pdf.c_str(), u.uid, u.gid), 0);
    return runAs(u, QH_SEND_TOOL,
                 {"--host", "127.0.0.1", "--port", std::to_string(port), "--aet", "ARCHIVE", "--timeout", "5",
                  "--set", "PatientName_0010_0010=" + patient, pdf.string()});
  }

  static std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == extension) files.push_back(it->path());
    }
    return files;
  }

  static std::vector<std::string> patientsIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::unique_ptr<toolkit::TDcmDataSet> ds;
      if (toolkit::LoadFile(it->path().string(), ds).Good()) {
        names.push_back(support::GetStringElement(*ds, 0x0010, 0x0010));
      }
    }
    return names;
  }

  TempDir dir;
  LocalUser alice, bob;
};

TEST_F(SeveralUsers, EachUsersDocumentWaitsPrivatelyAndReachesItsOwnArchive) {
  const int alicesPort = freeLoopbackPort();
  const int bobsPort = freeLoopbackPort();
  const auto alicePrinted = print(alice, alicesPort, "ALICE^PATIENT");
  const auto bobPrinted = print(bob, bobsPort, "BOB^PATIENT");
  EXPECT_EQ(alicePrinted.status, 3) << alicePrinted.out << alicePrinted.err;
  EXPECT_EQ(bobPrinted.status, 3) << bobPrinted.out << bobPrinted.err;

  for (const LocalUser* u : {&alice, &bob}) {
    SCOPED_TRACE(u->name);
    const auto spooled = filesIn(u->data() / "Spool", ".dcm");
    ASSERT_EQ(spooled.size(), 1u);
    for (const fs::path& p : {u->data(), u->data() / "Spool", spooled[0]}) {
      struct stat st {};
      ASSERT_EQ(::stat(p.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, u->uid) << p;
      EXPECT_EQ(st.st_mode & 077, 0u) << p;
    }
  }

  // What a hostile second user tries against the first, in her home that he
  // may look into: reading her document, pointing her spooled document at
  // another archive, squatting her spooler's lock, planting a link under her
  // log's name.
  const auto spooled = filesIn(alice.data() / "Spool", ".dcm").at(0);
  const auto dest = fs::path(spooled).replace_extension(".dest");
  const std::string recorded = readFile(dest);
  const struct {
    const char* attack;
    std::vector<std::string> command;
  } attacks[] = {
      {"read the spooled document", {"/bin/cat", spooled.string()}},
      {"list the spool folder", {"/bin/ls", (alice.data() / "Spool").string()}},
      {"rewrite the destination",
       {"/bin/sh", "-c", "echo Host=127.0.0.1 > '" + dest.string() + "'"}},
      {"squat the spooler lock",
       {"/usr/bin/touch", (alice.data() / "Spool" / (".Kestrelrun." + std::to_string(alice.uid) + ".lock")).string()}},
      {"plant a link as the log", {"/bin/ln", "-s", "/dev/null", (alice.data() / "Kestrelrun.log").string()}},
  };
  for (const auto& a : attacks) {
    SCOPED_TRACE(a.attack);
    const auto r = runAs(bob, a.command.front(), {a.command.begin() + 1, a.command.end()});
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_EQ(readFile(dest), recorded);

  // The archives come back; each user's spooler delivers that user's document where it was meant to go.
  const auto alicesArchive = dir / "alices-archive";
  const auto bobsArchive = dir / "bobs-archive";
  fs::create_directories(alicesArchive);
  fs::create_directories(bobsArchive);
  auto a = startStorescp(alicesArchive.string(), alicesPort);
  auto b = startStorescp(bobsArchive.string(), bobsPort);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline &&
         !(filesIn(alice.data() / "Spool", ".dcm").empty() && filesIn(bob.data() / "Spool", ".dcm").empty())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(patientsIn(alicesArchive), std::vector<std::string> {"ALICE^PATIENT"});
  EXPECT_EQ(patientsIn(bobsArchive), std::vector<std::string> {"BOB^PATIENT"});
  EXPECT_TRUE(filesIn(alice.data() / "Failed", ".dcm").empty());
  EXPECT_TRUE(filesIn(bob.data() / "Failed", ".dcm").empty());
}

// A spool folder that lets the spooler read but not remove (a file system
// gone read-only, say): what was delivered would be sent again by every
// start of the spooler (each print, each login), so it is not sent at all.
TEST_F(SeveralUsers, SpoolerSendsNothingItCouldNotRemoveOnceDelivered) {
  const int port = freeLoopbackPort();
  ASSERT_EQ(print(alice, port, "ALICE^PATIENT").status, 3);
  killProcessesOf(QH_KESTRELRUN, dir.str());
  fs::permissions(alice.data() / "Spool", fs::perms(0500));
  const auto received = dir / "archive";
  fs::create_directories(received);
  auto archive = startStorescp(received.string(), port);
  for (int start = 0; start < 2; ++start) {
    const auto r = runAs(alice, QH_KESTRELRUN, {"--retry-ms", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot be removed"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(patientsIn(received).empty());
  fs::permissions(alice.data() / "Spool", fs::perms(0700));
  EXPECT_EQ(runAs(alice, QH_KESTRELRUN, {"--retry-ms", "100"}).status, 0);
  EXPECT_EQ(patientsIn(received), std::vector<std::string> {"ALICE^PATIENT"});
}

}  // namespace
}  // namespace qh::test
