// Every atomic operation on an object of type T, whichever way T is made
// atomic: the one place where nalvo::atomic<T>, nalvo::atomic_ref<T> and the
// free functions turn into lock-free instructions or pool-locked copies.
#pragma once

#include <atomic>
#include <type_traits>

#include "nalvo/atomic/arithmetic.hpp"
#include "nalvo/atomic/lock_free_operations.hpp"
#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/machine_words.hpp"
#include "nalvo/atomic/memory_orders.hpp"
#include "nalvo/atomic/order_checks.hpp"
#include "nalvo/atomic/pool_operations.hpp"

namespace nalvo::atomics::detail {

template <class T>
using basic_operations = std::conditional_t<is_lock_free_type<T>, lock_free_operations<T>, pool_operations<T>>;

template <class T>
struct operations : basic_operations<T> {
    // The operations whose order is restricted: each checks it
    // (order_checks.hpp) and runs the mechanism's.
    static T load(T const* object, std::memory_order order) noexcept {
        detail::check_order<order_use::load>(order);
        return basic_operations<T>::load(object, order);
    }
    static void store(T* object, T desired, std::memory_order order) noexcept {
        detail::check_order<order_use::store>(order);
        basic_operations<T>::store(object, desired, order);
    }
    static bool compare_exchange(T* object, T& expected, T desired, bool weak, std::memory_order success,
                                 std::memory_order failure) noexcept {
        detail::check_order<order_use::failure>(failure);
        return basic_operations<T>::compare_exchange(object, expected, desired, weak, success, failure);
    }

    // Replaces the value v with update(v) atomically; returns v. The first
    // guess of a 16-byte object is read without writing: when it is right,
    // one cmpxchg16b does the update; when it is torn or stale, the failed
    // exchange returns the real value.
    template <class Update>
    static T fetch_update(T* object, Update update, std::memory_order order) noexcept {
        T old = [object] {
            if constexpr (is_double_word<T> && is_lock_free_type<T>) {
                return detail::value_of<T>(detail::peek_16(object));
            } else {
                return operations::load(object, std::memory_order_relaxed);
            }
        }();
        while (!operations::compare_exchange(object, old, update(old), true, order, std::memory_order_relaxed)) {
        }
        return old;
    }

    // Applies `Op` with `operand` atomically; returns the value before.
    // Integers of up to 8 bytes and object pointers take the processor's
    // locked instructions where it has them (the builtins count pointers in
    // bytes); the rest loop on compare-exchange. 16-byte integers loop on
    // cmpxchg16b: the compiler's 16-byte builtins would call libatomic, whose
    // lock does not exclude the inline cmpxchg16b of every other operation.
    template <fetch_op Op, class Operand>
    static T fetch(T* object, Operand operand, std::memory_order order) noexcept {
        constexpr bool instruction = Op != fetch_op::max && Op != fetch_op::min && sizeof(T) <= 8 &&
                                     (std::is_integral_v<T> || std::is_pointer_v<T>);
        if constexpr (instruction && std::is_pointer_v<T>) {
            auto const bytes = operand * static_cast<decltype(operand)>(sizeof(std::remove_pointer_t<T>));
            return Op == fetch_op::add ? __atomic_fetch_add(object, bytes, detail::builtin_order(order))
                                       : __atomic_fetch_sub(object, bytes, detail::builtin_order(order));
        } else if constexpr (instruction) {
            int const o = detail::builtin_order(order);
            switch (Op) {
            case fetch_op::add: return __atomic_fetch_add(object, operand, o);
            case fetch_op::sub: return __atomic_fetch_sub(object, operand, o);
            case fetch_op::bit_and: return __atomic_fetch_and(object, operand, o);
            case fetch_op::bit_or: return __atomic_fetch_or(object, operand, o);
            default: return __atomic_fetch_xor(object, operand, o);
            }
        } else {
            return operations::fetch_update(
                object, [operand](T v) { return detail::apply<Op>(v, operand); }, order);
        }
    }

    // The same, returning the value after: what +=, ++ and their kin return.
    template <fetch_op Op, class Operand>
    static T op_fetch(T* object, Operand operand, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return detail::apply<Op>(operations::template fetch<Op>(object, operand, order), operand);
    }
};

} // namespace nalvo::atomics::detail
