/*
 * Runs callbacks on one thread, with a single epoll_wait covering descriptors, timers and posted
 * tasks. Each registration is an entry in a map under an id that epoll hands back with the event,
 * and a LoopWatch holds that id to change or remove the entry. A timer is a timerfd owned by its
 * entry, while posted tasks sit in a queue announced by an eventfd. Ids count upwards and are not
 * reused, so an event for an entry removed earlier in the turn finds nothing instead of a newer
 * registration.
 */
#include "agent/posix/epoll_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace agent::posix {

LoopWatch::LoopWatch(LoopWatch&& other) noexcept
    : loop_(std::exchange(other.loop_, nullptr)), id_(other.id_) {}

LoopWatch& LoopWatch::operator=(LoopWatch&& other) noexcept {
  if (this != &other) {
    Reset();
    loop_ = std::exchange(other.loop_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

void LoopWatch::SetEvents(std::uint32_t events) {
  if (loop_ != nullptr) {
    loop_->Modify(id_, events);
  }
}

void LoopWatch::Reset() {
  if (loop_ != nullptr) {
    // The pointer is cleared before the removal, because destroying the entry's callback may reach
    // this watch again, and that second Reset must do nothing.
    std::exchange(loop_, nullptr)->Remove(id_);
  }
}

EpollLoop::EpollLoop()
    : epoll_(::epoll_create1(EPOLL_CLOEXEC)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!epoll_ || !wake_) {
    throw std::system_error(errno, std::generic_category(), "epoll_create1");
  }
  // The wake-up's own entry: emptied at the start of the turn that runs the tasks.
  Add(wake_.get(), UniqueFd(), EPOLLIN, [](std::uint32_t) {});
}

EpollLoop::~EpollLoop() = default;

std::uint64_t EpollLoop::Add(int fd, UniqueFd owned, std::uint32_t events,
                             std::function<void(std::uint32_t)> ready) {
  const std::uint64_t id = nextId_++;
  epoll_event event{};
  event.events = events;
  event.data.u64 = id;
  // Registered before the entry is stored, so a failure leaves the map unchanged and `owned` is
  // closed as the exception unwinds.
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
    throw std::system_error(errno, std::generic_category(), "epoll_ctl");
  }
  auto entry = std::make_shared<Entry>();
  entry->fd = fd;
  entry->owned = std::move(owned);
  entry->ready = std::move(ready);
  entries_.emplace(id, std::move(entry));
  return id;
}

LoopWatch EpollLoop::Watch(int fd, std::uint32_t events, std::function<void(std::uint32_t)> ready) {
  return LoopWatch(this, Add(fd, UniqueFd(), events, std::move(ready)));
}

LoopWatch EpollLoop::After(std::chrono::milliseconds delay, std::function<void()> fire) {
  UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!timer) {
    throw std::system_error(errno, std::generic_category(), "timerfd_create");
  }
  itimerspec when{};
  // An all-zero time would disarm the timer, so a delay of 0 or less becomes 1 ms. A delay of 1500
  // ms becomes 1 s and 500000000 ns.
  const auto count = std::max<std::chrono::milliseconds::rep>(delay.count(), 1);
  when.it_value.tv_sec = static_cast<time_t>(count / 1000);
  when.it_value.tv_nsec = static_cast<long>((count % 1000) * 1000000);
  ::timerfd_settime(timer.get(), 0, &when, nullptr);
  const int fd = timer.get();
  // The callback needs an id that Add returns only after the callback is built, so both share this
  // box, filled before the loop can turn.
  auto id = std::make_shared<std::uint64_t>(0);
  *id = Add(fd, std::move(timer), EPOLLIN, [this, id, fire = std::move(fire)](std::uint32_t) {
    // One shot: the timer's entry goes before it fires, so `fire` may start another.
    Modify(*id, 0);
    // The expiry is not read, so the timerfd stays readable; the event mask of 0 is what prevents
    // a second call. The entry remains until its watch is dropped.
    fire();
  });
  return LoopWatch(this, *id);
}

void EpollLoop::Post(std::function<void()> task) {
  // Only the first task in an empty queue needs the write, as the eventfd then stays readable
  // until the next turn.
  if (tasks_.empty()) {
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
  }
  tasks_.push_back(std::move(task));
}

void EpollLoop::Remove(std::uint64_t id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) {
    return;
  }
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second->fd, nullptr);
  entries_.erase(it);
}

void EpollLoop::Modify(std::uint64_t id, std::uint32_t events) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) {
    return;
  }
  epoll_event event{};
  event.events = events;
  event.data.u64 = id;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, it->second->fd, &event);
}

void EpollLoop::RunOnce(std::chrono::milliseconds timeout) {
  // Tasks posted while these run wait for the next turn.
  std::deque<std::function<void()>> tasks;
  // The queue is emptied and the eventfd read before the tasks run. A task that posts another then
  // finds an empty queue and signals again; reading afterwards would erase that signal.
  tasks.swap(tasks_);
  std::uint64_t count = 0;
  (void)!::read(wake_.get(), &count, sizeof count);
  for (auto& task : tasks) {
    task();
  }
  std::array<epoll_event, 32> events{};
  const int wait = tasks_.empty() ? static_cast<int>(timeout.count()) : 0;
  const int ready =
      ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), wait);
  // A failed wait, such as one a signal interrupted, gives -1 and ends the turn without callbacks.
  // Ready descriptors beyond the 32 slots are left for a later turn.
  for (int i = 0; i < ready; ++i) {
    const auto it = entries_.find(events[static_cast<std::size_t>(i)].data.u64);
    if (it == entries_.end()) {
      continue;  // removed by an earlier callback of this turn
    }
    // Held while it runs: the callback may drop its own watch.
    const std::shared_ptr<Entry> entry = it->second;
    entry->ready(events[static_cast<std::size_t>(i)].events);
  }
}

void EpollLoop::Run() {
  // A Quit() made before Run is forgotten here; one made in a callback takes effect after the
  // current turn has finished.
  quit_ = false;
  while (!quit_) {
    RunOnce(std::chrono::milliseconds(-1));
  }
}

bool EpollLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is rounded down, so 0.6 ms counts as expired. `done` is asked before the
    // clock, so a condition that already holds succeeds even with a timeout of 0.
    if (left.count() <= 0) {
      return false;
    }
    RunOnce(left);
  }
  return true;
}

}  // namespace agent::posix
