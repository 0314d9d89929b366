#pragma once
// A lock shared by every process of the machine that names the same file: an
// advisory lock on "<file>.lock" beside it. Waits without a time limit.

#include <filesystem>
#include <string>

namespace qh::platform {

class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& guardedFile);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // False when the lock file could neither be created nor opened; the caller
  // then goes on without the lock.
  bool lock();
  void unlock();
  bool held() const { return held_; }
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path lockFile_;
  int fd_ = -1;
  bool held_ = false;
  std::string error_;
};

}  // namespace qh::platform
