/*
 * Holds an flock lock on a lock file. The descriptor is opened by the first lock and closed by
 * unlock, so each later lock reopens the file. A FileLock can be moved but not copied; the
 * moved-from object keeps no descriptor, so only one destructor releases the lock.
 */
#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Files.h"

namespace qh::platform {

FileLock::FileLock(const std::filesystem::path& guardedFile)
    : lockFile_(std::filesystem::absolute(guardedFile).string() + ".lock") {}

FileLock FileLock::onLockFile(const std::filesystem::path& lockFile) {
  FileLock lock(lockFile);
  // This replaces the "<path>.lock" name built by the constructor with the given path itself.
  lock.lockFile_ = std::filesystem::absolute(lockFile);
  return lock;
}

FileLock FileLock::onOwnLockFile(const std::filesystem::path& lockFile) {
  FileLock lock = onLockFile(lockFile);
  lock.ownFileOnly_ = true;
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept
    : lockFile_(std::move(other.lockFile_)),
      fd_(other.fd_),
      held_(other.held_),
      ownFileOnly_(other.ownFileOnly_),
      error_(std::move(other.error_)) {
  other.fd_ = -1;
  other.held_ = false;
}

FileLock::~FileLock() { unlock(); }

bool FileLock::open() {
  if (fd_ >= 0) return true;
  error_.clear();
  if (ownFileOnly_) {
    fd_ = openOwnFile(lockFile_, O_RDWR | O_CREAT, &error_);
    return fd_ >= 0;
  }
  std::error_code ec;
  std::filesystem::create_directories(lockFile_.parent_path(), ec);
  // Mode 0644 lets other users open the file read-only. Errors from create_directories are
  // ignored, because open reports any real failure.
  fd_ = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // Another user's lock file can still be locked through a read-only handle.
  if (fd_ < 0) fd_ = ::open(lockFile_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = lockFile_.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool FileLock::acquire(int operation) {
  if (held_) return true;
  if (!open()) return false;
  error_.clear();
  // The call retries when a signal interrupts a blocking wait.
  while (::flock(fd_, operation) != 0) {
    // When the lock is busy under LOCK_NB, this returns false with an empty error(), which tells
    // "held by someone else" apart from a failure.
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) {
      error_ = lockFile_.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  held_ = true;
  return true;
}

bool FileLock::lock() { return acquire(LOCK_EX); }

bool FileLock::tryLock() { return acquire(LOCK_EX | LOCK_NB); }

void FileLock::unlock() {
  if (held_) ::flock(fd_, LOCK_UN);
  held_ = false;
  // The descriptor is closed as well, so the next lock or tryLock opens the file again.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace qh::platform
