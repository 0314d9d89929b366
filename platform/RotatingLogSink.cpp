#include "RotatingLogSink.h"

#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace qh::log {

namespace fs = std::filesystem;

namespace {

fs::path partName(const fs::path& file, std::size_t index) {
  if (index == 0) return file;
  fs::path part = file;
  part.replace_filename(file.stem().string() + "." + std::to_string(index) +
                        file.extension().string());
  return part;
}

}  // namespace

RotatingLogSink::RotatingLogSink(fs::path file, std::size_t maxBytes, std::size_t maxFiles,
                                 Clock clock)
    : file_(std::move(file)),
      maxBytes_(maxBytes),
      maxFiles_(maxFiles < 1 ? 1 : maxFiles),
      clock_(std::move(clock)) {
  open();
  struct stat st {};
  // A part left from an earlier day starts the day with a new part.
  if (::fstat(fd_, &st) == 0 && st.st_size > 0 &&
      dayOf(std::chrono::system_clock::from_time_t(st.st_mtime)) != dayOf(now())) {
    rotate();
  }
}

RotatingLogSink::~RotatingLogSink() { close(); }

std::chrono::system_clock::time_point RotatingLogSink::now() const {
  return clock_ ? clock_() : std::chrono::system_clock::now();
}

int RotatingLogSink::dayOf(std::chrono::system_clock::time_point t) const {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm {};
  ::localtime_r(&tt, &tm);
  return (tm.tm_year + 1900) * 1000 + tm.tm_yday;
}

void RotatingLogSink::open() {
  // The log names patients: readable by its owner only.
  fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "open " + file_.string());
  }
  openDay_ = dayOf(now());
}

void RotatingLogSink::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RotatingLogSink::fileWasReplaced() const {
  struct stat mine {}, named {};
  if (::fstat(fd_, &mine) != 0) return true;
  if (::stat(file_.c_str(), &named) != 0) return true;
  return mine.st_ino != named.st_ino || mine.st_dev != named.st_dev;
}

void RotatingLogSink::rotate() {
  close();
  std::error_code ec;
  fs::remove(partName(file_, maxFiles_ - 1), ec);
  for (std::size_t i = maxFiles_ - 1; i >= 1; --i) {
    fs::rename(partName(file_, i - 1), partName(file_, i), ec);  // a missing part is fine
  }
  open();
}

void RotatingLogSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);

  if (fd_ < 0 || fileWasReplaced()) {
    close();
    open();
  }
  struct stat st {};
  const auto size = ::fstat(fd_, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  if (dayOf(now()) != openDay_ || (size > 0 && size + line.size() > maxBytes_)) {
    rotate();
  }

  // A full disk must not stop the program: the line is lost.
  platform::writeAll(fd_, std::string_view(line.data(), line.size()));
}

}  // namespace qh::log
