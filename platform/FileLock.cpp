#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qh::platform {

FileLock::FileLock(const std::filesystem::path& guardedFile)
    : lockFile_(std::filesystem::absolute(guardedFile).string() + ".lock") {}

FileLock::~FileLock() { unlock(); }

bool FileLock::lock() {
  if (held_) return true;
  if (fd_ < 0) {
    std::error_code ec;
    std::filesystem::create_directories(lockFile_.parent_path(), ec);
    fd_ = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Another user's lock file can still be locked through a read-only handle.
    if (fd_ < 0) fd_ = ::open(lockFile_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = lockFile_.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      error_ = lockFile_.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  held_ = true;
  return true;
}

void FileLock::unlock() {
  if (held_) ::flock(fd_, LOCK_UN);
  held_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace qh::platform
