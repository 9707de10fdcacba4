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

// Each operation is constexpr (C++26): during constant evaluation there is
// one thread and no DLL, so each is the plain access to the object. At run
// time that branch folds away; the rest is the lock-free or pool path.
template <class T>
struct operations : basic_operations<T> {
    static constexpr T load(T const* object, std::memory_order order) noexcept {
        detail::check_order<order_use::load>(order);
        return operations::read(object, order);
    }
    // load without the check of the order: the waits' own reads, whose
    // members checked it once.
    static constexpr T read(T const* object, std::memory_order order) noexcept {
        if (std::is_constant_evaluated()) {
            return *object;
        }
        return basic_operations<T>::load(object, order);
    }

    static constexpr void store(T* object, T desired, std::memory_order order) noexcept {
        detail::check_order<order_use::store>(order);
        if (std::is_constant_evaluated()) {
            *object = desired;
            return;
        }
        basic_operations<T>::store(object, desired, order);
    }

    static constexpr T exchange(T* object, T desired, std::memory_order order) noexcept {
        if (std::is_constant_evaluated()) {
            T const old = *object;
            *object = desired;
            return old;
        }
        return basic_operations<T>::exchange(object, desired, order);
    }

    static constexpr bool compare_exchange(T* object, T& expected, T desired, bool weak, std::memory_order success,
                                           std::memory_order failure) noexcept {
        detail::check_order<order_use::failure>(failure);
        if (std::is_constant_evaluated()) {
            if (detail::same_value(*object, expected)) {
                *object = desired;
                return true;
            }
            expected = *object;
            return false;
        }
        return basic_operations<T>::compare_exchange(object, expected, desired, weak, success, failure);
    }

    // Replaces the value v with update(v) atomically; returns v. The first
    // guess of a 16-byte object is read without writing: when it is right,
    // one cmpxchg16b does the update; when it is torn or stale, the failed
    // exchange returns the real value. It writes even where update(v) is v:
    // a read-modify-write, whose result is never a read left unconfirmed.
    template <class Update>
    static constexpr T fetch_update(T* object, Update update, std::memory_order order) noexcept {
        if (std::is_constant_evaluated()) {
            T const old = *object;
            *object = update(old);
            return old;
        }
        T old = operations::first_guess(object);
        while (!operations::compare_exchange(object, old, update(old), true, order, std::memory_order_relaxed)) {
        }
        return old;
    }

    // Whether `Op` is one locked instruction here: add, sub, and, or, xor on
    // integers of up to 8 bytes and add, sub on object pointers (the
    // builtins count pointers in bytes). 16-byte integers loop on
    // cmpxchg16b: the compiler's 16-byte builtins would call libatomic, whose
    // lock does not exclude the inline cmpxchg16b of every other operation.
    template <fetch_op Op>
    static constexpr bool is_instruction = (Op == fetch_op::add || Op == fetch_op::sub || Op == fetch_op::bit_and ||
                                            Op == fetch_op::bit_or || Op == fetch_op::bit_xor) &&
                                           sizeof(T) <= 8 && (std::is_integral_v<T> || std::is_pointer_v<T>);

    // Applies `Op` with `operand` atomically; returns the value before. The
    // locked instructions where is_instruction, compare-exchange otherwise.
    template <fetch_op Op, class Operand>
    static constexpr T fetch(T* object, Operand operand, std::memory_order order) noexcept {
        if (std::is_constant_evaluated()) {
            return operations::fetch_update(
                object, [operand](T v) { return detail::apply<Op>(v, operand); }, order);
        }
        if constexpr (is_instruction<Op>) {
            return operations::template instruction<Op>(object, operand, order);
        } else {
            return operations::fetch_update(
                object, [operand](T v) { return detail::apply<Op>(v, operand); }, order);
        }
    }

    // Applies `Op` with `operand` atomically, returning nothing: the
    // store_* members. The instruction's result is dropped where the
    // compiler sees it, so it emits the form without one (`lock add`, not
    // `lock xadd`; `lock or`, not a cmpxchg loop).
    template <fetch_op Op, class Operand>
    static constexpr void reduce(T* object, Operand operand, std::memory_order order) noexcept {
        detail::check_order<order_use::store>(order);
        (void)operations::template fetch<Op>(object, operand, order);
    }

    // The same, returning the value after: what +=, ++ and their kin return.
    template <fetch_op Op, class Operand>
    static constexpr T op_fetch(T* object, Operand operand,
                                std::memory_order order = std::memory_order_seq_cst) noexcept {
        return detail::apply<Op>(operations::template fetch<Op>(object, operand, order), operand);
    }

private:
    // fetch_update's first guess of the value.
    static T first_guess(T const* object) noexcept {
        if constexpr (is_double_word<T> && is_lock_free_type<T>) {
            return detail::value_of<T>(detail::peek_16(object));
        } else {
            return operations::load(object, std::memory_order_relaxed);
        }
    }

    // REQUIRES: is_instruction<Op>.
    template <fetch_op Op, class Operand>
    static T instruction(T* object, Operand operand, std::memory_order order) noexcept {
        int const o = detail::builtin_order(order);
        if constexpr (std::is_pointer_v<T>) {
            // On the pointer's word, not on a T*: an unqualified builtin call
            // with a T* argument is looked up by argument, which instantiates
            // the pointee's associated templates (and fails on an incomplete one).
            auto const bytes = static_cast<word_t<T>>(operand) * sizeof(std::remove_pointer_t<T>);
            return detail::value_of<T>(Op == fetch_op::add ? __atomic_fetch_add(detail::word_of(object), bytes, o)
                                                           : __atomic_fetch_sub(detail::word_of(object), bytes, o));
        } else {
            switch (Op) {
            case fetch_op::add: return __atomic_fetch_add(object, operand, o);
            case fetch_op::sub: return __atomic_fetch_sub(object, operand, o);
            case fetch_op::bit_and: return __atomic_fetch_and(object, operand, o);
            case fetch_op::bit_or: return __atomic_fetch_or(object, operand, o);
            default: return __atomic_fetch_xor(object, operand, o);
            }
        }
    }
};

} // namespace nalvo::atomics::detail
