#pragma once
// Waiting for something new in a folder, or for a time, whichever comes
// first: a file written, moved in or touched there ends the wait early.
// Files removed or moved away do not. Where the system cannot watch the
// folder, the wait is only the time.

#include <chrono>
#include <filesystem>

namespace qh::platform {

class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True when something new came before `timeout` ran out.
  bool waitForChange(std::chrono::milliseconds timeout);
  bool watching() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace qh::platform
