// The settings file shared by several copies of the program: reloads, the
// cross-process lock, read-only files, failed writes and file modes.

#include <sys/stat.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "settings/SettingsStore.h"

// Needed so posix_spawn can hand the test's own environment to the writer child.
extern char** environ;

namespace qh::test {
namespace {

using settings::SettingsStore;

// Starts the writer program with the file, prefix and count as its three arguments. Returns the
// child's pid, or -1 when the spawn fails, which callers catch with ASSERT_GT(pid, 0).
pid_t spawnWriter(const std::string& file, const std::string& prefix, int count) {
  const std::string program = QH_SETTINGS_WRITER;
  const std::string countText = std::to_string(count);
  // posix_spawn wants char* arguments. The strings they point to live until this function returns,
  // and the list ends with nullptr as posix_spawn requires.
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()),
                  const_cast<char*>(prefix.c_str()), const_cast<char*>(countText.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno; any nonzero value means no child
  // exists.
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// Waits at most `limit` for the child; kills it when it takes longer.
int waitBounded(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // WNOHANG makes this a poll. A normal exit gives the child's exit status, and death by a
    // signal gives -1.
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // -2 marks a timeout, apart from any real exit code and from the -1 of a signal. The child is
  // reaped first, so no zombie remains.
  return -2;
}

// Two writer processes each make 150 separate writes into the same file at the same time. A key is
// lost if one process saves over the file without taking in the other's latest writes.
TEST(SettingsSharing, TwoProcessesWritingAtOnceLoseNoWrite) {
  TempDir dir;
  const auto file = (dir / "Quillharbor.ini").string();
  constexpr int kWrites = 150;
  const pid_t a = spawnWriter(file, "A", kWrites);
  const pid_t b = spawnWriter(file, "B", kWrites);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(waitBounded(a, std::chrono::seconds(60)), 0);
  EXPECT_EQ(waitBounded(b, std::chrono::seconds(60)), 0);

  // A fresh store reads the final file after both children have ended. Each of the 300 keys must
  // hold its own index, for example A7=7 and B7=7.
  SettingsStore store(file);
  int missing = 0;
  for (int i = 0; i < kWrites; ++i) {
    for (const char* prefix : {"A", "B"}) {
      // An absent key also compares unequal, so it counts as missing.
      if (store.read("DicomOptions", prefix + std::to_string(i)) != std::to_string(i)) ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
}

// A store that already holds the file must take in a later write by another process on its next
// read, instead of keeping its own "mine".
TEST(SettingsSharing, OpenStoreSeesAnotherProcesssChange) {
  TempDir dir;
  const auto file = (dir / "Quillharbor.ini").string();
  SettingsStore store(file);
  store.writeString("DicomOptions", "C0", "mine");
  ASSERT_EQ(store.read("DicomOptions", "C0"), "mine");

  const pid_t other = spawnWriter(file, "C", 1);  // writes C0=0
  ASSERT_EQ(waitBounded(other, std::chrono::seconds(30)), 0);

  EXPECT_EQ(store.read("DicomOptions", "C0"), "0");
}

TEST(SettingsSharing, WriteToAReadOnlyFileIsReportedAndValueStaysInMemory) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  // Lines end in CRLF, as in the files the store writes itself.
  writeFile(file, "[DicomOptions]\r\nLETimeout_Text=5\r\n");
  ::chmod(file.c_str(), 0444);
  SettingsStore store(file);
  std::vector<std::string> reported;
  store.onWriteError = [&](const std::string& m) { reported.push_back(m); };

  // The store sees the 0444 mode before anything is written.
  EXPECT_FALSE(store.writable());
  store.writeString("DicomOptions", "LETimeout_Text", "7");

  // Exactly one report for the one attempted write, with the exact message checked below.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Unable to write " + file.string() + ": the file is read-only");
  // The file on disk is unchanged byte for byte.
  EXPECT_EQ(readFile(file), "[DicomOptions]\r\nLETimeout_Text=5\r\n");
  EXPECT_EQ(store.read("DicomOptions", "LETimeout_Text"), "7");  // kept in memory
}

// Saved queries name patients: a file the store creates is the user's alone.
// A file someone else set up (the administrator's, readable by all) keeps its mode.
TEST(SettingsSharing, NewFileIsTheUsersAloneAndAnExistingOneKeepsItsMode) {
  const struct {
    const char* what;
    std::optional<mode_t> existing;
    mode_t expected;
  } cases[] = {{"new file", std::nullopt, 0600}, {"existing 0644 file", 0644, 0644}};
  // With umask 022, a plainly created file would get 0644. Expecting 0600 shows that the store
  // sets the mode itself. The loop uses only EXPECT checks, so the restore below is always
  // reached.
  const mode_t oldMask = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // In the new-file case nothing here creates the Config folder, so the write has to make it as
    // well.
    const auto file = dir / "Config/Quillharbor.ini";
    if (c.existing) {
      writeFile(file, "[SavedQueries]\r\n");
      ::chmod(file.c_str(), *c.existing);
    }
    SettingsStore store(file);
    store.writeString("SavedQueries", "PatientName_0", "DOE^JANE");
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    // 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_NE(readFile(file).find("PatientName_0=DOE^JANE"), std::string::npos);
  }
  ::umask(oldMask);
}

// Config is a plain file, so creating Config/Quillharbor.ini must fail on every write.
TEST(SettingsSharing, FailedWriteIsReportedAndValueStaysInMemory) {
  TempDir dir;
  writeFile(dir / "Config", "a file where the folder should be");
  SettingsStore store(dir / "Config/Quillharbor.ini");
  std::vector<std::string> reported;
  store.onWriteError = [&](const std::string& m) { reported.push_back(m); };

  store.writeString("DicomOptions", "LETimeout_Text", "7");
  {
    // Writes inside the batch only change memory. The batch's destruction at the closing brace
    // writes once, so the failure is reported once for both writes.
    SettingsStore::Batch batch(store);
    store.writeString("DicomOptions", "A", "1");
    store.writeString("DicomOptions", "B", "2");
  }

  ASSERT_EQ(reported.size(), 2u);  // one per write outside a batch, one per batch
  EXPECT_NE(reported[0].find("Config"), std::string::npos);
  EXPECT_EQ(store.read("DicomOptions", "LETimeout_Text"), "7");
}

TEST(SettingsSharing, BatchWritesTheFileOnce) {
  TempDir dir;
  const auto file = dir / "Quillharbor.ini";
  SettingsStore store(file);
  {
    SettingsStore::Batch batch(store);
    store.writeString("DicomOptions", "A", "1");
    // Nothing reaches the disk while the batch is open, not even creating the file.
    EXPECT_FALSE(std::filesystem::exists(file));
    store.writeString("DicomOptions", "B", "2");
  }
  // A section header, then the keys in the order written, then a blank line closing the section,
  // all with CRLF.
  EXPECT_EQ(readFile(file), "[DicomOptions]\r\nA=1\r\nB=2\r\n\r\n");
}

}  // namespace
}  // namespace qh::test
