// nalvo::atomic<T>: an object of type T that every thread, in every module,
// reads and writes atomically. The members are those of std::atomic<T>,
// with the timed waits and C++26's fetch_max / fetch_min besides.
#pragma once

#include "nalvo/atomic/compiler_requirements.hpp"

#include <atomic>
#include <type_traits>
#include "nalvo/atomic/chrono_core.hpp"

#include "nalvo/atomic/arithmetic.hpp"
#include "nalvo/atomic/constant_initialisation.hpp"
#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/memory_orders.hpp"
#include "nalvo/atomic/operations.hpp"
#include "nalvo/atomic/order_checks.hpp"
#include "nalvo/atomic/padding.hpp"
#include "nalvo/atomic/value_kind.hpp"
#include "nalvo/atomic/value_type_requirements.hpp"
#include "nalvo/atomic/wait.hpp"

// C++20 deprecates the volatile store, load, exchange, compare-exchange,
// assignment and conversion of an atomic that is not always lock-free.
#define NALVO_ATOMIC_DEPRECATED_VOLATILE                                                                          \
    [[deprecated("volatile access to a nalvo::atomic<T> that is not lock-free (is_always_lock_free is false) is " \
                 "deprecated in C++20, as for std::atomic")]]

namespace nalvo {

// std::atomic<T> for any trivially copyable T, with one lock table for the
// whole process: an object shared by an EXE and its DLLs is guarded by the
// same lock whichever module touches it.
//
// Each member is declared once, volatile-qualified, and serves plain objects
// too: every access is atomic, so volatile adds nothing to what it does.
// Where C++20 deprecates the volatile form (a T that is not lock-free), the
// member has a plain form and a [[deprecated]] volatile twin instead: the
// attribute must sit on the member that the user calls, so that the warning
// points at the user's line, also where these headers are system headers.
template <class T>
struct atomic : atomics::detail::difference_type_of<T> {
    static_assert(atomics::detail::is_atomic_value_type<T>,
                  "nalvo::atomic<T> requires a trivially copyable, copyable and assignable, non-cv T");
    static_assert(atomics::detail::padding_is_supported<T>());

private:
    using operations = atomics::detail::operations<T>;
    using fetch_op = atomics::detail::fetch_op;
    using operand = atomics::detail::arithmetic_operand<T>;
    static constexpr bool has_fetch_add = atomics::detail::has_fetch_add<T>;
    static constexpr bool has_fetch_bits = atomics::detail::has_fetch_bits<T>;
    static constexpr bool has_increment = atomics::detail::has_increment<T>;

public:
    using value_type = T;

    // True for sizes 1, 2, 4, 8 and 16; other sizes use the process-wide lock pool.
    static constexpr bool is_always_lock_free = atomics::detail::is_lock_free_type<T>;

    // Value-initialises the object.
    constexpr atomic() noexcept(std::is_nothrow_default_constructible_v<T>)
        requires std::is_default_constructible_v<T>
        : value_() {}
    // Initialises the object to `desired`; not an atomic operation. A
    // constant `desired` gives constant initialisation, as for std::atomic.
    // The padding is zero either way: an object initialised at compile time
    // is written by the compiler, which fills padding with zeros (static
    // storage is zero-initialised first); at run time it is cleared here.
    // (Where the compiler folds a run-time initialisation to a constant, it
    // may write only the members; no operation relies on zero padding, the
    // first compare-exchange then just retries once with the bytes it found.)
    constexpr atomic(T desired) noexcept : value_(desired) {
        if constexpr (atomics::detail::has_padding_bits<T>) {
            if (!atomics::detail::is_constant_initialisation(desired)) {
                atomics::detail::clear_padding(value_);
            }
        }
    }
    atomic(atomic const&) = delete;
    atomic& operator=(atomic const&) = delete;
    atomic& operator=(atomic const&) volatile = delete;

    // Same as is_always_lock_free: the choice never depends on the CPU or the address.
    bool is_lock_free() const volatile noexcept { return is_always_lock_free; }

