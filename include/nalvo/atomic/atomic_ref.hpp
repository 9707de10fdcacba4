// nalvo::atomic_ref<T>: atomic access to an existing object of type T. Uses
// the same mechanism, and for pool-locked types the same bucket, as
// nalvo::atomic<T> would for that address, so the two interoperate.
#pragma once

#include "nalvo/atomic/compiler_requirements.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include "nalvo/atomic/chrono_core.hpp"

#include "nalvo/atomic/arithmetic.hpp"
#include "nalvo/atomic/fatal.hpp"
#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/memory_orders.hpp"
#include "nalvo/atomic/operations.hpp"
#include "nalvo/atomic/order_checks.hpp"
#include "nalvo/atomic/padding.hpp"
#include "nalvo/atomic/value_kind.hpp"
#include "nalvo/atomic/value_type_requirements.hpp"
#include "nalvo/atomic/wait.hpp"

namespace nalvo {

// std::atomic_ref<T> over the same process-wide mechanism as nalvo::atomic<T>.
// Every member forwards to the implementation that atomic<T>'s member of
// the same name forwards to; see there for what each does.
// atomic_ref<const T> (C++26) offers the reads and the waits; atomic_ref<volatile T>
// (C++26) every member, for lock-free types only. Every member, and the
// constructor, is constexpr, as atomic<T>'s are. atomic_ref cannot move the
// object it refers to: on a processor without AVX a 16-byte load is a
// cmpxchg16b, which writes back the value it read, so a 16-byte object on a
// read-only page (a const object the compiler put in .rodata) faults on its
// first load there (a const nalvo::atomic<T> is never put on one).
template <class Referred>
class atomic_ref : public atomics::detail::difference_type_of<std::remove_cv_t<Referred>> {
    using T = std::remove_cv_t<Referred>;
    static_assert(atomics::detail::is_atomic_value_type<T>,
                  "nalvo::atomic_ref<T> requires a trivially copyable, copyable and assignable T");
    static_assert(!std::is_volatile_v<Referred> || atomics::detail::is_lock_free_type<T>,
                  "nalvo::atomic_ref<volatile T> requires a lock-free T (is_always_lock_free), as in C++26");

    using operations = atomics::detail::operations<T>;
    using fetch_op = atomics::detail::fetch_op;
    using operand = atomics::detail::arithmetic_operand<T>;
    static constexpr bool writable = !std::is_const_v<Referred>;
    static constexpr bool has_fetch_add = writable && atomics::detail::has_fetch_add<T>;
    static constexpr bool has_fetch_bits = writable && atomics::detail::has_fetch_bits<T>;
    static constexpr bool has_increment = writable && atomics::detail::has_increment<T>;
    static constexpr bool has_fetch_max = writable && atomics::detail::has_fetch_max<T>;
    static constexpr bool has_fetch_fmaximum = writable && atomics::detail::has_fetch_fmaximum<T>;

public:
    using value_type = T;

    // Objects referred to must be aligned to this many bytes.
    static constexpr std::size_t required_alignment = atomics::detail::required_alignment_of<T>;
    // True for sizes 1, 2, 4, 8 and 16; other sizes use the process-wide lock pool.
    static constexpr bool is_always_lock_free = atomics::detail::is_lock_free_type<T>;

    // Refers to `object`, which must outlive the reference and be aligned to
    // required_alignment: checked in every build (a misaligned one aborts
    // with a message). While any atomic_ref to it exists, the object must be
    // accessed only through atomic_refs.
    // (constexpr, C++26: during constant evaluation an object's address
    // has no number to check; the compiler checks its accesses instead.)
    constexpr explicit atomic_ref(Referred& object) noexcept : object_(const_cast<T*>(__builtin_addressof(object))) {
        // Checked even where required_alignment is alignof(T): a member of a
        // packed struct may have less. A store and a load of the address, one
        // AND and a branch that a correct program never takes.
        if constexpr (required_alignment > 1) {
            if (std::is_constant_evaluated()) {
                return;
            }
            // The compiler may assume T's alignment of any T&, and drop the
            // test; read back from a volatile, the address has no origin.
            // (Not an empty asm: docs/decisions.md, entry 21.)
            std::uintptr_t volatile const at = reinterpret_cast<std::uintptr_t>(object_);
            if (__builtin_expect((at & (required_alignment - 1)) != 0, 0)) {
                atomics::detail::fatal(
                    "nalvo::atomic_ref: the object at %p is not aligned to %zu bytes (required_alignment)\n",
                    static_cast<void const*>(object_), required_alignment);
            }
        }
    }
    atomic_ref(atomic_ref const&) noexcept = default;
    atomic_ref& operator=(atomic_ref const&) = delete;

