// Every atomic operation on an object of type T, whichever way T is made
// atomic: the one place where nalvo::atomic<T>, nalvo::atomic_ref<T> and the
// free functions turn into lock-free instructions or pool-locked copies.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>

#include "nalvo/atomic/lock_free_ops.hpp"
#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/pool_ops.hpp"

namespace nalvo::atomics::detail {

template <class T>
using basic_ops = std::conditional_t<is_lock_free_type<T>, lock_free_ops<T>, pool_ops<T>>;

template <class T>
struct ops : basic_ops<T> {
    using basic_ops<T>::compare_exchange;

    // Replaces the value v with update(v) atomically; returns v.
    template <class Update>
    static T fetch_update(T* object, Update update, std::memory_order order) noexcept {
        T old = ops::load(object, std::memory_order_relaxed);
        while (!compare_exchange(object, old, update(old), true, order, std::memory_order_relaxed)) {
        }
        return old;
    }

    // Integers (bool excluded): always lock-free, two's complement wrap-around.
    static T fetch_add(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_integral_v<T>)
    {
        return __atomic_fetch_add(object, operand, builtin_order(order));
    }
    static T fetch_sub(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_integral_v<T>)
    {
        return __atomic_fetch_sub(object, operand, builtin_order(order));
    }
    static T fetch_and(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_integral_v<T>)
    {
        return __atomic_fetch_and(object, operand, builtin_order(order));
    }
    static T fetch_or(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_integral_v<T>)
    {
        return __atomic_fetch_or(object, operand, builtin_order(order));
    }
    static T fetch_xor(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_integral_v<T>)
    {
        return __atomic_fetch_xor(object, operand, builtin_order(order));
    }

    // Floating point: a compare-exchange loop (the processor has no atomic
    // floating add); the comparison is bitwise, so NaNs and -0.0 do not loop.
    static T fetch_add(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_floating_point_v<T>)
    {
        return fetch_update(object, [operand](T v) { return static_cast<T>(v + operand); }, order);
    }
    static T fetch_sub(T* object, T operand, std::memory_order order) noexcept
        requires(std::is_floating_point_v<T>)
    {
        return fetch_update(object, [operand](T v) { return static_cast<T>(v - operand); }, order);
    }

    // Object pointers: the builtins count bytes, callers count elements.
    static T fetch_add(T* object, std::ptrdiff_t elements, std::memory_order order) noexcept
        requires(std::is_pointer_v<T>)
    {
        return __atomic_fetch_add(object, elements * static_cast<std::ptrdiff_t>(sizeof(*T{})),
                                  builtin_order(order));
    }
    static T fetch_sub(T* object, std::ptrdiff_t elements, std::memory_order order) noexcept
        requires(std::is_pointer_v<T>)
    {
        return __atomic_fetch_sub(object, elements * static_cast<std::ptrdiff_t>(sizeof(*T{})),
                                  builtin_order(order));
    }
};

} // namespace nalvo::atomics::detail
