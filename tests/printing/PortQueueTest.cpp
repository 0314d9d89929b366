// The queue in a user's print port, called directly as the daemon's child
// and the backend call it: jobs that wait behind an empty port, or that a
// hand-off claimed and never finished, reach the program; a job is never
// written over another.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "PrintPort.h"
#include "common/TestSupport.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

class PortQueue : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(documents); }

  // Feeds `text` to writePortFile as the backend does with the job.
  bool writeJob(const std::string& text, int job) {
    const fs::path source = dir / ("job" + std::to_string(job));
    writeFile(source, text);
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    std::string error;
    const bool ok = printport::writePortFile(home.string(), fd, job, &error);
    ::close(fd);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  TempDir dir;
  fs::path home = dir / "home";
  fs::path documents = home / "Documents";
  ScopedEnv xdg {"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(PortQueue, WaitingAndClaimedJobsReachTheProgramInTurn) {
  const fs::path handedOff = printport::handedOffFileOf(home.string());
  const struct {
    const char* name;
    const char* file;  // in Documents, with the port itself empty
  } cases[] = {
      {"a job waiting behind an empty port", "QuillharborPort.42"},
      {"a job a hand-off claimed and never finished", "QuillharborPort.a1b2c3.part.taken"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove(handedOff);
    writeFile(documents / k.file, std::string("document of ") + k.name);
    std::string error;
    EXPECT_EQ(printport::takePortFile(home.string(), &error), printport::Taken::Moved) << error;
    EXPECT_EQ(readFile(handedOff), std::string("document of ") + k.name);
    EXPECT_TRUE(fs::is_empty(documents));
  }
}

TEST_F(PortQueue, TwoJobsWaitingBehindAnEmptyPortTakeItInTurn) {
  writeFile(documents / "QuillharborPort.43", "second");
  writeFile(documents / "QuillharborPort.42", "first");
  std::string error;
  EXPECT_EQ(printport::takePortFile(home.string(), &error), printport::Taken::MovedMoreWaiting) << error;
  EXPECT_EQ(readFile(printport::handedOffFileOf(home.string())), "first");
  EXPECT_EQ(readFile(documents / "QuillharborPort"), "second");
}

TEST_F(PortQueue, AJobNeverReplacesAnotherInThePort) {
  ASSERT_TRUE(writeJob("first", 7));
  ASSERT_TRUE(writeJob("second", 8));  // waits behind the first
  EXPECT_EQ(readFile(documents / "QuillharborPort"), "first");
  EXPECT_EQ(readFile(documents / "QuillharborPort.8"), "second");
  std::string error;
  EXPECT_EQ(printport::takePortFile(home.string(), &error), printport::Taken::MovedMoreWaiting) << error;
  EXPECT_EQ(readFile(printport::handedOffFileOf(home.string())), "first");
  EXPECT_EQ(readFile(documents / "QuillharborPort"), "second");
  // The program has not read the first yet: the second waits, nothing is lost.
  EXPECT_EQ(printport::takePortFile(home.string(), &error), printport::Taken::Busy);
  EXPECT_EQ(readFile(documents / "QuillharborPort"), "second");
}

// A new job finds the port free for a moment while older ones wait behind
// it (a hand-off took it and has not yet given it to the next): it queues
// behind them, and the documents reach the program in the order printed.
TEST_F(PortQueue, ANewJobQueuesBehindOlderOnesEvenWhenThePortIsFree) {
  writeFile(documents / "QuillharborPort.10", "job 10");
  writeFile(documents / "QuillharborPort.11", "job 11");
  ASSERT_TRUE(writeJob("job 18", 18));
  EXPECT_FALSE(fs::exists(documents / "QuillharborPort"));
  EXPECT_EQ(readFile(documents / "QuillharborPort.18"), "job 18");
  const fs::path handedOff = printport::handedOffFileOf(home.string());
  for (const char* expected : {"job 10", "job 11", "job 18"}) {
    std::string error;
    const auto taken = printport::takePortFile(home.string(), &error);
    EXPECT_TRUE(taken == printport::Taken::Moved || taken == printport::Taken::MovedMoreWaiting) << error;
    EXPECT_EQ(readFile(handedOff), expected);
    fs::remove(handedOff);  // the program read it
  }
  EXPECT_TRUE(fs::is_empty(documents));
}

// Copies the time limit cut off leave their parts behind; a take clears
// them, except a young part in the port that a backend may still be writing.
TEST_F(PortQueue, ATakeClearsPartsLeftByCopiesCutOff) {
  const fs::path handedOff = printport::handedOffFileOf(home.string());
  fs::create_directories(handedOff.parent_path());
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(20);
  const struct {
    fs::path file;
    bool old;
    bool kept;
  } parts[] = {
      {documents / "QuillharborPort.0a1b2c3d4e5f.part", true, false},
      {documents / "QuillharborPort.5f4e3d2c1b0a.part", false, true},
      {handedOff.parent_path() / "QuillharborPort.xps.0a1b2c3d4e5f.part", false, false},
      {documents / "Letter.0a1b2c3d4e5f.part", true, true},  // not ours
  };
  for (const auto& p : parts) {
    writeFile(p.file, "half a job");
    if (p.old) fs::last_write_time(p.file, old);
  }
  ASSERT_TRUE(writeJob("whole job", 3));
  std::string error;
  EXPECT_EQ(printport::takePortFile(home.string(), &error), printport::Taken::Moved) << error;
  EXPECT_EQ(readFile(handedOff), "whole job");
  for (const auto& p : parts) EXPECT_EQ(fs::exists(p.file), p.kept) << p.file;
}

}  // namespace
}  // namespace qh::test
