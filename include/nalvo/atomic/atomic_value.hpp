// nalvo::atomic<T>: an object of type T that every thread, in every module,
// reads and writes atomically. The members are those of std::atomic<T>.
#pragma once

#include "nalvo/atomic/language.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/object_ops.hpp"
#include "nalvo/atomic/timed_wait.hpp"
#include "nalvo/atomic/value_bits.hpp"
#include "nalvo/atomic/value_kind.hpp"
#include "nalvo/atomic/wait_notify.hpp"

// C++20 deprecates the volatile members of an atomic that is not always lock-free.
#define NALVO_ATOMIC_DEPRECATED_VOLATILE                                                                            \
    [[deprecated("volatile access to a nalvo::atomic<T> that is not lock-free (is_always_lock_free is false) is "   \
                 "deprecated in C++20, as for std::atomic")]]

namespace nalvo {

namespace atomics::detail {

// The members every atomic<T> has, and its storage.
template <class T>
class atomic_base {
    static_assert(is_atomic_value_type<T>,
                  "nalvo::atomic<T> requires a trivially copyable, copyable and assignable, non-cv T");
    static_assert(detail::padding_is_supported<T>());

    static constexpr bool lock_free = is_lock_free_type<T>;

public:
    using value_type = T;

    // True for sizes 1, 2, 4, 8 and 16; other sizes use the process-wide lock pool.
    static constexpr bool is_always_lock_free = lock_free;

    // Value-initialises the object.
    constexpr atomic_base() noexcept(std::is_nothrow_default_constructible_v<T>)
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
    constexpr atomic_base(T desired) noexcept : value_(desired) {
        if constexpr (has_padding_bits<T>) {
            if (!detail::constant_initialiser(desired)) {
                detail::clear_padding(value_);
            }
        }
    }
    atomic_base(atomic_base const&) = delete;
    atomic_base& operator=(atomic_base const&) = delete;
    atomic_base& operator=(atomic_base const&) volatile = delete;

    // Same as is_always_lock_free: the choice never depends on the CPU or the address.
    bool is_lock_free() const noexcept { return lock_free; }
    bool is_lock_free() const volatile noexcept { return lock_free; }

