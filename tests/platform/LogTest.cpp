// The log file: rotation by size and by day, and a log that cannot be opened.

#include <chrono>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "common/TestSupport.h"
#include "platform/Log.h"
#include "platform/RotatingLogSink.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  return files;
}

TEST(Log, RotationKeepsAtMostSevenPartsOfAtMost1024KB) {
  TempDir dir;
  const auto file = dir / "Quillharbor/Quillharbor.log";
  ASSERT_TRUE(log::setUpFileLog({file}).opened);
  const std::string payload(1000, 'x');
  for (int i = 0; i < 9000; ++i) log::text("payload", payload);  // about 9 MB
  log::setUpNullLog();

  const auto files = filesIn(file.parent_path());
  EXPECT_EQ(files.size(), 7u);
  for (const auto& f : files) EXPECT_LE(fs::file_size(f), 1024u * 1024u) << f;
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(dir / "Quillharbor/Quillharbor.6.log"));
}

TEST(Log, NewDayStartsNewPart) {
  TempDir dir;
  const auto file = dir / "Quillharbor.log";
  auto now = std::chrono::system_clock::now();
  auto sink = std::make_shared<log::RotatingLogSink>(file, 1024 * 1024, 7, [&] { return now; });
  spdlog::logger logger("Main", sink);

  logger.info("first day");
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
  writeFile(dir / "blocked", "a file, not a folder");
  const auto bad = dir / "blocked/Quillharbor/Quillharbor.log";
  const auto good = dir / "local/Quillharbor/Quillharbor.log";

  const auto fallback = log::setUpFileLog({bad, good});
  EXPECT_TRUE(fallback.opened);
  EXPECT_EQ(fallback.path, good);
  log::message("reaches the second file");
  EXPECT_NE(readFile(good).find("reaches the second file"), std::string::npos);

  const auto none = log::setUpFileLog({bad});
  EXPECT_FALSE(none.opened);
  EXPECT_FALSE(none.error.empty());
  log::LogMethod method("StillRuns");  // no file: lines are dropped, nothing fails
  log::integer("value", 1);
}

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
  EXPECT_LT(enter, value);
  EXPECT_LT(value, leave);
}

}  // namespace
}  // namespace qh::test
