// nalvo::atomic_flag: std::atomic_flag over a lock-free byte.
#pragma once

#include "nalvo/atomic/compiler_requirements.hpp"

#include <atomic>
#include "nalvo/atomic/chrono_core.hpp"

#include "nalvo/atomic/object_ops.hpp"
#include "nalvo/atomic/volatile_members.hpp"
#include "nalvo/atomic/wait.hpp"

namespace nalvo {

namespace atomics::detail {

// Every member of atomic_flag on a non-volatile flag, and its byte.
class flag_members {
public:
    // Clear.
    constexpr flag_members() noexcept = default;
    // Set if `set`: what the toolchain's ATOMIC_FLAG_INIT ({ 0 }) initialises
    // from, so that `nalvo::atomic_flag f = ATOMIC_FLAG_INIT;` is clear.
    constexpr flag_members(bool set) noexcept : state_(set ? 1 : 0) {}
    flag_members(flag_members const&) = delete;
    flag_members& operator=(flag_members const&) = delete;
    flag_members& operator=(flag_members const&) volatile = delete;

    // Whether the flag is set. `order`: relaxed, consume, acquire or seq_cst.
    bool test(std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops::load(&state_, order) != 0;
    }
    // Sets the flag; returns whether it was set before.
    bool test_and_set(std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops::exchange(&state_, 1, order) != 0;
    }
    // Clears the flag. `order`: relaxed, release or seq_cst.
    void clear(std::memory_order order = std::memory_order_seq_cst) noexcept { ops::store(&state_, 0, order); }

    // Blocks until test() has been seen to differ from `old`.
    void wait(bool old, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        detail::wait(&state_, byte(old), order);
    }
    // Wakes at least one thread blocked in a wait on this flag, if any.
    void notify_one() noexcept { detail::notify(&state_, false); }
    // Wakes every thread blocked in a wait on this flag.
    void notify_all() noexcept { detail::notify(&state_, true); }
    // As wait(), with a deadline: true once test() has been seen to differ
    // from `old`, false once `rel` has passed on steady_clock (rounded up)
    // with test() still `old`. Zero or negative: looks once. (Beyond std.)
    template <class Rep, class Period>
    bool wait_for(bool old, std::chrono::duration<Rep, Period> const& rel,
                  std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return detail::wait_for(&state_, byte(old), rel, order);
    }
    // As wait_for(), until `abs` on Clock, which is read again after each wake. (Beyond std.)
    template <class Clock, class Duration>
    bool wait_until(bool old, std::chrono::time_point<Clock, Duration> const& abs,
                    std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return detail::wait_until(&state_, byte(old), abs, order);
    }

private:
    using ops = detail::ops<unsigned char>;
    static constexpr unsigned char byte(bool set) noexcept { return set ? 1 : 0; }
    unsigned char state_ = 0; // 0 clear, 1 set; nothing else is ever stored
};

} // namespace atomics::detail

// A boolean flag, always lock-free; waits and wakes like atomic<T>. Every
// member has a volatile overload that does the same.
class atomic_flag : public atomics::detail::volatile_flag_overloads<atomics::detail::flag_members> {
public:
    using volatile_flag_overloads::volatile_flag_overloads;
};

} // namespace nalvo
