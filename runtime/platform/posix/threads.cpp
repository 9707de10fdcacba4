// Linux stand-in for the Windows operations: a one-word futex lock and a
// one-word futex condition variable with the same all-zero-is-ready layouts.
#include "platform.hpp"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nalvo::atomics::detail::platform {

namespace {

// Sleeps while `word` holds `expected`, for at most `limit` (relative,
// monotonic) or with no limit when `limit` is null. Returns at once if the
// word no longer holds `expected`. False only when the time ran out; a
// wake, a changed word or EINTR (a spurious wake, which every caller
// tolerates) is true.
bool futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t expected, timespec const* limit) noexcept {
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr,
                   0) == 0 ||
           errno != ETIMEDOUT;
}

void futex_wake(std::atomic<std::uint32_t>& word, int count) noexcept {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Takes the lock marked as possibly contended, so that its unlock wakes.
void lock_contended(exclusive_lock& l) noexcept {
    while (l.state.exchange(2, std::memory_order_acquire) != 0) {
        futex_wait(l.state, 2, nullptr);
    }
}

} // namespace

void lock(exclusive_lock& l) noexcept {
    std::uint32_t expected = 0;
    // Acquire pairs with the release exchange in unlock().
    if (l.state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        return;
    }
    lock_contended(l);
}

bool try_lock(exclusive_lock& l) noexcept {
    std::uint32_t expected = 0;
    return l.state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void unlock(exclusive_lock& l) noexcept {
    if (l.state.exchange(0, std::memory_order_release) == 2) {
        futex_wake(l.state, 1);
    }
}

void initialize(condition& c) noexcept {
    c.sequence.store(0, std::memory_order_relaxed);
    c.sleepers.store(0, std::memory_order_relaxed);
}

timespec const* futex_limit(unsigned long milliseconds, timespec& storage) noexcept {
    if (milliseconds >= lock_pool::no_time_limit_ms) {
        return nullptr;
    }
    storage = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
    return &storage;
}

bool sleep_on_futex(condition& c, exclusive_lock& l, timespec const* limit) noexcept {
    // Both reads happen under `l`, and wakers hold `l`: a wake after our
    // unlock changes `sequence`, so futex_wait cannot miss it. A wake that
    // races with the time-out is not lost either: the kernel either removed
    // us from the futex queue (we return true) or wakes another sleeper in
    // our place, as we had left the queue.
    std::uint32_t const seen = c.sequence.load(std::memory_order_relaxed);
    c.sleepers.fetch_add(1, std::memory_order_relaxed);
    unlock(l);
    bool const woken = futex_wait(c.sequence, seen, limit);
    c.sleepers.fetch_sub(1, std::memory_order_relaxed);
    lock_contended(l);
    return woken;
}

void wake_one(condition& c) noexcept {
    if (c.sleepers.load(std::memory_order_relaxed) == 0) {
        return; // a wake with nobody asleep is lost, as on Windows
    }
    c.sequence.fetch_add(1, std::memory_order_relaxed);
    futex_wake(c.sequence, 1);
}

void wake_all(condition& c) noexcept {
    if (c.sleepers.load(std::memory_order_relaxed) == 0) {
        return;
    }
    c.sequence.fetch_add(1, std::memory_order_relaxed);
    futex_wake(c.sequence, INT_MAX);
}

void yield() noexcept { sched_yield(); }

// exit() runs the handlers while the other threads still run: no thread
// was stopped inside a lock, so the teardown at exit stays sound.
bool process_is_ending() noexcept { return false; }

} // namespace nalvo::atomics::detail::platform
