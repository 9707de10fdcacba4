// The non-member functions of <atomic>, over nalvo::atomic and nalvo::atomic_flag.
#pragma once

#include "nalvo/atomic/compiler_requirements.hpp"

#include <atomic>
#include <optional>
#include "nalvo/atomic/chrono_core.hpp"

#include "nalvo/atomic/atomic_flag.hpp"
#include "nalvo/atomic/atomic_value.hpp"
#include "nalvo/atomic/order_checks.hpp"
#include "nalvo/atomic/value_kind.hpp"

namespace nalvo {

namespace atomics::detail {

// `object` without cv-qualifiers, seen as its class `Plain`: what the free
// functions forward to, so that a plain object's members are the ones called.
template <class Plain>
constexpr Plain& unqualified(Plain const volatile& object) noexcept {
    return const_cast<Plain&>(object);
}

} // namespace atomics::detail

// Each forwards to the member of the same name: atomic_load(a) is a->load().
// Each takes a pointer to a volatile atomic, which accepts a plain one too,
// as std's pair of overloads does; volatile changes nothing in what it does.

template <class T>
constexpr bool atomic_is_lock_free(atomic<T> const volatile* a) noexcept {
    return atomics::detail::unqualified(*a).is_lock_free();
}
// Deprecated in C++20, as for std: a relaxed store.
template <class T>
constexpr void atomic_init(atomic<T> volatile* a, typename atomic<T>::value_type desired) noexcept {
    atomics::detail::unqualified(*a).store(desired, std::memory_order_relaxed);
}
template <class T>
constexpr void atomic_store(atomic<T> volatile* a, typename atomic<T>::value_type desired) noexcept {
    atomics::detail::unqualified(*a).store(desired);
}
template <class T>
constexpr void atomic_store_explicit(atomic<T> volatile* a, typename atomic<T>::value_type desired,
                                     std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store(desired, order);
}
template <class T>
constexpr T atomic_load(atomic<T> const volatile* a) noexcept {
    return atomics::detail::unqualified(*a).load();
}
template <class T>
constexpr T atomic_load_explicit(atomic<T> const volatile* a, std::memory_order order) noexcept
    NALVO_ATOMIC_LOAD_ORDER(order) {
    return atomics::detail::unqualified(*a).load(order);
}
template <class T>
constexpr T atomic_exchange(atomic<T> volatile* a, typename atomic<T>::value_type desired) noexcept {
    return atomics::detail::unqualified(*a).exchange(desired);
}
template <class T>
constexpr T atomic_exchange_explicit(atomic<T> volatile* a, typename atomic<T>::value_type desired,
                                     std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).exchange(desired, order);
}
template <class T>
constexpr bool atomic_compare_exchange_weak(atomic<T> volatile* a, typename atomic<T>::value_type* expected,
                                            typename atomic<T>::value_type desired) noexcept {
    return atomics::detail::unqualified(*a).compare_exchange_weak(*expected, desired);
}
template <class T>
constexpr bool atomic_compare_exchange_strong(atomic<T> volatile* a, typename atomic<T>::value_type* expected,
                                              typename atomic<T>::value_type desired) noexcept {
    return atomics::detail::unqualified(*a).compare_exchange_strong(*expected, desired);
}
template <class T>
constexpr bool atomic_compare_exchange_weak_explicit(atomic<T> volatile* a, typename atomic<T>::value_type* expected,
                                                     typename atomic<T>::value_type desired, std::memory_order success,
                                                     std::memory_order failure) noexcept
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
    return atomics::detail::unqualified(*a).compare_exchange_weak(*expected, desired, success, failure);
}
template <class T>
constexpr bool atomic_compare_exchange_strong_explicit(atomic<T> volatile* a, typename atomic<T>::value_type* expected,
                                                       typename atomic<T>::value_type desired,
                                                       std::memory_order success, std::memory_order failure) noexcept
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
    return atomics::detail::unqualified(*a).compare_exchange_strong(*expected, desired, success, failure);
}

// Arithmetic forms: integers, floating-point types and object pointers.
template <class T>
    requires(atomics::detail::kind_of<T> != atomics::detail::value_kind::generic)
constexpr T atomic_fetch_add(atomic<T> volatile* a, typename atomic<T>::difference_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_add(operand);
}
template <class T>
    requires(atomics::detail::kind_of<T> != atomics::detail::value_kind::generic)
constexpr T atomic_fetch_add_explicit(atomic<T> volatile* a, typename atomic<T>::difference_type operand,
                                      std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_add(operand, order);
}
template <class T>
    requires(atomics::detail::kind_of<T> != atomics::detail::value_kind::generic)
constexpr T atomic_fetch_sub(atomic<T> volatile* a, typename atomic<T>::difference_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_sub(operand);
}
template <class T>
    requires(atomics::detail::kind_of<T> != atomics::detail::value_kind::generic)
