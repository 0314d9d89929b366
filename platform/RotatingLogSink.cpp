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
  std::string error;
  if (!open(&error)) throw std::system_error(errno, std::generic_category(), error);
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

bool RotatingLogSink::open(std::string* error) {
  // The log names patients: readable by its owner only, and never a file or
  // link that another user put under its name to collect the lines.
  fd_ = platform::openOwnFile(file_, O_WRONLY | O_CREAT | O_APPEND, error);
  if (fd_ < 0) return false;
  openDay_ = dayOf(now());
  return true;
}

void RotatingLogSink::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RotatingLogSink::fileWasReplaced() const {
  struct stat mine {}, named {};
  if (::fstat(fd_, &mine) != 0) return true;
  // Not following a link: a link put in the file's place is a replacement.
  if (::lstat(file_.c_str(), &named) != 0) return true;
  return mine.st_ino != named.st_ino || mine.st_dev != named.st_dev;
}

void RotatingLogSink::rotate() {
  close();
  std::error_code ec;
  fs::remove(partName(file_, maxFiles_ - 1), ec);
  for (std::size_t i = maxFiles_ - 1; i >= 1; --i) {
    fs::rename(partName(file_, i - 1), partName(file_, i), ec);  // a missing part is fine
  }
  open(nullptr);
}

void RotatingLogSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);

  // A file under the name that is not ours (another user's, a link, a second
  // name of some other file) is refused, and the line is lost rather than
  // written through it.
  if (fd_ < 0 || fileWasReplaced()) {
    close();
    if (!open(nullptr)) return;
  }
  struct stat st {};
  const auto size = ::fstat(fd_, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  if (dayOf(now()) != openDay_ || (size > 0 && size + line.size() > maxBytes_)) {
    rotate();
    if (fd_ < 0) return;
  }

  // A full disk must not stop the program: the line is lost.
  platform::writeAll(fd_, std::string_view(line.data(), line.size()));
}

}  // namespace qh::log
