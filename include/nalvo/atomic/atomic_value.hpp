// nalvo::atomic<T>: an object of type T that every thread, in every module,
// reads and writes atomically. The members are those of std::atomic<T>,
// with C++26's besides (fetch_max / fetch_min, the floating-point extremes,
// the store_* reductions, constexpr), P2643's waits that return the value
// and predicate waits, and timed forms of every wait.
#pragma once

#include "nalvo/atomic/compiler_requirements.hpp"

#include <atomic>
#include <optional>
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

namespace atomics::detail {
// An empty type, for atomic's mutable member.
struct writable_marker {};
} // namespace atomics::detail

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
//
// Every member is constexpr (C++26): in a constant expression each is the
// plain access (one thread, no lock, no DLL), the notifies do nothing, a
// wait returns at once when the value differs, a timed one ends as at its
// deadline when it does not, and an untimed wait on the value it holds is
// not a constant expression. Types whose bytes the compiler can image there
// (no pointers, unions or padding in a struct) compare in constant
// expressions; scalars always do.
template <class T>
struct atomic : atomics::detail::difference_type_of<T> {
    static_assert(atomics::detail::is_atomic_value_type<T>,
                  "nalvo::atomic<T> requires a trivially copyable, copyable and assignable, non-cv T");

private:
    using operations = atomics::detail::operations<T>;
    using fetch_op = atomics::detail::fetch_op;
    using operand = atomics::detail::arithmetic_operand<T>;
    static constexpr bool has_fetch_add = atomics::detail::has_fetch_add<T>;
    static constexpr bool has_fetch_bits = atomics::detail::has_fetch_bits<T>;
    static constexpr bool has_increment = atomics::detail::has_increment<T>;
    static constexpr bool has_fetch_max = atomics::detail::has_fetch_max<T>;
    static constexpr bool has_fetch_fmaximum = atomics::detail::has_fetch_fmaximum<T>;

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
    constexpr bool is_lock_free() const volatile noexcept { return is_always_lock_free; }

