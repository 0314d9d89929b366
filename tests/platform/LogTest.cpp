// The log file: rotation by size and by day, a log that cannot be opened, and
// files or links another user puts under the log's name.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "common/TestSupport.h"
#include "platform/Log.h"
#include "platform/RotatingLogSink.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

// Owner given to planted files and folders; chown to another user needs root, which is why the
// planting tests skip when not run as root.
constexpr uid_t kNobody = 65534;

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  return files;
}

// lstat reads a symlink's own mode rather than its target's; the mask keeps the permission bits
// and the setuid, setgid and sticky bits; a missing path gives 0.
unsigned modeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// About 9 MB of lines against parts of at most 1 MB means rotation must discard old parts, leaving
// exactly the base file plus .1 to .6.
TEST(Log, RotationKeepsAtMostSevenPrivatePartsOfAtMost1024KB) {
  TempDir dir;
  const auto file = dir / "local/Quillharbor/Quillharbor.log";
  const mode_t oldMask = ::umask(022);  // the usual mask: new files 0644 unless asked otherwise
  ASSERT_TRUE(log::setUpFileLog({file}).opened);
  const std::string payload(1000, 'x');
  for (int i = 0; i < 9000; ++i) log::text("payload", payload);  // about 9 MB
  // The null log is set up before the folder is listed and the umask restored, so no part is still
  // being written while it is checked.
  log::setUpNullLog();
  ::umask(oldMask);

  const auto files = filesIn(file.parent_path());
  EXPECT_EQ(files.size(), 7u);
  for (const auto& f : files) {
    EXPECT_LE(fs::file_size(f), 1024u * 1024u) << f;
    EXPECT_EQ(modeOf(f), 0600u) << f;  // the parts name patients
  }
  // Under umask 022 a plain mkdir would give 0755, so 0700 shows the log sets the folder's mode
  // itself.
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(dir / "local/Quillharbor/Quillharbor.6.log"));
}

// What another local user can put where the victim's log goes: the victim's
// lines must not reach it, and the log goes to the next candidate.
struct Planting {
  const char* what;
  // True when the planting takes over the log's folder instead of the file; the reopen test skips
  // these.
  bool takesTheFolder;
  std::function<void(const fs::path& log, const fs::path& victim)> plant;
};

// Each planting runs in its own TempDir, so one planting never sees another's leftovers.
const Planting kPlantings[] = {
    {"another user's file", false,
     [](const fs::path& log, const fs::path&) {
       writeFile(log, "collects lines\n");
       ASSERT_EQ(::chown(log.c_str(), kNobody, kNobody), 0);
     }},
    {"a link to the user's own file", false,
     [](const fs::path& log, const fs::path& victim) { fs::create_symlink(victim, log); }},
    {"a second name of the user's own file", false,
     [](const fs::path& log, const fs::path& victim) { fs::create_hard_link(victim, log); }},
    {"a folder of another user", true,
     [](const fs::path& log, const fs::path&) {
       fs::create_directories(log.parent_path());
       ASSERT_EQ(::chown(log.parent_path().c_str(), kNobody, kNobody), 0);
     }},
};

TEST(Log, FileOrFolderNotTheUsersOwnIsRefusedAndTheLogFallsBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's file needs root";
  for (const auto& p : kPlantings) {
    SCOPED_TRACE(p.what);
    TempDir dir;
    const auto planted = dir / "shared/Quillharbor/Quillharbor.log";
    const auto good = dir / "local/Quillharbor/Quillharbor.log";
    const auto victim = dir / "home/.profile";
    writeFile(victim, "PATH=/usr/bin\n");
    fs::create_directories(planted.parent_path());
    p.plant(planted, victim);
    // Kept to prove afterwards that not one byte reached the planted file.
    const std::string plantedBefore = readFile(planted);

    // The candidates are tried in order: the planted one must be refused and the second one used,
    // with the refusal named in the error.
    const auto result = log::setUpFileLog({planted, good});
    log::text("PatientName", "DOE^JANE");
    log::setUpNullLog();

    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.path, good);
    EXPECT_NE(result.error.find(planted.parent_path().string()), std::string::npos) << result.error;
    EXPECT_NE(readFile(good).find("DOE^JANE"), std::string::npos);
    // For the symlink and hard-link plantings this proves the write did not go through to the
    // linked file.
    EXPECT_EQ(readFile(victim), "PATH=/usr/bin\n");
    EXPECT_EQ(readFile(planted), plantedBefore);
  }
}

