// nalvo::atomic_ref<T>: atomic access to an existing object of type T. Uses
// the same mechanism, and for pool-locked types the same bucket, as
// nalvo::atomic<T> would for that address, so the two interoperate.
#pragma once

#include "nalvo/atomic/language.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/object_ops.hpp"
#include "nalvo/atomic/timed_wait.hpp"
#include "nalvo/atomic/value_bits.hpp"
#include "nalvo/atomic/value_kind.hpp"
#include "nalvo/atomic/wait_notify.hpp"

namespace nalvo {

namespace atomics::detail {

// Out of line and cold: the check in the constructor stays one test and a
// branch that is never taken.
[[noreturn, gnu::cold, gnu::noinline]] inline void misaligned_atomic_ref(void const* object, std::size_t alignment) noexcept {
    std::fprintf(stderr, "nalvo::atomic_ref: the object at %p is not aligned to %zu bytes (required_alignment)\n",
                 object, alignment);
    std::fflush(stderr);
    std::abort();
}

// The members every atomic_ref<T> has.
template <class T>
class atomic_ref_base {
    static_assert(is_atomic_value_type<T>,
                  "nalvo::atomic_ref<T> requires a trivially copyable, copyable and assignable, non-cv T");
    static_assert(detail::padding_is_supported<T>());

public:
    using value_type = T;

    // Objects referred to must be aligned to this many bytes.
    static constexpr std::size_t required_alignment = required_alignment_of<T>;
    // True for sizes 1, 2, 4, 8 and 16; other sizes use the process-wide lock pool.
    static constexpr bool is_always_lock_free = is_lock_free_type<T>;

    // Refers to `object`, which must outlive the reference and be aligned to
    // required_alignment: checked in every build (a misaligned one aborts
    // with a message). While any atomic_ref to it exists, the object must be
    // accessed only through atomic_refs.
    explicit atomic_ref_base(T& object) noexcept : object_(std::addressof(object)) {
        // Only a lock-free type can need more than its own alignment; one
        // AND and a branch that a correct program never takes.
        if constexpr (required_alignment > alignof(T)) {
            if (__builtin_expect((reinterpret_cast<std::uintptr_t>(object_) & (required_alignment - 1)) != 0, 0)) {
                detail::misaligned_atomic_ref(object_, required_alignment);
            }
        }
    }
    atomic_ref_base(atomic_ref_base const&) noexcept = default;
    atomic_ref_base& operator=(atomic_ref_base const&) = delete;

    // Same as is_always_lock_free.
    bool is_lock_free() const noexcept { return is_always_lock_free; }

    // As for nalvo::atomic<T>.
    void store(T desired, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        ops<T>::store(object_, desired, order);
    }
    T load(std::memory_order order = std::memory_order_seq_cst) const noexcept { return ops<T>::load(object_, order); }
    operator T() const noexcept { return load(); }
    T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::exchange(object_, desired, order);
    }
    bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                               std::memory_order failure) const noexcept {
        return ops<T>::compare_exchange(object_, expected, desired, true, success, failure);
    }
    bool compare_exchange_weak(T& expected, T desired,
                               std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::compare_exchange(object_, expected, desired, true, order, detail::failure_order_for(order));
    }
    bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                 std::memory_order failure) const noexcept {
        return ops<T>::compare_exchange(object_, expected, desired, false, success, failure);
    }
    bool compare_exchange_strong(T& expected, T desired,
                                 std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::compare_exchange(object_, expected, desired, false, order, detail::failure_order_for(order));
    }
    void wait(T old, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        detail::wait(static_cast<T const*>(object_), old, order);
    }
    void notify_one() const noexcept { detail::notify(static_cast<T const*>(object_), false); }
    void notify_all() const noexcept { detail::notify(static_cast<T const*>(object_), true); }
    // As for nalvo::atomic<T>: true once the value differs from `old`, false
    // at the deadline (steady_clock for wait_for, Clock for wait_until).
    template <class Rep, class Period>
    bool wait_for(T old, std::chrono::duration<Rep, Period> const& rel,
                  std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return detail::wait_for(static_cast<T const*>(object_), old, rel, order);
    }
    // As wait_for(), until `abs` on Clock, which is read again after each wake.
    template <class Clock, class Duration>
    bool wait_until(T old, std::chrono::time_point<Clock, Duration> const& abs,
                    std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return detail::wait_until(static_cast<T const*>(object_), old, abs, order);
    }