    // Replaces the value. `order`: relaxed, release or seq_cst.
    constexpr void store(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires is_always_lock_free
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::store(object(), desired, order);
    }
    constexpr void store(T desired, std::memory_order order = std::memory_order_seq_cst) noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::store(object(), desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    constexpr void store(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::store(object(), desired, order);
    }

    // store(desired); returns desired. The plain form serves every T: with a
    // volatile one alone, assigning a T to a plain atomic would be ambiguous
    // with the deleted copy assignment (through the converting constructor).
    constexpr T operator=(T desired) noexcept {
        operations::store(object(), desired, std::memory_order_seq_cst);
        return desired;
    }
    constexpr T operator=(T desired) volatile noexcept
        requires is_always_lock_free
    {
        operations::store(object(), desired, std::memory_order_seq_cst);
        return desired;
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    constexpr T operator=(T desired) volatile noexcept
        requires(!is_always_lock_free)
    {
        operations::store(object(), desired, std::memory_order_seq_cst);
        return desired;
    }

    // Reads the value. `order`: relaxed, consume, acquire or seq_cst.
    constexpr T load(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        requires is_always_lock_free
    NALVO_ATOMIC_LOAD_ORDER(order) {
        return operations::load(object(), order);
    }
    constexpr T load(std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_LOAD_ORDER(order) {
        return operations::load(object(), order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    constexpr T load(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_LOAD_ORDER(order) {
        return operations::load(object(), order);
    }

    // load().
    constexpr operator T() const volatile noexcept
        requires is_always_lock_free
    {
        return operations::load(object(), std::memory_order_seq_cst);
    }
    constexpr operator T() const noexcept
        requires(!is_always_lock_free)
    {
        return operations::load(object(), std::memory_order_seq_cst);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    constexpr operator T() const volatile noexcept
        requires(!is_always_lock_free)
    {
        return operations::load(object(), std::memory_order_seq_cst);
    }

    // Replaces the value and returns the one before.
    constexpr T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires is_always_lock_free
    {
        return operations::exchange(object(), desired, order);
    }
    constexpr T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) noexcept
        requires(!is_always_lock_free)
    {
        return operations::exchange(object(), desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    constexpr T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!is_always_lock_free)
    {
        return operations::exchange(object(), desired, order);
    }

    // If the value equals `expected` (bitwise, padding ignored), replaces it with
    // `desired` and returns true; otherwise stores the value into `expected` and
    // returns false. The weak forms may fail spuriously. The one-order forms
    // fail with `order`, made no stronger than a load may be.
    constexpr bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                                         std::memory_order failure) volatile noexcept
        requires is_always_lock_free
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, true, success, failure);
    }
    constexpr bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                                         std::memory_order failure) noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, true, success, failure);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    constexpr bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                                         std::memory_order failure) volatile noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, true, success, failure);
    }
    constexpr bool compare_exchange_weak(T& expected, T desired,
                                         std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires is_always_lock_free
    {
        return operations::compare_exchange(object(), expected, desired, true, order, failure_order_for(order));
    }
    constexpr bool compare_exchange_weak(T& expected, T desired,
                                         std::memory_order order = std::memory_order_seq_cst) noexcept
        requires(!is_always_lock_free)
    {
        return operations::compare_exchange(object(), expected, desired, true, order, failure_order_for(order));
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    constexpr bool compare_exchange_weak(T& expected, T desired,
                                         std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!is_always_lock_free)
    {
        return operations::compare_exchange(object(), expected, desired, true, order, failure_order_for(order));
    }
    constexpr bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                           std::memory_order failure) volatile noexcept
        requires is_always_lock_free
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, false, success, failure);
    }
    constexpr bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                           std::memory_order failure) noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, false, success, failure);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    constexpr bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                           std::memory_order failure) volatile noexcept
        requires(!is_always_lock_free)
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object(), expected, desired, false, success, failure);
    }
    constexpr bool compare_exchange_strong(T& expected, T desired,
                                           std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires is_always_lock_free
    {
        return operations::compare_exchange(object(), expected, desired, false, order, failure_order_for(order));
    }
    constexpr bool compare_exchange_strong(T& expected, T desired,
                                           std::memory_order order = std::memory_order_seq_cst) noexcept
        requires(!is_always_lock_free)
    {
        return operations::compare_exchange(object(), expected, desired, false, order, failure_order_for(order));
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    constexpr bool compare_exchange_strong(T& expected, T desired,
                                           std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!is_always_lock_free)
    {
        return operations::compare_exchange(object(), expected, desired, false, order, failure_order_for(order));
    }

    // Integers, floating-point types and object pointers (pointers move by
    // `operand` elements), all of them lock-free. Each returns the value
    // before; integers wrap around.
    constexpr T fetch_add(operand op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_add
    {
        return operations::template fetch<fetch_op::add>(object(), op, order);
    }
    constexpr T fetch_sub(operand op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_add
    {
        return operations::template fetch<fetch_op::sub>(object(), op, order);
    }
    // Integers only.
    constexpr T fetch_and(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template fetch<fetch_op::bit_and>(object(), op, order);
    }
    constexpr T fetch_or(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template fetch<fetch_op::bit_or>(object(), op, order);
    }
    constexpr T fetch_xor(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template fetch<fetch_op::bit_xor>(object(), op, order);
    }
    // Integers, object pointers (compared as addresses) and floating-point
    // types (-0 below +0; a NaN loses to a number, as in fetch_fmaximum_num):
    // stores the larger (smaller) of the value and `op`; returns the value
    // before. (C++26.)
    constexpr T fetch_max(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_max
    {
        return operations::template fetch<fetch_op::max>(object(), op, order);
    }
    constexpr T fetch_min(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_max
    {
        return operations::template fetch<fetch_op::min>(object(), op, order);
    }
    // Floating-point types only (C++26):
    // The larger of the value and `op`, as C23 fmaximum: -0 below +0, a NaN operand gives the NaN; returns the value
    // before.
    constexpr T fetch_fmaximum(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_fmaximum
    {
        return operations::template fetch<fetch_op::fmaximum>(object(), op, order);
    }
    // The smaller, as C23 fminimum: -0 below +0, a NaN operand gives the NaN; returns the value before.
    constexpr T fetch_fminimum(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_fmaximum
    {
        return operations::template fetch<fetch_op::fminimum>(object(), op, order);
    }
    // The larger, as C23 fmaximum_num: -0 below +0, a NaN loses to a number; returns the value before.
    constexpr T fetch_fmaximum_num(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_fmaximum
    {
        return operations::template fetch<fetch_op::fmaximum_num>(object(), op, order);
    }
    // The smaller, as C23 fminimum_num: -0 below +0, a NaN loses to a number; returns the value before.
    constexpr T fetch_fminimum_num(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_fmaximum
    {
        return operations::template fetch<fetch_op::fminimum_num>(object(), op, order);
    }
    // The non-fetching reductions (C++26), on the types that take the fetch_
    // form of the same name: each updates the value as that form does and
    // returns nothing. `order`: relaxed, release or seq_cst, as for store.
    // On integers of up to 8 bytes, add, sub, and, or and xor are one locked
    // instruction without a result (`lock add`, `lock or`, ...).
    // fetch_add without the result: adds `op`.
    constexpr void store_add(operand op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_add
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::add>(object(), op, order);
    }
    // fetch_sub without the result: subtracts `op`.
    constexpr void store_sub(operand op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_add
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::sub>(object(), op, order);
    }
    // fetch_and without the result.
    constexpr void store_and(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::bit_and>(object(), op, order);
    }
    // fetch_or without the result.
    constexpr void store_or(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::bit_or>(object(), op, order);
    }
    // fetch_xor without the result.
    constexpr void store_xor(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::bit_xor>(object(), op, order);
    }
    // fetch_max without the result.
    constexpr void store_max(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_max
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::max>(object(), op, order);
    }
    // fetch_min without the result.
    constexpr void store_min(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_max
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::min>(object(), op, order);
    }
    // fetch_fmaximum without the result.
    constexpr void store_fmaximum(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_fmaximum
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::fmaximum>(object(), op, order);
    }
    // fetch_fminimum without the result.
    constexpr void store_fminimum(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_fmaximum
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::fminimum>(object(), op, order);
    }
    // fetch_fmaximum_num without the result.
    constexpr void store_fmaximum_num(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_fmaximum
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::fmaximum_num>(object(), op, order);
    }
    // fetch_fminimum_num without the result.
    constexpr void store_fminimum_num(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_fmaximum
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::fminimum_num>(object(), op, order);
    }
    // The operators return the new value (the old one for postfix forms).
    constexpr T operator++(int) volatile noexcept
        requires has_increment
    {
        return operations::template fetch<fetch_op::add>(object(), operand{1}, std::memory_order_seq_cst);
    }
    constexpr T operator--(int) volatile noexcept
        requires has_increment
    {
        return operations::template fetch<fetch_op::sub>(object(), operand{1}, std::memory_order_seq_cst);
    }
    constexpr T operator++() volatile noexcept
        requires has_increment
    {
        return operations::template op_fetch<fetch_op::add>(object(), operand{1});
    }
    constexpr T operator--() volatile noexcept
        requires has_increment
    {
        return operations::template op_fetch<fetch_op::sub>(object(), operand{1});
    }
    constexpr T operator+=(operand op) volatile noexcept
        requires has_fetch_add
    {
        return operations::template op_fetch<fetch_op::add>(object(), op);
    }
    constexpr T operator-=(operand op) volatile noexcept
        requires has_fetch_add
    {
        return operations::template op_fetch<fetch_op::sub>(object(), op);
    }
    constexpr T operator&=(T op) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template op_fetch<fetch_op::bit_and>(object(), op);
    }
    constexpr T operator|=(T op) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template op_fetch<fetch_op::bit_or>(object(), op);
    }
    constexpr T operator^=(T op) volatile noexcept
        requires has_fetch_bits
    {
        return operations::template op_fetch<fetch_op::bit_xor>(object(), op);
    }

    // Blocks until the value has been seen to differ from `old` (padding
    // ignored); returns at once if it differs already. Never misses a
    // notify_one/notify_all that follows a change; may return after a change
    // and change back (ABA) only if it saw the changed value.
    constexpr void wait(T old, std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        atomics::detail::wait(static_cast<T const*>(object()), old, order);
    }
    // Wakes at least one thread blocked in a wait on this object, if any.
    constexpr void notify_one() volatile noexcept { atomics::detail::notify(static_cast<T const*>(object()), false); }
    // Wakes every thread blocked in a wait on this object.
    constexpr void notify_all() volatile noexcept { atomics::detail::notify(static_cast<T const*>(object()), true); }
    // As wait(), with a deadline `rel` from now on steady_clock: true once the
    // value has been seen to differ from `old`, false once `rel` (rounded up,
    // never down) has passed with the value still `old`. Zero or negative:
    // looks once. Too long for the clock: never false. (Beyond std.)
    template <class Rep, class Period>
    constexpr bool wait_for(T old, std::chrono::duration<Rep, Period> const& rel,
                            std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_for(static_cast<T const*>(object()), old, rel, order);
    }
    // As wait_for(), until `abs` on Clock, which is read again after each wake. (Beyond std.)
    template <class Clock, class Duration>
    constexpr bool wait_until(T old, std::chrono::time_point<Clock, Duration> const& abs,
                              std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_until(static_cast<T const*>(object()), old, abs, order);
    }
    // As wait(), and returns the value whose change ended the wait, as the
    // wait read it: never one equal to `old` (padding ignored). (P2643.)
    constexpr T wait_value(T old, std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_value(static_cast<T const*>(object()), old, order);
    }
    // As wait_for(), returning the value seen to differ from `old`, or
    // nothing once `rel` has passed. (P2643's timed form; beyond std.)
    template <class Rep, class Period>
    constexpr std::optional<T> wait_value_for(T old, std::chrono::duration<Rep, Period> const& rel,
                                              std::memory_order order = std::memory_order_seq_cst) const
        volatile noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_value_for(static_cast<T const*>(object()), old, rel, order);
    }
    // As wait_until(), returning the value seen to differ from `old`, or
    // nothing once `abs` has passed on Clock. (P2643's timed form; beyond std.)
    template <class Clock, class Duration>
    constexpr std::optional<T> wait_value_until(T old, std::chrono::time_point<Clock, Duration> const& abs,
                                                std::memory_order order = std::memory_order_seq_cst) const
        volatile noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_value_until(static_cast<T const*>(object()), old, abs, order);
    }
    // Reads the value, then waits past every value for which `pred(value)`
    // is false; returns the first one seen for which it is true. `pred` runs
    // with no lock held, may be called more than once per value, and may see
    // values the object held only briefly (not every value it held). (P2643.)
    template <class Pred>
        requires atomics::detail::wait_predicate<Pred, T>
    constexpr T wait_with_predicate(Pred pred, std::memory_order order = std::memory_order_seq_cst) const
        volatile noexcept(atomics::detail::nothrow_predicate<Pred, T>) NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_with_predicate(static_cast<T const*>(object()), pred, order);
    }
    // As wait_with_predicate(), or nothing once `rel` (on steady_clock) has
    // passed without an accepted value. (P2643's timed form; beyond std.)
    template <class Pred, class Rep, class Period>
        requires atomics::detail::wait_predicate<Pred, T>
    constexpr std::optional<T> wait_with_predicate_for(Pred pred, std::chrono::duration<Rep, Period> const& rel,
                                                       std::memory_order order = std::memory_order_seq_cst) const
        volatile noexcept(atomics::detail::nothrow_predicate<Pred, T>) NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_with_predicate_for(static_cast<T const*>(object()), pred, rel, order);
    }
    // As wait_with_predicate(), or nothing once `abs` has passed on Clock
    // without an accepted value. (P2643's timed form; beyond std.)
    template <class Pred, class Clock, class Duration>
        requires atomics::detail::wait_predicate<Pred, T>
    constexpr std::optional<T> wait_with_predicate_until(Pred pred, std::chrono::time_point<Clock, Duration> const& abs,
                                                         std::memory_order order = std::memory_order_seq_cst) const
        volatile noexcept(atomics::detail::nothrow_predicate<Pred, T>) NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_with_predicate_until(static_cast<T const*>(object()), pred, abs, order);
    }

private:
    static constexpr std::memory_order failure_order_for(std::memory_order order) noexcept {
        return atomics::detail::failure_order_for(order);
    }
    // The object's storage, whatever the qualifiers of the access.
    constexpr T* object() const volatile noexcept { return const_cast<T*>(__builtin_addressof(value_)); }

    alignas(atomics::detail::required_alignment_of<T>) T value_;
    // A mutable member, so that a const atomic, even a constant-initialised
    // one, is never put in a read-only section (without AVX a 16-byte load is
    // a cmpxchg16b, which writes). Empty and sharing value_'s address: the
    // size is T's. Not value_ itself: GCC 12 does not read a mutable member
    // in a constant expression.
    [[no_unique_address]] mutable atomics::detail::writable_marker writable_;
};

// nalvo::atomic a{5}; is an atomic<int>, as for std::atomic.
template <class T>
atomic(T) -> atomic<T>;

} // namespace nalvo

#undef NALVO_ATOMIC_DEPRECATED_VOLATILE
