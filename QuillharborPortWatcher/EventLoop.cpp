/*
 * Runs posted work and one-shot timers on the thread that calls run(), under one mutex shared with
 * the other threads, which wake run() through the condition variable. Queued work always runs
 * before any due timer, and each callback runs unlocked so it can call back into the loop.
 */
#include "EventLoop.h"

namespace qh::portwatcher {

void EventLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
}

int EventLoop::addTimer(std::function<void()> onTick) {
  std::lock_guard lock(mutex_);
  timers_.push_back(Timer {std::move(onTick), false, {}});
  // The id is the timer's index, and timers are never removed, so the id stays valid.
  return static_cast<int>(timers_.size()) - 1;
}

void EventLoop::startTimer(int id, std::chrono::milliseconds interval) {
  {
    std::lock_guard lock(mutex_);
    timers_.at(static_cast<std::size_t>(id)).active = true;
    timers_.at(static_cast<std::size_t>(id)).due = Clock::now() + interval;
  }
  wake_.notify_one();
}

void EventLoop::stopTimer(int id) {
  std::lock_guard lock(mutex_);
  timers_.at(static_cast<std::size_t>(id)).active = false;
}

bool EventLoop::timerActive(int id) {
  std::lock_guard lock(mutex_);
  return timers_.at(static_cast<std::size_t>(id)).active;
}

void EventLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
}

void EventLoop::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!work_.empty()) {
      auto work = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      work();
      lock.lock();
      continue;
    }
    // The earliest due timer, if any.
    Timer* next = nullptr;
    for (auto& t : timers_) {
      if (t.active && (next == nullptr || t.due < next->due)) next = &t;
    }
    if (next == nullptr) {
      wake_.wait(lock);
      continue;
    }
    // Any wake, whether notified, spurious or at the due time, goes round again, so a timer
    // restarted meanwhile is seen with its new due time.
    if (Clock::now() < next->due) {
      wake_.wait_until(lock, next->due);
      continue;
    }
    // Cleared before firing, which makes the timer one-shot; onTick may start it again. The
    // callback is copied because a timer added while unlocked can grow the vector and move `next`.
    next->active = false;
    auto onTick = next->onTick;
    lock.unlock();
    onTick();
    lock.lock();
  }
}

}  // namespace qh::portwatcher
