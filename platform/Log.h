#pragma once
// The program's one log session ("Main"). Every routine that the logging
// conventions cover writes an entry and an exit line named after itself
// (LogMethod), and values as named texts, integers and Booleans.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog { class logger; }

namespace qh::log {

// The session every line goes to. Until setUpFileLog runs, lines are dropped.
spdlog::logger& main();

struct FileLogResult {
  bool opened = false;
  std::filesystem::path path;  // the file in use when opened
  std::string error;           // why the candidates before the one in use (or all) were refused
};

// Points the session at a rotating file: the first candidate that can be
// opened for appending wins. A missing folder is created readable by this
// user only; an existing one must be a folder of this user. A file under the
// log's name that is not this user's own (another user's, a link, a second
// name of another file) is refused like one that cannot be opened, and the
// next candidate is tried. When no candidate is left, logging is switched off
// and the program goes on; `error` then holds every candidate's reason.
FileLogResult setUpFileLog(const std::vector<std::filesystem::path>& candidates);

// Drops every line again (tests, tools without a log file).
void setUpNullLog();

void enable(bool on);

void message(std::string_view text);
void warning(std::string_view text);
void error(std::string_view text);
void separator();
void text(std::string_view name, std::string_view value);
void integer(std::string_view name, std::int64_t value);
void boolean(std::string_view name, bool value);

void enterMethod(std::string_view name);
void leaveMethod(std::string_view name);

// Entry line now, exit line when the scope ends, also when it ends by an exception.
class LogMethod {
 public:
  explicit LogMethod(std::string_view name) : name_(name) { enterMethod(name_); }
  ~LogMethod() { leaveMethod(name_); }
  LogMethod(const LogMethod&) = delete;
  LogMethod& operator=(const LogMethod&) = delete;

 private:
  std::string_view name_;
};

}  // namespace qh::log