protected:
    T* object() const noexcept { return object_; }

private:
    T* object_;
};

template <class T, value_kind = kind_of<T>>
class atomic_ref_members : public atomic_ref_base<T>, public pointer_difference<T> {
public:
    using atomic_ref_base<T>::atomic_ref_base;
};

template <class T>
class atomic_ref_members<T, value_kind::integral> : public atomic_ref_base<T> {
public:
    using atomic_ref_base<T>::atomic_ref_base;
    using difference_type = T;

    // As for nalvo::atomic<T>.
    T fetch_add(T operand, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::fetch_add(this->object(), operand, order);
    }
    T fetch_sub(T operand, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::fetch_sub(this->object(), operand, order);
    }
    T fetch_and(T operand, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::fetch_and(this->object(), operand, order);
    }
    T fetch_or(T operand, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::fetch_or(this->object(), operand, order);
    }
    T fetch_xor(T operand, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::fetch_xor(this->object(), operand, order);
    }
    T operator++(int) const noexcept { return fetch_add(1); }
    T operator--(int) const noexcept { return fetch_sub(1); }
    T operator++() const noexcept { return detail::wrapping_add<T>(fetch_add(1), 1); }
    T operator--() const noexcept { return detail::wrapping_sub<T>(fetch_sub(1), 1); }
    T operator+=(T operand) const noexcept { return detail::wrapping_add(fetch_add(operand), operand); }
    T operator-=(T operand) const noexcept { return detail::wrapping_sub(fetch_sub(operand), operand); }
    T operator&=(T operand) const noexcept { return static_cast<T>(fetch_and(operand) & operand); }
    T operator|=(T operand) const noexcept { return static_cast<T>(fetch_or(operand) | operand); }
    T operator^=(T operand) const noexcept { return static_cast<T>(fetch_xor(operand) ^ operand); }
};

template <class T>
class atomic_ref_members<T, value_kind::floating> : public atomic_ref_base<T> {
public:
    using atomic_ref_base<T>::atomic_ref_base;
    using difference_type = T;

    // As for nalvo::atomic<T>.
    T fetch_add(T operand, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::fetch_add(this->object(), operand, order);
    }
    T fetch_sub(T operand, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::fetch_sub(this->object(), operand, order);
    }
    T operator+=(T operand) const noexcept { return static_cast<T>(fetch_add(operand) + operand); }
    T operator-=(T operand) const noexcept { return static_cast<T>(fetch_sub(operand) - operand); }
};

template <class T>
class atomic_ref_members<T, value_kind::pointer> : public atomic_ref_base<T> {
public:
    using atomic_ref_base<T>::atomic_ref_base;
    using difference_type = std::ptrdiff_t;

    // As for nalvo::atomic<T>.
    T fetch_add(std::ptrdiff_t elements, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::fetch_add(this->object(), elements, order);
    }
    T fetch_sub(std::ptrdiff_t elements, std::memory_order order = std::memory_order_seq_cst) const noexcept {
        return ops<T>::fetch_sub(this->object(), elements, order);
    }
    T operator++(int) const noexcept { return fetch_add(1); }
    T operator--(int) const noexcept { return fetch_sub(1); }
    T operator++() const noexcept { return fetch_add(1) + 1; }
    T operator--() const noexcept { return fetch_sub(1) - 1; }
    T operator+=(std::ptrdiff_t elements) const noexcept { return fetch_add(elements) + elements; }
    T operator-=(std::ptrdiff_t elements) const noexcept { return fetch_sub(elements) - elements; }
};

} // namespace atomics::detail

// std::atomic_ref<T> over the same process-wide mechanism as nalvo::atomic<T>.
template <class T>
struct atomic_ref : atomics::detail::atomic_ref_members<T> {
    using atomics::detail::atomic_ref_members<T>::atomic_ref_members;

    atomic_ref(atomic_ref const&) noexcept = default;
    atomic_ref& operator=(atomic_ref const&) = delete;

    // store(desired); returns desired.
    T operator=(T desired) const noexcept {
        this->store(desired);
        return desired;
    }
};

template <class T>
atomic_ref(T&) -> atomic_ref<T>;

} // namespace nalvo
