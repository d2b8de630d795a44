#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "agent/posix/unique_fd.h"

namespace agent::posix {

class EpollLoop;

// One registration with the loop: a descriptor's readiness or a timer. Dropping it stops its
// callbacks at once, also from inside one of them.
class LoopWatch {
 public:
  LoopWatch() = default;
  ~LoopWatch() { Reset(); }
  LoopWatch(LoopWatch&& other) noexcept;
  LoopWatch& operator=(LoopWatch&& other) noexcept;
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;

  // The epoll events the descriptor is watched for (EPOLLIN, EPOLLOUT, ...).
  void SetEvents(std::uint32_t events);
  void Reset();
  explicit operator bool() const { return loop_ != nullptr; }

 private:
  friend class EpollLoop;
  LoopWatch(EpollLoop* loop, std::uint64_t id) : loop_(loop), id_(id) {}

  EpollLoop* loop_ = nullptr;
  std::uint64_t id_ = 0;
};

// A single-threaded event loop over epoll: descriptors, one-shot timers and posted tasks. Nothing
// in it sleeps but the wait for the next event. The loop outlives every watch made on it.
class EpollLoop {
 public:
  EpollLoop();
  ~EpollLoop();
  EpollLoop(const EpollLoop&) = delete;
  EpollLoop& operator=(const EpollLoop&) = delete;

  // `ready` runs with the ready events each time `fd` is ready for `events` (level-triggered;
  // EPOLLERR and EPOLLHUP always count). The caller keeps `fd` open while the watch lives.
  LoopWatch Watch(int fd, std::uint32_t events, std::function<void(std::uint32_t)> ready);
  // `fire` runs once, `delay` from now.
  LoopWatch After(std::chrono::milliseconds delay, std::function<void()> fire);
  // `task` runs in a later turn, after the tasks posted before it.
  void Post(std::function<void()> task);

  // Turns until Quit() is called.
  void Run();
  void Quit() { quit_ = true; }
  // One turn: the posted tasks, then whatever is ready, waiting at most `timeout` for it.
  void RunOnce(std::chrono::milliseconds timeout);
  // Turns until `done` holds or `timeout` has passed; whether `done` holds.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // Readable whenever a turn has work (a ready descriptor or a posted task), so that another
  // loop can drive this one: watch it and call RunOnce(0) when it is.
  int fd() const { return epoll_.get(); }

 private:
  friend class LoopWatch;
  struct Entry {
    int fd = -1;
    UniqueFd owned;  // a timer's own descriptor
    std::function<void(std::uint32_t)> ready;
  };

  void Remove(std::uint64_t id);
  void Modify(std::uint64_t id, std::uint32_t events);
  std::uint64_t Add(int fd, UniqueFd owned, std::uint32_t events,
                    std::function<void(std::uint32_t)> ready);

  UniqueFd epoll_;
  UniqueFd wake_;  // an eventfd, readable while tasks are posted
  std::map<std::uint64_t, std::shared_ptr<Entry>> entries_;
  std::deque<std::function<void()>> tasks_;
  std::uint64_t nextId_ = 1;
  bool quit_ = false;
};

}  // namespace agent::posix