// Another process rotates the file away; before this one reopens the name,
// someone plants their own file there. The lines are lost, not handed over,
// until the name is free again.
TEST(Log, ReopenAfterRotationRefusesAPlantedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's file needs root";
  for (const auto& p : kPlantings) {
    if (p.takesTheFolder) continue;  // the folder is already in use
    SCOPED_TRACE(p.what);
    TempDir dir;
    const auto file = dir / "Quillharbor/Quillharbor.log";
    const auto victim = dir / "home/.profile";
    writeFile(victim, "PATH=/usr/bin\n");
    ASSERT_TRUE(log::setUpFileLog({file}).opened);
    log::message("before the rotation");
    // Stands in for another process rotating the file while this log still holds it.
    fs::rename(file, dir / "Quillharbor/Quillharbor.1.log");
    p.plant(file, victim);
    const std::string plantedBefore = readFile(file);

    log::text("PatientName", "DOE^JANE");
    EXPECT_EQ(readFile(victim), "PATH=/usr/bin\n");
    EXPECT_EQ(readFile(file), plantedBefore);
    // The line must go neither to the planted file nor back to the part that was renamed away.
    EXPECT_EQ(readFile(dir / "Quillharbor/Quillharbor.1.log").find("DOE^JANE"), std::string::npos);

    fs::remove(file);
    log::message("after the name is free");
    log::setUpNullLog();
    // Once the planted name is removed, the next line creates a fresh file of the log's own, with
    // mode 0600.
    EXPECT_NE(readFile(file).find("after the name is free"), std::string::npos);
    EXPECT_EQ(modeOf(file), 0600u);
  }
}

TEST(Log, NewDayStartsNewPart) {
  TempDir dir;
  const auto file = dir / "Quillharbor.log";
  auto now = std::chrono::system_clock::now();
  // The clock lambda captures now by reference, so moving now forward moves the sink's idea of the
  // time; parts of 1 MB, at most 7 kept.
  auto sink = std::make_shared<log::RotatingLogSink>(file, 1024 * 1024, 7, [&] { return now; });
  spdlog::logger logger("Main", sink);

  logger.info("first day");
  // The lines are far below 1 MB, so only the change of day can start the new part.
  now += std::chrono::hours(24);
  logger.info("second day");
  logger.info("second day again");

  EXPECT_NE(readFile(dir / "Quillharbor.1.log").find("first day"), std::string::npos);
  const auto today = readFile(file);
  EXPECT_EQ(today.find("first day"), std::string::npos);
  EXPECT_NE(today.find("second day again"), std::string::npos);
}

TEST(Log, UnopenableFileFallsBackOrSwitchesLoggingOff) {
  TempDir dir;
  // A regular file where a folder is needed makes the first candidate's folders impossible to
  // create.
  writeFile(dir / "blocked", "a file, not a folder");
  const auto bad = dir / "blocked/Quillharbor/Quillharbor.log";
  const auto good = dir / "local/Quillharbor/Quillharbor.log";

  const auto fallback = log::setUpFileLog({bad, good});
  EXPECT_TRUE(fallback.opened);
  EXPECT_EQ(fallback.path, good);
  log::message("reaches the second file");
  EXPECT_NE(readFile(good).find("reaches the second file"), std::string::npos);

  // With no candidate left the setup reports failure and an error text instead of throwing.
  const auto none = log::setUpFileLog({bad});
  EXPECT_FALSE(none.opened);
  EXPECT_FALSE(none.error.empty());
  log::LogMethod method("StillRuns");  // no file: lines are dropped, nothing fails
  log::integer("value", 1);
}

// LogMethod writes Enter on construction and Leave on destruction, so the Leave line must appear
// even when the scope is left by an exception.
TEST(Log, MethodScopeWritesEntryAndExitAlsoOnException) {
  TempDir dir;
  const auto file = dir / "Quillharbor.log";
  ASSERT_TRUE(log::setUpFileLog({file}).opened);
  try {
    log::LogMethod method("Get_APPDATAFolderPath");
    log::boolean("flag", true);
    throw std::runtime_error("leaves early");
  } catch (const std::runtime_error&) {
  }
  log::setUpNullLog();
  const auto text = readFile(file);
  const auto enter = text.find("Enter Get_APPDATAFolderPath");
  const auto value = text.find("flag = True");
  const auto leave = text.find("Leave Get_APPDATAFolderPath");
  ASSERT_NE(enter, std::string::npos);
  ASSERT_NE(value, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  // Comparing the positions proves the order Enter, value, Leave and not just that all three lines
  // are present.
  EXPECT_LT(enter, value);
  EXPECT_LT(value, leave);
}

}  // namespace
}  // namespace qh::test
