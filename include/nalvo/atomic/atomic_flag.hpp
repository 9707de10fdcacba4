// nalvo::atomic_flag: std::atomic_flag over a lock-free byte.
#pragma once

#include "nalvo/atomic/language.hpp"

#include <atomic>
#include <chrono>

#include "nalvo/atomic/object_ops.hpp"
#include "nalvo/atomic/timed_wait.hpp"
#include "nalvo/atomic/wait_notify.hpp"

namespace nalvo {

// A boolean flag, always lock-free; waits and wakes like atomic<T>. Every
// member has a volatile overload that does the same.
class atomic_flag {
public:
    // Clear.
    constexpr atomic_flag() noexcept = default;
    // Set if `set`: what the toolchain's ATOMIC_FLAG_INIT ({ 0 }) initialises
    // from, so that `nalvo::atomic_flag f = ATOMIC_FLAG_INIT;` is clear.
    constexpr atomic_flag(bool set) noexcept : state_(set ? 1 : 0) {}
    atomic_flag(atomic_flag const&) = delete;
    atomic_flag& operator=(atomic_flag const&) = delete;
    atomic_flag& operator=(atomic_flag const&) volatile = delete;

    // Whether the flag is set. `order`: relaxed, consume, acquire or seq_cst.
    bool test(std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops::load(state(), order) != 0;
    }
    bool test(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept {
        return ops::load(state(), order) != 0;
    }
    // Sets the flag; returns whether it was set before.
    bool test_and_set(std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops::exchange(state(), 1, order) != 0;
    }
    bool test_and_set(std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return ops::exchange(state(), 1, order) != 0;
    }
    // Clears the flag. `order`: relaxed, release or seq_cst.
    void clear(std::memory_order order = std::memory_order_seq_cst) noexcept { ops::store(state(), 0, order); }
    void clear(std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        ops::store(state(), 0, order);
    }

    // Blocks until test() has been seen to differ from `old`.
    void wait(bool old, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        atomics::detail::wait(static_cast<unsigned char const*>(state()), static_cast<unsigned char>(old ? 1 : 0),
                              order);
    }
    void wait(bool old, std::memory_order order = std::memory_order_seq_cst) const volatile noexcept {
        atomics::detail::wait(static_cast<unsigned char const*>(state()), static_cast<unsigned char>(old ? 1 : 0),
                              order);
    }
    // Wakes at least one thread blocked in wait() on this flag, if any.
    void notify_one() noexcept { atomics::detail::notify(static_cast<unsigned char const*>(state()), false); }
    void notify_one() volatile noexcept {
        atomics::detail::notify(static_cast<unsigned char const*>(state()), false);
    }
    // Wakes every thread blocked in wait() on this flag.
    void notify_all() noexcept { atomics::detail::notify(static_cast<unsigned char const*>(state()), true); }
    void notify_all() volatile noexcept { atomics::detail::notify(static_cast<unsigned char const*>(state()), true); }

    // As wait(), with a deadline: true once test() has been seen to differ
    // from `old`, false once `rel` has passed on steady_clock (rounded up)
    // with test() still `old`. Zero or negative: looks once.
    template <class Rep, class Period>
    bool wait_for(bool old, std::chrono::duration<Rep, Period> const& rel,
                  std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return atomics::detail::wait_for(&state_, static_cast<unsigned char>(old ? 1 : 0), rel, order);
    }
    // As wait_for(), until `abs` on Clock, which is read again after each wake.
    template <class Clock, class Duration>
    bool wait_until(bool old, std::chrono::time_point<Clock, Duration> const& abs,
                    std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return atomics::detail::wait_until(&state_, static_cast<unsigned char>(old ? 1 : 0), abs, order);
    }

private:
    using ops = atomics::detail::ops<unsigned char>;
    // Every access is atomic, so volatile adds nothing to what it does.
    unsigned char* state() const volatile noexcept { return const_cast<unsigned char*>(&state_); }
    unsigned char state_ = 0;  // 0 clear, 1 set; nothing else is ever stored
};

} // namespace nalvo
