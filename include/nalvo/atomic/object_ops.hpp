// Every atomic operation on an object of type T, whichever way T is made
// atomic: the one place where nalvo::atomic<T>, nalvo::atomic_ref<T> and the
// free functions turn into lock-free instructions or pool-locked copies.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <type_traits>

#include "nalvo/atomic/lock_free_ops.hpp"
#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/pool_ops.hpp"
#include "nalvo/atomic/value_kind.hpp"

namespace nalvo::atomics::detail {

template <class T>
using basic_ops = std::conditional_t<is_lock_free_type<T>, lock_free_ops<T>, pool_ops<T>>;

template <class T>
struct ops : basic_ops<T> {
    // Replaces the value v with update(v) atomically; returns v. The first
    // guess of a 16-byte object is read without writing: when it is right,
    // one cmpxchg16b does the update; when it is torn or stale, the failed
    // exchange returns the real value.
    template <class Update>
    static T fetch_update(T* object, Update update, std::memory_order order) noexcept {
        T old = [object] {
            if constexpr (sizeof(T) == 16 && is_lock_free_type<T>) {
                return std::bit_cast<T>(detail::peek_16(object));
            } else {
                return ops::load(object, std::memory_order_relaxed);
            }
        }();
        while (!ops::compare_exchange(object, old, update(old), true, order, std::memory_order_relaxed)) {
        }
        return old;
    }

    // Integers (bool excluded): always lock-free, two's complement wrap-around.
    // 16-byte integers (__int128 where the language mode counts it as one)
    // loop on cmpxchg16b: the compiler's 16-byte builtins would call
    // libatomic, whose lock does not exclude the inline cmpxchg16b of every
    // other operation on the object.
    static T fetch_add(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_integral_v<T>)
    {
        if constexpr (sizeof(T) == 16) {
            return ops::fetch_update(object, [operand](T v) { return detail::wrapping_add(v, operand); }, order);
        } else {
            return __atomic_fetch_add(object, operand, detail::builtin_order(order));
        }
    }
    static T fetch_sub(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_integral_v<T>)
    {
        if constexpr (sizeof(T) == 16) {
            return ops::fetch_update(object, [operand](T v) { return detail::wrapping_sub(v, operand); }, order);
        } else {
            return __atomic_fetch_sub(object, operand, detail::builtin_order(order));
        }
    }
    static T fetch_and(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_integral_v<T>)
    {
        if constexpr (sizeof(T) == 16) {
            return ops::fetch_update(object, [operand](T v) { return static_cast<T>(v & operand); }, order);
        } else {
            return __atomic_fetch_and(object, operand, detail::builtin_order(order));
        }
    }
    static T fetch_or(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_integral_v<T>)
    {
        if constexpr (sizeof(T) == 16) {
            return ops::fetch_update(object, [operand](T v) { return static_cast<T>(v | operand); }, order);
        } else {
            return __atomic_fetch_or(object, operand, detail::builtin_order(order));
        }
    }
    static T fetch_xor(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_integral_v<T>)
    {
        if constexpr (sizeof(T) == 16) {
            return ops::fetch_update(object, [operand](T v) { return static_cast<T>(v ^ operand); }, order);
        } else {
            return __atomic_fetch_xor(object, operand, detail::builtin_order(order));
        }
    }

    // Floating point: a compare-exchange loop (the processor has no atomic
    // floating add); the comparison is bitwise, so NaNs and -0.0 do not loop.
    static T fetch_add(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_floating_point_v<T>)
    {
        return ops::fetch_update(object, [operand](T v) { return static_cast<T>(v + operand); }, order);
    }
    static T fetch_sub(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_floating_point_v<T>)
    {
        return ops::fetch_update(object, [operand](T v) { return static_cast<T>(v - operand); }, order);
    }

    // Object pointers: the builtins count bytes, callers count elements.
    static T fetch_add(T* object, std::ptrdiff_t elements, std::memory_order order) noexcept
        requires(std::is_pointer_v<T>)
    {
        return __atomic_fetch_add(object, elements * static_cast<std::ptrdiff_t>(sizeof(*T{})),
                                  detail::builtin_order(order));
    }
    static T fetch_sub(T* object, std::ptrdiff_t elements, std::memory_order order) noexcept
        requires(std::is_pointer_v<T>)
    {
        return __atomic_fetch_sub(object, elements * static_cast<std::ptrdiff_t>(sizeof(*T{})),
                                  detail::builtin_order(order));
    }
};

} // namespace nalvo::atomics::detail