    // Replaces the value. `order`: relaxed, release or seq_cst.
    void store(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires is_always_lock_free
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::store(object(), desired, order);
    }
    void store(T desired, std::memory_order order = std::memory_order_seq_cst) noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::store(object(), desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    void store(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::store(object(), desired, order);
    }

    // store(desired); returns desired. The plain form serves every T: with a
    // volatile one alone, assigning a T to a plain atomic would be ambiguous
    // with the deleted copy assignment (through the converting constructor).
    T operator=(T desired) noexcept {
        operations::store(object(), desired, std::memory_order_seq_cst);
        return desired;
    }
    T operator=(T desired) volatile noexcept
        requires is_always_lock_free
    {
        operations::store(object(), desired, std::memory_order_seq_cst);
        return desired;
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    T operator=(T desired) volatile noexcept
        requires(!is_always_lock_free)
    {
        operations::store(object(), desired, std::memory_order_seq_cst);
        return desired;
    }

    // Reads the value. `order`: relaxed, consume, acquire or seq_cst.
    T load(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        requires is_always_lock_free
    NALVO_ATOMIC_LOAD_ORDER(order) {
        return operations::load(object(), order);
    }
    T load(std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_LOAD_ORDER(order) {
        return operations::load(object(), order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    T load(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_LOAD_ORDER(order) {
        return operations::load(object(), order);
    }

    // load().
    operator T() const volatile noexcept
        requires is_always_lock_free
    {
        return operations::load(object(), std::memory_order_seq_cst);
    }
    operator T() const noexcept
        requires(!is_always_lock_free)
    {
        return operations::load(object(), std::memory_order_seq_cst);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    operator T() const volatile noexcept
        requires(!is_always_lock_free)
    {
        return operations::load(object(), std::memory_order_seq_cst);
    }

    // Replaces the value and returns the one before.
    T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires is_always_lock_free
    {
        return operations::exchange(object(), desired, order);
    }
    T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) noexcept
        requires(!is_always_lock_free)
    {
        return operations::exchange(object(), desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!is_always_lock_free)
    {
        return operations::exchange(object(), desired, order);
    }

    // If the value equals `expected` (bitwise, padding ignored), replaces it with
    // `desired` and returns true; otherwise stores the value into `expected` and
    // returns false. The weak forms may fail spuriously. The one-order forms
    // fail with `order`, made no stronger than a load may be.
    bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                               std::memory_order failure) volatile noexcept
        requires is_always_lock_free
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, true, success, failure);
    }
    bool compare_exchange_weak(T& expected, T desired, std::memory_order success, std::memory_order failure) noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, true, success, failure);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                               std::memory_order failure) volatile noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, true, success, failure);
    }
    bool compare_exchange_weak(T& expected, T desired,
                               std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires is_always_lock_free
    {
        return operations::compare_exchange(object(), expected, desired, true, order, failure_order_for(order));
    }
    bool compare_exchange_weak(T& expected, T desired, std::memory_order order = std::memory_order_seq_cst) noexcept
        requires(!is_always_lock_free)
    {
        return operations::compare_exchange(object(), expected, desired, true, order, failure_order_for(order));
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_weak(T& expected, T desired,
                               std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!is_always_lock_free)
    {
        return operations::compare_exchange(object(), expected, desired, true, order, failure_order_for(order));
    }
    bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                 std::memory_order failure) volatile noexcept
        requires is_always_lock_free
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, false, success, failure);
    }
    bool compare_exchange_strong(T& expected, T desired, std::memory_order success, std::memory_order failure) noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, false, success, failure);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                 std::memory_order failure) volatile noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, false, success, failure);
    }
    bool compare_exchange_strong(T& expected, T desired,
                                 std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires is_always_lock_free
    {
        return operations::compare_exchange(object(), expected, desired, false, order, failure_order_for(order));
    }
    bool compare_exchange_strong(T& expected, T desired, std::memory_order order = std::memory_order_seq_cst) noexcept
        requires(!is_always_lock_free)
    {
        return operations::compare_exchange(object(), expected, desired, false, order, failure_order_for(order));
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_strong(T& expected, T desired,
                                 std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!is_always_lock_free)
    {
        return operations::compare_exchange(object(), expected, desired, false, order, failure_order_for(order));
    }

    // Integers, floating-point types and object pointers (pointers move by
    // `operand` elements), all of them lock-free. Each returns the value
    // before; integers wrap around.
    T fetch_add(operand op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_add
    {
        return operations::template fetch<fetch_op::add>(object(), op, order);
    }
    T fetch_sub(operand op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_add
    {
        return operations::template fetch<fetch_op::sub>(object(), op, order);
    }
    // Integers only.
    T fetch_and(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template fetch<fetch_op::bit_and>(object(), op, order);
    }
    T fetch_or(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template fetch<fetch_op::bit_or>(object(), op, order);
    }
    T fetch_xor(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template fetch<fetch_op::bit_xor>(object(), op, order);
    }
    // Integers and object pointers (pointers compared as addresses): stores the
    // larger (smaller) of the value and `op`; returns the value before. (C++26.)
    T fetch_max(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_increment
    {
        return operations::template fetch<fetch_op::max>(object(), op, order);
    }
    T fetch_min(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_increment
    {
        return operations::template fetch<fetch_op::min>(object(), op, order);
    }
    // The operators return the new value (the old one for postfix forms).
    T operator++(int) volatile noexcept
        requires has_increment
    {
        return operations::template fetch<fetch_op::add>(object(), operand{1}, std::memory_order_seq_cst);
    }
    T operator--(int) volatile noexcept
        requires has_increment
    {
        return operations::template fetch<fetch_op::sub>(object(), operand{1}, std::memory_order_seq_cst);
    }
    T operator++() volatile noexcept
        requires has_increment
    {
        return operations::template op_fetch<fetch_op::add>(object(), operand{1});
    }
    T operator--() volatile noexcept
        requires has_increment
    {
        return operations::template op_fetch<fetch_op::sub>(object(), operand{1});
    }
    T operator+=(operand op) volatile noexcept
        requires has_fetch_add
    {
        return operations::template op_fetch<fetch_op::add>(object(), op);
    }
    T operator-=(operand op) volatile noexcept
        requires has_fetch_add
    {
        return operations::template op_fetch<fetch_op::sub>(object(), op);
    }
    T operator&=(T op) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template op_fetch<fetch_op::bit_and>(object(), op);
    }
    T operator|=(T op) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template op_fetch<fetch_op::bit_or>(object(), op);
    }
    T operator^=(T op) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template op_fetch<fetch_op::bit_xor>(object(), op);
    }

    // Blocks until the value has been seen to differ from `old` (padding
    // ignored); returns at once if it differs already. Never misses a
    // notify_one/notify_all that follows a change; may return after a change
    // and change back (ABA) only if it saw the changed value.
    void wait(T old, std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        atomics::detail::wait(static_cast<T const*>(object()), old, order);
    }
    // Wakes at least one thread blocked in a wait on this object, if any.
    void notify_one() volatile noexcept { atomics::detail::notify(static_cast<T const*>(object()), false); }
    // Wakes every thread blocked in a wait on this object.
    void notify_all() volatile noexcept { atomics::detail::notify(static_cast<T const*>(object()), true); }
    // As wait(), with a deadline `rel` from now on steady_clock: true once the
    // value has been seen to differ from `old`, false once `rel` (rounded up,
    // never down) has passed with the value still `old`. Zero or negative:
    // looks once. Too long for the clock: never false. (Beyond std.)
    template <class Rep, class Period>
    bool wait_for(T old, std::chrono::duration<Rep, Period> const& rel,
                  std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_for(static_cast<T const*>(object()), old, rel, order);
    }
    // As wait_for(), until `abs` on Clock, which is read again after each wake. (Beyond std.)
    template <class Clock, class Duration>
    bool wait_until(T old, std::chrono::time_point<Clock, Duration> const& abs,
                    std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_until(static_cast<T const*>(object()), old, abs, order);
    }

private:
    static constexpr std::memory_order failure_order_for(std::memory_order order) noexcept {
        return atomics::detail::failure_order_for(order);
    }
    // The object's storage, whatever the qualifiers of the access.
    T* object() const volatile noexcept { return const_cast<T*>(__builtin_addressof(value_)); }

    alignas(atomics::detail::required_alignment_of<T>) T value_;
};

// nalvo::atomic a{5}; is an atomic<int>, as for std::atomic.
template <class T>
atomic(T) -> atomic<T>;

} // namespace nalvo

#undef NALVO_ATOMIC_DEPRECATED_VOLATILE
