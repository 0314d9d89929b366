#pragma once
// The service's own thread: work posted from other threads and one-shot
// timers run here one after another, in the order they became due, so the
// service's state needs no lock.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace qh::portwatcher {

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // Thread-safe; runs `work` on the loop's thread.
  void post(std::function<void()> work);

  // A timer that fires once, `interval` after its last start; starting it
  // again restarts the wait. Ids are valid for the loop's life.
  int addTimer(std::function<void()> onTick);
  void startTimer(int id, std::chrono::milliseconds interval);
  void stopTimer(int id);
  bool timerActive(int id);

  // Runs until quit() (thread-safe) is called.
  void run();
  void quit();

 private:
  struct Timer {
    std::function<void()> onTick;
    bool active = false;
    Clock::time_point due;
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  std::vector<Timer> timers_;
  bool quit_ = false;
};

}  // namespace qh::portwatcher