    constexpr bool is_lock_free() const noexcept { return is_always_lock_free; }

    constexpr void store(T desired, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires writable
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::store(object_, desired, order);
    }
    constexpr T operator=(T desired) const noexcept
        requires writable
    {
        store(desired);
        return desired;
    }
    constexpr T load(std::memory_order order = std::memory_order_seq_cst) const noexcept
        NALVO_ATOMIC_LOAD_ORDER(order) {
        return operations::load(object_, order);
    }
    constexpr operator T() const noexcept { return load(); }
    constexpr T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires writable
    {
        return operations::exchange(object_, desired, order);
    }
    constexpr bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                                         std::memory_order failure) const noexcept
        requires writable
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object_, expected, desired, true, success, failure);
    }
    constexpr bool compare_exchange_weak(T& expected, T desired,
                                         std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires writable
    {
        return operations::compare_exchange(object_, expected, desired, true, order,
                                            atomics::detail::failure_order_for(order));
    }
    constexpr bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                           std::memory_order failure) const noexcept
        requires writable
    NALVO_ATOMIC_FAILURE_ORDER(failure) {
        return operations::compare_exchange(object_, expected, desired, false, success, failure);
    }
    constexpr bool compare_exchange_strong(T& expected, T desired,
                                           std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires writable
    {
        return operations::compare_exchange(object_, expected, desired, false, order,
                                            atomics::detail::failure_order_for(order));
    }

    constexpr T fetch_add(operand op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_add
    {
        return operations::template fetch<fetch_op::add>(object_, op, order);
    }
    constexpr T fetch_sub(operand op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_add
    {
        return operations::template fetch<fetch_op::sub>(object_, op, order);
    }
    constexpr T fetch_and(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_bits
    {
        return operations::template fetch<fetch_op::bit_and>(object_, op, order);
    }
    constexpr T fetch_or(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_bits
    {
        return operations::template fetch<fetch_op::bit_or>(object_, op, order);
    }
    constexpr T fetch_xor(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_bits
    {
        return operations::template fetch<fetch_op::bit_xor>(object_, op, order);
    }
    constexpr T operator++(int) const noexcept
        requires has_increment
    {
        return fetch_add(1);
    }
    constexpr T operator--(int) const noexcept
        requires has_increment
    {
        return fetch_sub(1);
    }
    constexpr T operator++() const noexcept
        requires has_increment
    {
        return operations::template op_fetch<fetch_op::add>(object_, operand{1});
    }
    constexpr T operator--() const noexcept
        requires has_increment
    {
        return operations::template op_fetch<fetch_op::sub>(object_, operand{1});
    }
    constexpr T operator+=(operand op) const noexcept
        requires has_fetch_add
    {
        return operations::template op_fetch<fetch_op::add>(object_, op);
    }
    constexpr T operator-=(operand op) const noexcept
        requires has_fetch_add
    {
        return operations::template op_fetch<fetch_op::sub>(object_, op);
    }
    constexpr T operator&=(T op) const noexcept
        requires has_fetch_bits
    {
        return operations::template op_fetch<fetch_op::bit_and>(object_, op);
    }
    constexpr T operator|=(T op) const noexcept
        requires has_fetch_bits
    {
        return operations::template op_fetch<fetch_op::bit_or>(object_, op);
    }
    constexpr T operator^=(T op) const noexcept
        requires has_fetch_bits
    {
        return operations::template op_fetch<fetch_op::bit_xor>(object_, op);
    }

    // C++26's fetch_max / fetch_min: integers, object pointers (compared as
    // addresses) and floating-point types.
    constexpr T fetch_max(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_max
    {
        return operations::template fetch<fetch_op::max>(object_, op, order);
    }
    constexpr T fetch_min(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_max
    {
        return operations::template fetch<fetch_op::min>(object_, op, order);
    }
    // C++26's fetch_fmaximum[_num] / fetch_fminimum[_num] (floating point) and
    // the non-fetching reductions store_*.
    constexpr T fetch_fmaximum(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_fmaximum
    {
        return operations::template fetch<fetch_op::fmaximum>(object_, op, order);
    }
    constexpr T fetch_fminimum(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_fmaximum
    {
        return operations::template fetch<fetch_op::fminimum>(object_, op, order);
    }
    constexpr T fetch_fmaximum_num(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_fmaximum
    {
        return operations::template fetch<fetch_op::fmaximum_num>(object_, op, order);
    }
    constexpr T fetch_fminimum_num(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_fmaximum
    {
        return operations::template fetch<fetch_op::fminimum_num>(object_, op, order);
    }
    constexpr void store_add(operand op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_add
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::add>(object_, op, order);
    }
    constexpr void store_sub(operand op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_add
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::sub>(object_, op, order);
    }
    constexpr void store_and(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_bits
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::bit_and>(object_, op, order);
    }
    constexpr void store_or(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_bits
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::bit_or>(object_, op, order);
    }
    constexpr void store_xor(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_bits
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::bit_xor>(object_, op, order);
    }
    constexpr void store_max(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_max
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::max>(object_, op, order);
    }
    constexpr void store_min(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_max
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::min>(object_, op, order);
    }
    constexpr void store_fmaximum(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_fmaximum
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::fmaximum>(object_, op, order);
    }
    constexpr void store_fminimum(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_fmaximum
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::fminimum>(object_, op, order);
    }
    constexpr void store_fmaximum_num(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_fmaximum
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::fmaximum_num>(object_, op, order);
    }
    constexpr void store_fminimum_num(T op, std::memory_order order = std::memory_order_seq_cst) const noexcept
        requires has_fetch_fmaximum
    NALVO_ATOMIC_STORE_ORDER(order) {
        operations::template reduce<fetch_op::fminimum_num>(object_, op, order);
    }

    constexpr void wait(T old, std::memory_order order = std::memory_order_seq_cst) const noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        atomics::detail::wait(static_cast<T const*>(object_), old, order);
    }
    constexpr void notify_one() const noexcept { atomics::detail::notify(static_cast<T const*>(object_), false); }
    constexpr void notify_all() const noexcept { atomics::detail::notify(static_cast<T const*>(object_), true); }
    // (Beyond std.)
    template <class Rep, class Period>
    constexpr bool wait_for(T old, std::chrono::duration<Rep, Period> const& rel,
                            std::memory_order order = std::memory_order_seq_cst) const noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_for(static_cast<T const*>(object_), old, rel, order);
    }
    // (Beyond std.)
    template <class Clock, class Duration>
    constexpr bool wait_until(T old, std::chrono::time_point<Clock, Duration> const& abs,
                              std::memory_order order = std::memory_order_seq_cst) const noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_until(static_cast<T const*>(object_), old, abs, order);
    }
    // The value-returning and predicate waits (P2643, and their timed forms).
    constexpr T wait_value(T old, std::memory_order order = std::memory_order_seq_cst) const noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_value(static_cast<T const*>(object_), old, order);
    }
    template <class Rep, class Period>
    constexpr std::optional<T> wait_value_for(T old, std::chrono::duration<Rep, Period> const& rel,
                                              std::memory_order order = std::memory_order_seq_cst) const noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_value_for(static_cast<T const*>(object_), old, rel, order);
    }
    template <class Clock, class Duration>
    constexpr std::optional<T> wait_value_until(T old, std::chrono::time_point<Clock, Duration> const& abs,
                                                std::memory_order order = std::memory_order_seq_cst) const noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_value_until(static_cast<T const*>(object_), old, abs, order);
    }
    template <class Pred>
        requires atomics::detail::wait_predicate<Pred, T>
    constexpr T wait_with_predicate(Pred pred, std::memory_order order = std::memory_order_seq_cst) const
        noexcept(atomics::detail::nothrow_predicate<Pred, T>) NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_with_predicate(static_cast<T const*>(object_), pred, order);
    }
    template <class Pred, class Rep, class Period>
        requires atomics::detail::wait_predicate<Pred, T>
    constexpr std::optional<T> wait_with_predicate_for(Pred pred, std::chrono::duration<Rep, Period> const& rel,
                                                       std::memory_order order = std::memory_order_seq_cst) const
        noexcept(atomics::detail::nothrow_predicate<Pred, T>) NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_with_predicate_for(static_cast<T const*>(object_), pred, rel, order);
    }
    template <class Pred, class Clock, class Duration>
        requires atomics::detail::wait_predicate<Pred, T>
    constexpr std::optional<T> wait_with_predicate_until(Pred pred, std::chrono::time_point<Clock, Duration> const& abs,
                                                         std::memory_order order = std::memory_order_seq_cst) const
        noexcept(atomics::detail::nothrow_predicate<Pred, T>) NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        return atomics::detail::wait_with_predicate_until(static_cast<T const*>(object_), pred, abs, order);
    }

    // The object referred to (C++26).
    constexpr Referred* address() const noexcept { return object_; }

private:
    T* object_;
};

template <class T>
atomic_ref(T&) -> atomic_ref<T>;

} // namespace nalvo
