#pragma once
// A file sink that appends and starts a new part when the day changes or the
// part would grow past its size limit; older parts are kept as
// "<stem>.1<ext>" (newest) to "<stem>.<n-1><ext>", so at most n files exist.
//
// Several processes append to the same file (one program per print job), so
// the sink opens with O_APPEND, asks the file itself for its size, and reopens
// when another process has rotated the file away under it. Every open goes
// through platform::openOwnFile: the file must be a regular file of this user
// with no other name, reached without following a link; a refused reopen
// loses the lines until the name holds such a file again.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

namespace qh::log {

class RotatingLogSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Throws std::system_error (with the reason) when the file cannot be opened
  // for appending or is refused.
  RotatingLogSink(std::filesystem::path file, std::size_t maxBytes, std::size_t maxFiles,
                  Clock clock = {});
  ~RotatingLogSink() override;

  const std::filesystem::path& path() const { return file_; }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  bool open(std::string* error);
  void close();
  void rotate();
  bool fileWasReplaced() const;
  int dayOf(std::chrono::system_clock::time_point t) const;
  std::chrono::system_clock::time_point now() const;

  std::filesystem::path file_;
  std::size_t maxBytes_;
  std::size_t maxFiles_;
  Clock clock_;
  int fd_ = -1;
  int openDay_ = 0;
};

}  // namespace qh::log
