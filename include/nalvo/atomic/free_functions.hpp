// The non-member functions of <atomic>, over nalvo::atomic and nalvo::atomic_flag.
#pragma once

#include "nalvo/atomic/compiler_requirements.hpp"

#include <atomic>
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
Plain& unqualified(Plain const volatile& object) noexcept {
    return const_cast<Plain&>(object);
}

} // namespace atomics::detail

// Each forwards to the member of the same name: atomic_load(a) is a->load().
// Each takes a pointer to a volatile atomic, which accepts a plain one too,
// as std's pair of overloads does; volatile changes nothing in what it does.

template <class T>
bool atomic_is_lock_free(atomic<T> const volatile* a) noexcept {
    return atomics::detail::unqualified(*a).is_lock_free();
}
// Deprecated in C++20, as for std: a relaxed store.
template <class T>
void atomic_init(atomic<T> volatile* a, typename atomic<T>::value_type desired) noexcept {
    atomics::detail::unqualified(*a).store(desired, std::memory_order_relaxed);
}
template <class T>
void atomic_store(atomic<T> volatile* a, typename atomic<T>::value_type desired) noexcept {
    atomics::detail::unqualified(*a).store(desired);
}
template <class T>
void atomic_store_explicit(atomic<T> volatile* a, typename atomic<T>::value_type desired,
                           std::memory_order order) noexcept NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*a).store(desired, order);
}
template <class T>
T atomic_load(atomic<T> const volatile* a) noexcept {
    return atomics::detail::unqualified(*a).load();
}
template <class T>
T atomic_load_explicit(atomic<T> const volatile* a, std::memory_order order) noexcept NALVO_ATOMIC_LOAD_ORDER(order) {
    return atomics::detail::unqualified(*a).load(order);
}
template <class T>
T atomic_exchange(atomic<T> volatile* a, typename atomic<T>::value_type desired) noexcept {
    return atomics::detail::unqualified(*a).exchange(desired);
}
template <class T>
T atomic_exchange_explicit(atomic<T> volatile* a, typename atomic<T>::value_type desired,
                           std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).exchange(desired, order);
}
template <class T>
bool atomic_compare_exchange_weak(atomic<T> volatile* a, typename atomic<T>::value_type* expected,
                                  typename atomic<T>::value_type desired) noexcept {
    return atomics::detail::unqualified(*a).compare_exchange_weak(*expected, desired);
}
template <class T>
bool atomic_compare_exchange_strong(atomic<T> volatile* a, typename atomic<T>::value_type* expected,
                                    typename atomic<T>::value_type desired) noexcept {
    return atomics::detail::unqualified(*a).compare_exchange_strong(*expected, desired);
}
template <class T>
bool atomic_compare_exchange_weak_explicit(atomic<T> volatile* a, typename atomic<T>::value_type* expected,
                                           typename atomic<T>::value_type desired, std::memory_order success,
                                           std::memory_order failure) noexcept NALVO_ATOMIC_FAILURE_ORDER(failure) {
    return atomics::detail::unqualified(*a).compare_exchange_weak(*expected, desired, success, failure);
}
template <class T>
bool atomic_compare_exchange_strong_explicit(atomic<T> volatile* a, typename atomic<T>::value_type* expected,
                                             typename atomic<T>::value_type desired, std::memory_order success,
                                             std::memory_order failure) noexcept NALVO_ATOMIC_FAILURE_ORDER(failure) {
    return atomics::detail::unqualified(*a).compare_exchange_strong(*expected, desired, success, failure);
}

// Arithmetic forms: integers, floating-point types and object pointers.
template <class T>
    requires(atomics::detail::kind_of<T> != atomics::detail::value_kind::generic)
T atomic_fetch_add(atomic<T> volatile* a, typename atomic<T>::difference_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_add(operand);
}
template <class T>
    requires(atomics::detail::kind_of<T> != atomics::detail::value_kind::generic)
T atomic_fetch_add_explicit(atomic<T> volatile* a, typename atomic<T>::difference_type operand,
                            std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_add(operand, order);
}
template <class T>
    requires(atomics::detail::kind_of<T> != atomics::detail::value_kind::generic)
T atomic_fetch_sub(atomic<T> volatile* a, typename atomic<T>::difference_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_sub(operand);
}
template <class T>
    requires(atomics::detail::kind_of<T> != atomics::detail::value_kind::generic)
T atomic_fetch_sub_explicit(atomic<T> volatile* a, typename atomic<T>::difference_type operand,
                            std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_sub(operand, order);
}
// Bitwise forms: integers only (not bool, floating-point types or pointers).
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
T atomic_fetch_and(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_and(operand);
}
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
T atomic_fetch_and_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                            std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_and(operand, order);
}
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
T atomic_fetch_or(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_or(operand);
}
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
T atomic_fetch_or_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                           std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_or(operand, order);
}
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
T atomic_fetch_xor(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_xor(operand);
}
template <class T>
    requires(atomics::detail::kind_of<T> == atomics::detail::value_kind::integral)
T atomic_fetch_xor_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                            std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_xor(operand, order);
}

// C++26's maximum and minimum: integers and object pointers.
template <class T>
    requires atomics::detail::has_increment<T>
T atomic_fetch_max(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_max(operand);
}
template <class T>
    requires atomics::detail::has_increment<T>
T atomic_fetch_max_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                            std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_max(operand, order);
}
template <class T>
    requires atomics::detail::has_increment<T>
