/*
 * Waits on inotify for new content in one folder, or for a timeout. The constructor sets up a
 * non-blocking descriptor and watches the folder. waitForChange polls until the deadline and
 * counts every queued event as one change. If setup fails, the descriptor stays -1 and every wait
 * just sleeps out the whole timeout.
 */
#include "FolderWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace qh::platform {

FolderWatch::FolderWatch(const std::filesystem::path& folder) {
  // Non-blocking, so that draining the queue after a poll stops at an empty queue instead of
  // hanging.
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  // What another program does to leave work here; not removals, which are
  // what the watcher itself does.
  const std::uint32_t events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW;
  if (::inotify_add_watch(fd_, folder.c_str(), events) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::waitForChange(std::chrono::milliseconds timeout) {
  // Without a watch, the caller still gets its full wait, and the result is always false.
  if (fd_ < 0) {
    std::this_thread::sleep_for(timeout);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watch {fd_, POLLIN, 0};
    // poll takes an int, so the remaining time is capped at 2^30 ms. After an EINTR, the loop
    // recomputes what is left of the same deadline.
    const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // Everything queued is one change.
    alignas(inotify_event) char buffer[4096];
    // Reads until the queue is empty (EAGAIN), so events already seen cannot end the next wait at
    // once.
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
    return true;
  }
}

}  // namespace qh::platform
