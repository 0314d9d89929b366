/*
 * Holds the process's single spdlog session behind a mutex. It starts as a null sink until
 * setUpFileLog swaps in a rotating file sink or setUpNullLog swaps in another null sink. Every
 * write helper first checks the enabled flag and then logs through current(), which takes a shared
 * owner of the logger. A replacement installed mid-write therefore does not free the logger being
 * used.
 */
#include "Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "Files.h"
#include "RotatingLogSink.h"

namespace qh::log {

namespace {

// Part size and part count handed to RotatingLogSink for each file log.
constexpr std::size_t kPartBytes = 1024 * 1024;
constexpr std::size_t kParts = 7;

std::mutex setupMutex;
std::shared_ptr<spdlog::logger> session;
// Checked with relaxed ordering on every line. A line racing enable(false) may still be written.
std::atomic<bool> enabled {true};

std::shared_ptr<spdlog::logger> makeSession(spdlog::sink_ptr sink) {
  auto logger = std::make_shared<spdlog::logger>("Main", std::move(sink));
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%P:%t] %^%l%$ %v");
  logger->set_level(spdlog::level::trace);
  // Flushes after every line, of any level, so nothing logged is held only in memory.
  logger->flush_on(spdlog::level::trace);
  return logger;
}

std::shared_ptr<spdlog::logger> current() {
  std::lock_guard lock(setupMutex);
  // Before any setup, the first caller gets a null-sink session, so lines before setUpFileLog are
  // dropped and never fail.
  if (!session) session = makeSession(std::make_shared<spdlog::sinks::null_sink_mt>());
  return session;
}

void install(std::shared_ptr<spdlog::logger> logger) {
  std::lock_guard lock(setupMutex);
  session = std::move(logger);
}

template <typename... Args>
void write(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args) {
  if (!enabled.load(std::memory_order_relaxed)) return;
  current()->log(level, format, std::forward<Args>(args)...);
}

void addReason(std::string& reasons, const std::string& reason) {
  if (!reasons.empty()) reasons += "; ";
  reasons += reason;
}

// A missing folder is created for this user alone. An existing one keeps its
// rights (the service logs into the administrator's folder, which every user
// reads), but it must be a real folder of this user: lines that name patients
// do not go into a folder someone else controls.
bool logFolderUsable(const std::filesystem::path& folder, std::string* why) {
  // An empty folder comes from a bare file name, that is, the current directory, which is not
  // checked.
  if (folder.empty()) return true;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *why = folder.string() + ": " + std::strerror(errno);
      return false;
    }
    // Only the ENOENT case creates the folder. Other lstat errors refuse the candidate with their
    // strerror text.
    return platform::makePrivateFolder(folder, why);
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = folder.string() + ": not a folder";
    return false;
  }
  // The owner is compared with the effective uid.
  if (st.st_uid != ::geteuid()) {
    *why = folder.string() + ": the folder belongs to another user";
    return false;
  }
  return true;
}

}  // namespace

spdlog::logger& main() { return *current(); }

FileLogResult setUpFileLog(const std::vector<std::filesystem::path>& candidates) {
  FileLogResult result;
  // Candidates are tried in order, and the first that passes the folder check and whose sink
  // constructs wins. Reasons are joined with "; ". For example, two refused candidates give "a:
  // not a folder; b: <exception text>".
  for (const auto& candidate : candidates) {
    if (candidate.empty()) continue;
    std::string refused;
    if (!logFolderUsable(candidate.parent_path(), &refused)) {
      addReason(result.error, refused);
      continue;
    }
    try {
      auto sink = std::make_shared<RotatingLogSink>(candidate, kPartBytes, kParts);
      install(makeSession(std::move(sink)));
      result.opened = true;
      result.path = candidate;
      return result;
    } catch (const std::exception& e) {
      addReason(result.error, e.what());
    }
  }
  // When nothing opened, logging goes to a null sink. opened stays false, and error holds every
  // reason.
  setUpNullLog();
  return result;
}

void setUpNullLog() { install(makeSession(std::make_shared<spdlog::sinks::null_sink_mt>())); }

void enable(bool on) { enabled = on; }

void message(std::string_view text) { write(spdlog::level::info, "{}", text); }
void warning(std::string_view text) { write(spdlog::level::warn, "{}", text); }
void error(std::string_view text) { write(spdlog::level::err, "{}", text); }
// Pads an empty string with '-' to width 60, giving a line of 60 dashes.
void separator() { write(spdlog::level::info, "{:-<60}", ""); }
void text(std::string_view name, std::string_view value) {
  write(spdlog::level::debug, "{} = \"{}\"", name, value);
}
void integer(std::string_view name, std::int64_t value) {
  write(spdlog::level::debug, "{} = {}", name, value);
}
void boolean(std::string_view name, bool value) {
  write(spdlog::level::debug, "{} = {}", name, value ? "True" : "False");
}
void enterMethod(std::string_view name) { write(spdlog::level::debug, "Enter {}", name); }
void leaveMethod(std::string_view name) { write(spdlog::level::debug, "Leave {}", name); }

}  // namespace qh::log