constexpr T atomic_fetch_sub_explicit(atomic<T> volatile* a, typename atomic<T>::difference_type operand,
                                      std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_sub(operand, order);
}
// Bitwise forms: integers only (not bool, floating-point types or pointers).
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
constexpr T atomic_fetch_and(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_and(operand);
}
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
constexpr T atomic_fetch_and_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                      std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_and(operand, order);
}
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
constexpr T atomic_fetch_or(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_or(operand);
}
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
constexpr T atomic_fetch_or_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                     std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_or(operand, order);
}
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
constexpr T atomic_fetch_xor(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_xor(operand);
}
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
constexpr T atomic_fetch_xor_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                      std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_xor(operand, order);
}

// C++26's maximum and minimum: integers, object pointers and floating-point types.
template <class T>
    requires atomics::detail::has_fetch_max<T>
constexpr T atomic_fetch_max(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_max(operand);
}
template <class T>
    requires atomics::detail::has_fetch_max<T>
constexpr T atomic_fetch_max_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                      std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_max(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_max<T>
constexpr T atomic_fetch_min(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_min(operand);
}
template <class T>
    requires atomics::detail::has_fetch_max<T>
constexpr T atomic_fetch_min_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                      std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_min(operand, order);
}

// C++26's floating-point maximum and minimum: a->fetch_fmaximum(operand) and kin.
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr T atomic_fetch_fmaximum(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_fmaximum(operand);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr T atomic_fetch_fmaximum_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                           std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_fmaximum(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr T atomic_fetch_fminimum(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_fminimum(operand);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr T atomic_fetch_fminimum_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                           std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_fminimum(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr T atomic_fetch_fmaximum_num(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_fmaximum_num(operand);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr T atomic_fetch_fmaximum_num_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                               std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_fmaximum_num(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr T atomic_fetch_fminimum_num(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_fminimum_num(operand);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr T atomic_fetch_fminimum_num_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                               std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_fminimum_num(operand, order);
}

// C++26's non-fetching reductions: a->store_add(operand) and kin, on the
// types that take the fetch_ form of the same name.
template <class T>
    requires atomics::detail::has_fetch_add<T>
constexpr void atomic_store_add(atomic<T> volatile* a, typename atomic<T>::difference_type operand) noexcept {
    atomics::detail::unqualified(*a).store_add(operand);
}
template <class T>
    requires atomics::detail::has_fetch_add<T>
constexpr void atomic_store_add_explicit(atomic<T> volatile* a, typename atomic<T>::difference_type operand,
                                         std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_add(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_add<T>
constexpr void atomic_store_sub(atomic<T> volatile* a, typename atomic<T>::difference_type operand) noexcept {
    atomics::detail::unqualified(*a).store_sub(operand);
}
template <class T>
    requires atomics::detail::has_fetch_add<T>
constexpr void atomic_store_sub_explicit(atomic<T> volatile* a, typename atomic<T>::difference_type operand,
                                         std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_sub(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_bits<T>
constexpr void atomic_store_and(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    atomics::detail::unqualified(*a).store_and(operand);
}
template <class T>
    requires atomics::detail::has_fetch_bits<T>
constexpr void atomic_store_and_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                         std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_and(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_bits<T>
constexpr void atomic_store_or(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    atomics::detail::unqualified(*a).store_or(operand);
}
template <class T>
    requires atomics::detail::has_fetch_bits<T>
constexpr void atomic_store_or_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                        std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_or(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_bits<T>
constexpr void atomic_store_xor(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    atomics::detail::unqualified(*a).store_xor(operand);
}
template <class T>
    requires atomics::detail::has_fetch_bits<T>
constexpr void atomic_store_xor_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                         std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_xor(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_max<T>
constexpr void atomic_store_max(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    atomics::detail::unqualified(*a).store_max(operand);
}
template <class T>
    requires atomics::detail::has_fetch_max<T>
constexpr void atomic_store_max_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                         std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_max(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_max<T>
constexpr void atomic_store_min(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    atomics::detail::unqualified(*a).store_min(operand);
}
template <class T>
    requires atomics::detail::has_fetch_max<T>
constexpr void atomic_store_min_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                         std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_min(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr void atomic_store_fmaximum(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    atomics::detail::unqualified(*a).store_fmaximum(operand);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr void atomic_store_fmaximum_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                              std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_fmaximum(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr void atomic_store_fminimum(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    atomics::detail::unqualified(*a).store_fminimum(operand);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr void atomic_store_fminimum_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                              std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_fminimum(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr void atomic_store_fmaximum_num(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    atomics::detail::unqualified(*a).store_fmaximum_num(operand);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr void atomic_store_fmaximum_num_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                                  std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_fmaximum_num(operand, order);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr void atomic_store_fminimum_num(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    atomics::detail::unqualified(*a).store_fminimum_num(operand);
}
template <class T>
    requires atomics::detail::has_fetch_fmaximum<T>
constexpr void atomic_store_fminimum_num_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                                                  std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store_fminimum_num(operand, order);
}

// Waiting and waking.
template <class T>
constexpr void atomic_wait(atomic<T> const volatile* a, typename atomic<T>::value_type old) noexcept {
    atomics::detail::unqualified(*a).wait(old);
}
template <class T>
constexpr void atomic_wait_explicit(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                                    std::memory_order order) noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
    atomics::detail::unqualified(*a).wait(old, order);
}
template <class T>
constexpr void atomic_notify_one(atomic<T> volatile* a) noexcept {
    atomics::detail::unqualified(*a).notify_one();
}
template <class T>
constexpr void atomic_notify_all(atomic<T> volatile* a) noexcept {
    atomics::detail::unqualified(*a).notify_all();
}

// atomic_flag.
constexpr bool atomic_flag_test(atomic_flag const volatile* f) noexcept {
    return atomics::detail::unqualified(*f).test();
}
constexpr bool atomic_flag_test_explicit(atomic_flag const volatile* f, std::memory_order order) noexcept
    NALVO_ATOMIC_LOAD_ORDER(order) {
    return atomics::detail::unqualified(*f).test(order);
}
constexpr bool atomic_flag_test_and_set(atomic_flag volatile* f) noexcept {
    return atomics::detail::unqualified(*f).test_and_set();
}
constexpr bool atomic_flag_test_and_set_explicit(atomic_flag volatile* f, std::memory_order order) noexcept {
    return atomics::detail::unqualified(*f).test_and_set(order);
}
constexpr void atomic_flag_clear(atomic_flag volatile* f) noexcept { atomics::detail::unqualified(*f).clear(); }
constexpr void atomic_flag_clear_explicit(atomic_flag volatile* f, std::memory_order order) noexcept
    NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*f).clear(order);
}
constexpr void atomic_flag_wait(atomic_flag const volatile* f, bool old) noexcept {
    atomics::detail::unqualified(*f).wait(old);
}
constexpr void atomic_flag_wait_explicit(atomic_flag const volatile* f, bool old, std::memory_order order) noexcept
    NALVO_ATOMIC_WAIT_ORDER(order) {
    atomics::detail::unqualified(*f).wait(old, order);
}
constexpr void atomic_flag_notify_one(atomic_flag volatile* f) noexcept {
    atomics::detail::unqualified(*f).notify_one();
}
constexpr void atomic_flag_notify_all(atomic_flag volatile* f) noexcept {
    atomics::detail::unqualified(*f).notify_all();
}

// Timed waiting (beyond std): a->wait_for / a->wait_until and f->wait_for /
// f->wait_until; the order comes last.
template <class T, class Rep, class Period>
constexpr bool atomic_wait_for(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                               std::chrono::duration<Rep, Period> const& rel) noexcept {
    return atomics::detail::unqualified(*a).wait_for(old, rel);
}
template <class T, class Rep, class Period>
constexpr bool atomic_wait_for_explicit(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                                        std::chrono::duration<Rep, Period> const& rel, std::memory_order order) noexcept
    NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*a).wait_for(old, rel, order);
}
template <class T, class Clock, class Duration>
constexpr bool atomic_wait_until(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                                 std::chrono::time_point<Clock, Duration> const& abs) noexcept {
    return atomics::detail::unqualified(*a).wait_until(old, abs);
}
template <class T, class Clock, class Duration>
constexpr bool atomic_wait_until_explicit(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                                          std::chrono::time_point<Clock, Duration> const& abs,
                                          std::memory_order order) noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*a).wait_until(old, abs, order);
}
// Waits that return the value (P2643, and the timed forms beyond it):
// a->wait_value(old), a->wait_with_predicate(pred) and kin; the order comes last.
template <class T>
constexpr T atomic_wait_value(atomic<T> const volatile* a, typename atomic<T>::value_type old) noexcept {
    return atomics::detail::unqualified(*a).wait_value(old);
}
template <class T>
constexpr T atomic_wait_value_explicit(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                                       std::memory_order order) noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*a).wait_value(old, order);
}
template <class T, class Rep, class Period>
constexpr std::optional<T> atomic_wait_value_for(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                                                 std::chrono::duration<Rep, Period> const& rel) noexcept {
    return atomics::detail::unqualified(*a).wait_value_for(old, rel);
}
template <class T, class Rep, class Period>
constexpr std::optional<T> atomic_wait_value_for_explicit(atomic<T> const volatile* a,
                                                          typename atomic<T>::value_type old,
                                                          std::chrono::duration<Rep, Period> const& rel,
                                                          std::memory_order order) noexcept
    NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*a).wait_value_for(old, rel, order);
}
template <class T, class Clock, class Duration>
constexpr std::optional<T> atomic_wait_value_until(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                                                   std::chrono::time_point<Clock, Duration> const& abs) noexcept {
    return atomics::detail::unqualified(*a).wait_value_until(old, abs);
}
template <class T, class Clock, class Duration>
constexpr std::optional<T> atomic_wait_value_until_explicit(atomic<T> const volatile* a,
                                                            typename atomic<T>::value_type old,
                                                            std::chrono::time_point<Clock, Duration> const& abs,
                                                            std::memory_order order) noexcept
    NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*a).wait_value_until(old, abs, order);
}
template <class T, class Pred>
    requires atomics::detail::wait_predicate<Pred, T>
constexpr T atomic_wait_with_predicate(atomic<T> const volatile* a,
                                       Pred pred) noexcept(atomics::detail::nothrow_predicate<Pred, T>) {
    return atomics::detail::unqualified(*a).wait_with_predicate(pred);
}
template <class T, class Pred>
    requires atomics::detail::wait_predicate<Pred, T>
constexpr T atomic_wait_with_predicate_explicit(
    atomic<T> const volatile* a, Pred pred,
    std::memory_order order) noexcept(atomics::detail::nothrow_predicate<Pred, T>) NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*a).wait_with_predicate(pred, order);
}
template <class T, class Pred, class Rep, class Period>
    requires atomics::detail::wait_predicate<Pred, T>
constexpr std::optional<T> atomic_wait_with_predicate_for(
    atomic<T> const volatile* a, Pred pred,
    std::chrono::duration<Rep, Period> const& rel) noexcept(atomics::detail::nothrow_predicate<Pred, T>) {
    return atomics::detail::unqualified(*a).wait_with_predicate_for(pred, rel);
}
template <class T, class Pred, class Rep, class Period>
    requires atomics::detail::wait_predicate<Pred, T>
constexpr std::optional<T> atomic_wait_with_predicate_for_explicit(
    atomic<T> const volatile* a, Pred pred, std::chrono::duration<Rep, Period> const& rel,
    std::memory_order order) noexcept(atomics::detail::nothrow_predicate<Pred, T>) NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*a).wait_with_predicate_for(pred, rel, order);
}
template <class T, class Pred, class Clock, class Duration>
    requires atomics::detail::wait_predicate<Pred, T>
constexpr std::optional<T> atomic_wait_with_predicate_until(
    atomic<T> const volatile* a, Pred pred,
    std::chrono::time_point<Clock, Duration> const& abs) noexcept(atomics::detail::nothrow_predicate<Pred, T>) {
    return atomics::detail::unqualified(*a).wait_with_predicate_until(pred, abs);
}
template <class T, class Pred, class Clock, class Duration>
    requires atomics::detail::wait_predicate<Pred, T>
constexpr std::optional<T> atomic_wait_with_predicate_until_explicit(
    atomic<T> const volatile* a, Pred pred, std::chrono::time_point<Clock, Duration> const& abs,
    std::memory_order order) noexcept(atomics::detail::nothrow_predicate<Pred, T>) NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*a).wait_with_predicate_until(pred, abs, order);
}
template <class Rep, class Period>
constexpr bool atomic_flag_wait_for(atomic_flag const volatile* f, bool old,
                                    std::chrono::duration<Rep, Period> const& rel) noexcept {
    return atomics::detail::unqualified(*f).wait_for(old, rel);
}
template <class Rep, class Period>
constexpr bool atomic_flag_wait_for_explicit(atomic_flag const volatile* f, bool old,
                                             std::chrono::duration<Rep, Period> const& rel,
                                             std::memory_order order) noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*f).wait_for(old, rel, order);
}
template <class Clock, class Duration>
constexpr bool atomic_flag_wait_until(atomic_flag const volatile* f, bool old,
                                      std::chrono::time_point<Clock, Duration> const& abs) noexcept {
    return atomics::detail::unqualified(*f).wait_until(old, abs);
}
template <class Clock, class Duration>
constexpr bool atomic_flag_wait_until_explicit(atomic_flag const volatile* f, bool old,
                                               std::chrono::time_point<Clock, Duration> const& abs,
                                               std::memory_order order) noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*f).wait_until(old, abs, order);
}

// Fences: the processor's, compiled in; they need nothing from the library.
inline void atomic_thread_fence(std::memory_order order) noexcept { std::atomic_thread_fence(order); }
// Restrains only the compiler, for a signal handler running in the same thread, and orders nothing
// between threads. The std:: is required: argument-dependent lookup on std::memory_order also
// finds std's function, so an unqualified call would be ambiguous.
inline void atomic_signal_fence(std::memory_order order) noexcept { std::atomic_signal_fence(order); }

} // namespace nalvo
