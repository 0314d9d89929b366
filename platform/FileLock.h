#pragma once
// A lock shared by every process of the machine that names the same file: an
// advisory lock on "<file>.lock" beside it. Waits without a time limit.

#include <filesystem>
#include <string>

namespace qh::platform {

class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& guardedFile);
  // A lock on exactly this lock file.
  static FileLock onLockFile(const std::filesystem::path& lockFile);
  // A lock on a lock file of this user only, in a folder of the user's own:
  // a file someone else put there (or a link) is an error, never a lock
  // that seems to be held.
  static FileLock onOwnLockFile(const std::filesystem::path& lockFile);
  FileLock(FileLock&& other) noexcept;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(FileLock&&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // False when the lock file could neither be created nor opened; the caller
  // then goes on without the lock.
  bool lock();
  // Takes the lock only when nobody holds it; false otherwise (or on error).
  bool tryLock();
  void unlock();
  bool held() const { return held_; }
  const std::string& error() const { return error_; }

 private:
  bool open();
  bool acquire(int operation);

  std::filesystem::path lockFile_;
  int fd_ = -1;
  bool held_ = false;
  bool ownFileOnly_ = false;
  std::string error_;
};

}  // namespace qh::platform
