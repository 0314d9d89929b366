#include "Log.h"

#include <atomic>
#include <memory>
#include <mutex>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "RotatingLogSink.h"

namespace qh::log {

namespace {

constexpr std::size_t kPartBytes = 1024 * 1024;
constexpr std::size_t kParts = 7;

std::mutex setupMutex;
std::shared_ptr<spdlog::logger> session;
std::atomic<bool> enabled {true};

std::shared_ptr<spdlog::logger> makeSession(spdlog::sink_ptr sink) {
  auto logger = std::make_shared<spdlog::logger>("Main", std::move(sink));
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%P:%t] %^%l%$ %v");
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  return logger;
}

std::shared_ptr<spdlog::logger> current() {
  std::lock_guard lock(setupMutex);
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

}  // namespace

spdlog::logger& main() { return *current(); }

FileLogResult setUpFileLog(const std::vector<std::filesystem::path>& candidates) {
  FileLogResult result;
  for (const auto& candidate : candidates) {
    if (candidate.empty()) continue;
    try {
      std::error_code ec;
      std::filesystem::create_directories(candidate.parent_path(), ec);
      auto sink = std::make_shared<RotatingLogSink>(candidate, kPartBytes, kParts);
      install(makeSession(std::move(sink)));
      result.opened = true;
      result.path = candidate;
      return result;
    } catch (const std::exception& e) {
      if (!result.error.empty()) result.error += "; ";
      result.error += e.what();
    }
  }
  setUpNullLog();
  return result;
}

void setUpNullLog() { install(makeSession(std::make_shared<spdlog::sinks::null_sink_mt>())); }

void enable(bool on) { enabled = on; }

void message(std::string_view text) { write(spdlog::level::info, "{}", text); }
void warning(std::string_view text) { write(spdlog::level::warn, "{}", text); }
void error(std::string_view text) { write(spdlog::level::err, "{}", text); }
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