    // Replaces the value. `order`: relaxed, release or seq_cst.
    void store(T desired, std::memory_order order = std::memory_order_seq_cst) noexcept {
        ops<T>::store(object(), desired, order);
    }
    // Reads the value. `order`: relaxed, consume, acquire or seq_cst.
    T load(std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::load(object(), order);
    }
    // load().
    operator T() const noexcept { return load(); }
    // Replaces the value and returns the one before.
    T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::exchange(object(), desired, order);
    }
    // If the value equals `expected` (bitwise, padding ignored), replaces it with
    // `desired` and returns true; otherwise stores the value into `expected` and
    // returns false. The weak forms may fail spuriously.
    bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                               std::memory_order failure) noexcept {
        return ops<T>::compare_exchange(object(), expected, desired, true, success, failure);
    }
    bool compare_exchange_weak(T& expected, T desired, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::compare_exchange(object(), expected, desired, true, order, detail::failure_order_for(order));
    }
    bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                 std::memory_order failure) noexcept {
        return ops<T>::compare_exchange(object(), expected, desired, false, success, failure);
    }
    bool compare_exchange_strong(T& expected, T desired,
                                 std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::compare_exchange(object(), expected, desired, false, order, detail::failure_order_for(order));
    }

    // The same on a volatile object, lock-free: the operations above.
    void store(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires lock_free
    {
        self().store(desired, order);
    }
    T load(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        requires lock_free
    {
        return self().load(order);
    }
    operator T() const volatile noexcept
        requires lock_free
    {
        return self().load();
    }
    T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires lock_free
    {
        return self().exchange(desired, order);
    }
    bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                               std::memory_order failure) volatile noexcept
        requires lock_free
    {
        return self().compare_exchange_weak(expected, desired, success, failure);
    }
    bool compare_exchange_weak(T& expected, T desired,
                               std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires lock_free
    {
        return self().compare_exchange_weak(expected, desired, order);
    }
    bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                 std::memory_order failure) volatile noexcept
        requires lock_free
    {
        return self().compare_exchange_strong(expected, desired, success, failure);
    }
    bool compare_exchange_strong(T& expected, T desired,
                                 std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires lock_free
    {
        return self().compare_exchange_strong(expected, desired, order);
    }

    // The same on a volatile pool-locked object: deprecated, as in C++20.
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    void store(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!lock_free)
    {
        self().store(desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    T load(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        requires(!lock_free)
    {
        return self().load(order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    operator T() const volatile noexcept
        requires(!lock_free)
    {
        return self().load();
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!lock_free)
    {
        return self().exchange(desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                               std::memory_order failure) volatile noexcept
        requires(!lock_free)
    {
        return self().compare_exchange_weak(expected, desired, success, failure);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_weak(T& expected, T desired,
                               std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!lock_free)
    {
        return self().compare_exchange_weak(expected, desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                 std::memory_order failure) volatile noexcept
        requires(!lock_free)
    {
        return self().compare_exchange_strong(expected, desired, success, failure);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_strong(T& expected, T desired,
                                 std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!lock_free)
    {
        return self().compare_exchange_strong(expected, desired, order);
    }

    // Blocks until the value has been seen to differ from `old` (padding
    // ignored); returns at once if it differs already. Never misses a
    // notify_one/notify_all that follows a change; may return after a change
    // and change back (ABA) only if it saw the changed value.
    void wait(T old, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        detail::wait(static_cast<T const*>(object()), old, order);
    }
    void wait(T old, std::memory_order order = std::memory_order_seq_cst) const volatile noexcept {
        self().wait(old, order);
    }
    // Wakes at least one thread blocked in wait() on this object, if any.
    void notify_one() noexcept { detail::notify(static_cast<T const*>(object()), false); }
    void notify_one() volatile noexcept { self().notify_one(); }
    // Wakes every thread blocked in wait() on this object.
    void notify_all() noexcept { detail::notify(static_cast<T const*>(object()), true); }
    void notify_all() volatile noexcept { self().notify_all(); }

    // As wait(), with a deadline `rel` from now on steady_clock: true once the
    // value has been seen to differ from `old`, false once `rel` (rounded up,
    // never down) has passed with the value still `old`. Zero or negative:
    // looks once. Too long for the clock: never false.
    template <class Rep, class Period>
    bool wait_for(T old, std::chrono::duration<Rep, Period> const& rel,
                  std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return detail::wait_for(object(), old, rel, order);
    }
    // As wait_for(), until `abs` on Clock, which is read again after each wake.
    template <class Clock, class Duration>
    bool wait_until(T old, std::chrono::time_point<Clock, Duration> const& abs,
                    std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return detail::wait_until(object(), old, abs, order);
    }

protected:
    // The object's storage, whatever the qualifiers of the access: every
    // operation is atomic, so volatile adds nothing to what it does.
    T* object() const volatile noexcept { return const_cast<T*>(std::addressof(value_)); }
    // This object without cv-qualifiers, for the volatile members.
    atomic_base& self() const volatile noexcept { return const_cast<atomic_base&>(*this); }

private:
    alignas(required_alignment_of<T>) T value_;
};

template <class T, value_kind = kind_of<T>>
class atomic_members : public atomic_base<T>, public pointer_difference<T> {
public:
    using atomic_base<T>::atomic_base;
};

template <class T>
class atomic_members<T, value_kind::integral> : public atomic_base<T> {
public:
    using atomic_base<T>::atomic_base;
    using difference_type = T;

    // Each returns the value before the operation; arithmetic wraps around.
    T fetch_add(T operand, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::fetch_add(this->object(), operand, order);
    }
    T fetch_sub(T operand, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::fetch_sub(this->object(), operand, order);
    }
    T fetch_and(T operand, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::fetch_and(this->object(), operand, order);
    }
    T fetch_or(T operand, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::fetch_or(this->object(), operand, order);
    }
    T fetch_xor(T operand, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::fetch_xor(this->object(), operand, order);
    }

    // The operators return the new value (the old one for postfix forms).
    T operator++(int) noexcept { return fetch_add(1); }
    T operator--(int) noexcept { return fetch_sub(1); }
    T operator++() noexcept { return detail::wrapping_add<T>(fetch_add(1), 1); }
    T operator--() noexcept { return detail::wrapping_sub<T>(fetch_sub(1), 1); }
    T operator+=(T operand) noexcept { return detail::wrapping_add(fetch_add(operand), operand); }
    T operator-=(T operand) noexcept { return detail::wrapping_sub(fetch_sub(operand), operand); }
    T operator&=(T operand) noexcept { return static_cast<T>(fetch_and(operand) & operand); }
    T operator|=(T operand) noexcept { return static_cast<T>(fetch_or(operand) | operand); }
    T operator^=(T operand) noexcept { return static_cast<T>(fetch_xor(operand) ^ operand); }

    // The same on a volatile object (integers are always lock-free).
    T fetch_add(T operand, std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return self().fetch_add(operand, order);
    }
    T fetch_sub(T operand, std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return self().fetch_sub(operand, order);
    }
    T fetch_and(T operand, std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return self().fetch_and(operand, order);
    }
    T fetch_or(T operand, std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return self().fetch_or(operand, order);
    }
    T fetch_xor(T operand, std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return self().fetch_xor(operand, order);
    }
    T operator++(int) volatile noexcept { return self()++; }
    T operator--(int) volatile noexcept { return self()--; }
    T operator++() volatile noexcept { return ++self(); }
    T operator--() volatile noexcept { return --self(); }
    T operator+=(T operand) volatile noexcept { return self() += operand; }
    T operator-=(T operand) volatile noexcept { return self() -= operand; }
    T operator&=(T operand) volatile noexcept { return self() &= operand; }
    T operator|=(T operand) volatile noexcept { return self() |= operand; }
    T operator^=(T operand) volatile noexcept { return self() ^= operand; }

private:
    atomic_members& self() const volatile noexcept { return const_cast<atomic_members&>(*this); }
};

template <class T>
class atomic_members<T, value_kind::floating> : public atomic_base<T> {
public:
    using atomic_base<T>::atomic_base;
    using difference_type = T;

    // Each returns the value before the operation.
    T fetch_add(T operand, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::fetch_add(this->object(), operand, order);
    }
    T fetch_sub(T operand, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::fetch_sub(this->object(), operand, order);
    }
    // Return the new value.
    T operator+=(T operand) noexcept { return static_cast<T>(fetch_add(operand) + operand); }
    T operator-=(T operand) noexcept { return static_cast<T>(fetch_sub(operand) - operand); }

    // The same on a volatile object (floating-point types are lock-free).
    T fetch_add(T operand, std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return self().fetch_add(operand, order);
    }
    T fetch_sub(T operand, std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return self().fetch_sub(operand, order);
    }
    T operator+=(T operand) volatile noexcept { return self() += operand; }
    T operator-=(T operand) volatile noexcept { return self() -= operand; }

private:
    atomic_members& self() const volatile noexcept { return const_cast<atomic_members&>(*this); }
};

template <class T>
class atomic_members<T, value_kind::pointer> : public atomic_base<T> {
public:
    using atomic_base<T>::atomic_base;
    using difference_type = std::ptrdiff_t;

    // Move the pointer by `elements` objects; each returns the value before.
    T fetch_add(std::ptrdiff_t elements, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::fetch_add(this->object(), elements, order);
    }
    T fetch_sub(std::ptrdiff_t elements, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return ops<T>::fetch_sub(this->object(), elements, order);
    }
    // The operators return the new value (the old one for postfix forms).
    T operator++(int) noexcept { return fetch_add(1); }
    T operator--(int) noexcept { return fetch_sub(1); }
    T operator++() noexcept { return fetch_add(1) + 1; }
    T operator--() noexcept { return fetch_sub(1) - 1; }
    T operator+=(std::ptrdiff_t elements) noexcept { return fetch_add(elements) + elements; }
    T operator-=(std::ptrdiff_t elements) noexcept { return fetch_sub(elements) - elements; }

    // The same on a volatile object (pointers are lock-free).
    T fetch_add(std::ptrdiff_t elements, std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return self().fetch_add(elements, order);
    }
    T fetch_sub(std::ptrdiff_t elements, std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return self().fetch_sub(elements, order);
    }
    T operator++(int) volatile noexcept { return self()++; }
    T operator--(int) volatile noexcept { return self()--; }
    T operator++() volatile noexcept { return ++self(); }
    T operator--() volatile noexcept { return --self(); }
    T operator+=(std::ptrdiff_t elements) volatile noexcept { return self() += elements; }
    T operator-=(std::ptrdiff_t elements) volatile noexcept { return self() -= elements; }

private:
    atomic_members& self() const volatile noexcept { return const_cast<atomic_members&>(*this); }
};

} // namespace atomics::detail

// std::atomic<T> for any trivially copyable T, with one lock table for the
// whole process: an object shared by an EXE and its DLLs is guarded by the
// same lock whichever module touches it.
template <class T>
struct atomic : atomics::detail::atomic_members<T> {
    using atomics::detail::atomic_members<T>::atomic_members;

    // Value-initialises the object.
    atomic() = default;
    atomic(atomic const&) = delete;
    atomic& operator=(atomic const&) = delete;
    atomic& operator=(atomic const&) volatile = delete;

    // store(desired); returns desired.
    T operator=(T desired) noexcept {
        this->store(desired);
        return desired;
    }
    T operator=(T desired) volatile noexcept
        requires atomic::is_always_lock_free
    {
        this->store(desired);
        return desired;
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    T operator=(T desired) volatile noexcept
        requires(!atomic::is_always_lock_free)
    {
        const_cast<atomic&>(*this).store(desired);
        return desired;
    }
};

// nalvo::atomic a{5}; is an atomic<int>, as for std::atomic.
template <class T>
atomic(T) -> atomic<T>;

} // namespace nalvo

#undef NALVO_ATOMIC_DEPRECATED_VOLATILE