T atomic_fetch_min(atomic<T> volatile* a, typename atomic<T>::value_type operand) noexcept {
    return atomics::detail::unqualified(*a).fetch_min(operand);
}
template <class T>
    requires atomics::detail::has_increment<T>
T atomic_fetch_min_explicit(atomic<T> volatile* a, typename atomic<T>::value_type operand,
                            std::memory_order order) noexcept {
    return atomics::detail::unqualified(*a).fetch_min(operand, order);
}

// Waiting and waking.
template <class T>
void atomic_wait(atomic<T> const volatile* a, typename atomic<T>::value_type old) noexcept {
    atomics::detail::unqualified(*a).wait(old);
}
template <class T>
void atomic_wait_explicit(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                          std::memory_order order) noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
    atomics::detail::unqualified(*a).wait(old, order);
}
template <class T>
void atomic_notify_one(atomic<T> volatile* a) noexcept {
    atomics::detail::unqualified(*a).notify_one();
}
template <class T>
void atomic_notify_all(atomic<T> volatile* a) noexcept {
    atomics::detail::unqualified(*a).notify_all();
}

// atomic_flag.
inline bool atomic_flag_test(atomic_flag const volatile* f) noexcept { return atomics::detail::unqualified(*f).test(); }
inline bool atomic_flag_test_explicit(atomic_flag const volatile* f, std::memory_order order) noexcept
    NALVO_ATOMIC_LOAD_ORDER(order) {
    return atomics::detail::unqualified(*f).test(order);
}
inline bool atomic_flag_test_and_set(atomic_flag volatile* f) noexcept {
    return atomics::detail::unqualified(*f).test_and_set();
}
inline bool atomic_flag_test_and_set_explicit(atomic_flag volatile* f, std::memory_order order) noexcept {
    return atomics::detail::unqualified(*f).test_and_set(order);
}
inline void atomic_flag_clear(atomic_flag volatile* f) noexcept { atomics::detail::unqualified(*f).clear(); }
inline void atomic_flag_clear_explicit(atomic_flag volatile* f, std::memory_order order) noexcept
    NALVO_ATOMIC_STORE_ORDER(order) {
    atomics::detail::unqualified(*f).clear(order);
}
inline void atomic_flag_wait(atomic_flag const volatile* f, bool old) noexcept {
    atomics::detail::unqualified(*f).wait(old);
}
inline void atomic_flag_wait_explicit(atomic_flag const volatile* f, bool old, std::memory_order order) noexcept
    NALVO_ATOMIC_WAIT_ORDER(order) {
    atomics::detail::unqualified(*f).wait(old, order);
}
inline void atomic_flag_notify_one(atomic_flag volatile* f) noexcept { atomics::detail::unqualified(*f).notify_one(); }
inline void atomic_flag_notify_all(atomic_flag volatile* f) noexcept { atomics::detail::unqualified(*f).notify_all(); }

// Timed waiting (beyond std): a->wait_for / a->wait_until and f->wait_for /
// f->wait_until; the order comes last.
template <class T, class Rep, class Period>
bool atomic_wait_for(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                     std::chrono::duration<Rep, Period> const& rel) noexcept {
    return atomics::detail::unqualified(*a).wait_for(old, rel);
}
template <class T, class Rep, class Period>
bool atomic_wait_for_explicit(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                              std::chrono::duration<Rep, Period> const& rel, std::memory_order order) noexcept
    NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*a).wait_for(old, rel, order);
}
template <class T, class Clock, class Duration>
bool atomic_wait_until(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                       std::chrono::time_point<Clock, Duration> const& abs) noexcept {
    return atomics::detail::unqualified(*a).wait_until(old, abs);
}
template <class T, class Clock, class Duration>
bool atomic_wait_until_explicit(atomic<T> const volatile* a, typename atomic<T>::value_type old,
                                std::chrono::time_point<Clock, Duration> const& abs, std::memory_order order) noexcept
    NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*a).wait_until(old, abs, order);
}
template <class Rep, class Period>
bool atomic_flag_wait_for(atomic_flag const volatile* f, bool old,
                          std::chrono::duration<Rep, Period> const& rel) noexcept {
    return atomics::detail::unqualified(*f).wait_for(old, rel);
}
template <class Rep, class Period>
bool atomic_flag_wait_for_explicit(atomic_flag const volatile* f, bool old,
                                   std::chrono::duration<Rep, Period> const& rel, std::memory_order order) noexcept
    NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*f).wait_for(old, rel, order);
}
template <class Clock, class Duration>
bool atomic_flag_wait_until(atomic_flag const volatile* f, bool old,
                            std::chrono::time_point<Clock, Duration> const& abs) noexcept {
    return atomics::detail::unqualified(*f).wait_until(old, abs);
}
template <class Clock, class Duration>
bool atomic_flag_wait_until_explicit(atomic_flag const volatile* f, bool old,
                                     std::chrono::time_point<Clock, Duration> const& abs,
                                     std::memory_order order) noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
    return atomics::detail::unqualified(*f).wait_until(old, abs, order);
}

// Fences: the processor's, compiled in; they need nothing from the library.
inline void atomic_thread_fence(std::memory_order order) noexcept { std::atomic_thread_fence(order); }
inline void atomic_signal_fence(std::memory_order order) noexcept { std::atomic_signal_fence(order); }

} // namespace nalvo
