// nalvo::atomic_flag: std::atomic_flag over a lock-free byte.
#pragma once

#include "nalvo/atomic/compiler_requirements.hpp"

#include <atomic>
#include "nalvo/atomic/chrono_core.hpp"

#include "nalvo/atomic/operations.hpp"
#include "nalvo/atomic/order_checks.hpp"
#include "nalvo/atomic/wait.hpp"

namespace nalvo {

// A boolean flag, always lock-free; waits and wakes like atomic<T>. Each
// member is declared once, volatile-qualified, and serves plain flags too;
// each is constexpr, as atomic<T>'s are.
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
    constexpr bool test(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_LOAD_ORDER(order) {
        return operations::load(state(), order) != 0;
    }
    // Sets the flag; returns whether it was set before.
    constexpr bool test_and_set(std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return operations::exchange(state(), 1, order) != 0;
    }
    // Clears the flag. `order`: relaxed, release or seq_cst.
    constexpr void clear(std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        NALVO_ATOMIC_STORE_ORDER(order) {
        operations::store(state(), 0, order);
    }

    // Blocks until test() has been seen to differ from `old`.
    constexpr void wait(bool old, std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        atomics::detail::wait(static_cast<unsigned char const*>(state()), byte(old), order);
    }
    // Wakes at least one thread blocked in a wait on this flag, if any.
    constexpr void notify_one() volatile noexcept {
        atomics::detail::notify(static_cast<unsigned char const*>(state()), false);
    }
    // Wakes every thread blocked in a wait on this flag.
    constexpr void notify_all() volatile noexcept {
        atomics::detail::notify(static_cast<unsigned char const*>(state()), true);
    }
    // As wait(), with a deadline: true once test() has been seen to differ
    // from `old`, false once `rel` has passed on steady_clock (rounded up)
    // with test() still `old`. Zero or negative: looks once. (Beyond std.)
    template <class Rep, class Period>
    constexpr bool wait_for(bool old, std::chrono::duration<Rep, Period> const& rel,
                            std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_for(static_cast<unsigned char const*>(state()), byte(old), rel, order);
    }
    // As wait_for(), until `abs` on Clock, which is read again after each wake. (Beyond std.)
    template <class Clock, class Duration>
    constexpr bool wait_until(bool old, std::chrono::time_point<Clock, Duration> const& abs,
                              std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_until(static_cast<unsigned char const*>(state()), byte(old), abs, order);
    }

private:
    using operations = atomics::detail::operations<unsigned char>;
    static constexpr unsigned char byte(bool set) noexcept { return set ? 1 : 0; }
    // The flag's byte, whatever the qualifiers of the access.
    constexpr unsigned char* state() const volatile noexcept { return const_cast<unsigned char*>(&state_); }

    unsigned char state_ = 0; // 0 clear, 1 set; nothing else is ever stored
};

} // namespace nalvo
