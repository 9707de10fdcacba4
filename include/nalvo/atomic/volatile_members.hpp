// The volatile overloads of nalvo::atomic<T> and nalvo::atomic_flag, all of
// them: each does what the member without volatile does, since every access
// is atomic and volatile adds nothing to it.
//
// C++20 deprecates the volatile store, load, exchange, compare-exchange and
// assignment of an atomic that is not always lock-free. Those carry
// [[deprecated]] on the member itself, not on a helper that they call: the
// warning then points at the user's line, which it also does when these
// headers are system headers (-isystem), where a warning inside them would
// be suppressed. Hence the pairs below, one with the attribute.
#pragma once

#include <atomic>
#include "nalvo/atomic/chrono_core.hpp"

#include "nalvo/atomic/type_family.hpp"

#define NALVO_ATOMIC_DEPRECATED_VOLATILE                                                                          \
    [[deprecated("volatile access to a nalvo::atomic<T> that is not lock-free (is_always_lock_free is false) is " \
                 "deprecated in C++20, as for std::atomic")]]

namespace nalvo::atomics::detail {

// `object` without cv-qualifiers, seen as its class `Plain`: what the volatile
// overloads and the free functions forward to.
template <class Plain>
Plain& unqualified(Plain const volatile& object) noexcept {
    // The cast drops const as well as volatile, so the compiler no longer stops a const member
    // from writing through the result: a const overload must forward only to operations that leave
    // the value alone. The address stays the same, which waiting and notifying depend on.
    return const_cast<Plain&>(object);
}

// atomic<T>'s members (`Members`, over `Members::value_type`), and the same on a volatile object.
template <class Members>
class volatile_overloads : public Members {
    using T = typename Members::value_type;
    using operand = arithmetic_operand<T>;
    // Chooses between the two halves of a pair. Their constraints are exact opposites, so for a
    // given T one half is viable and the other is not, and a call is never ambiguous.
    static constexpr bool lock_free = Members::is_always_lock_free;

    Members& self() const volatile noexcept { return detail::unqualified<Members>(*this); }

public:
    using Members::Members;
    using Members::is_lock_free;
    using Members::store;
    using Members::operator=;
    using Members::load;
    using Members::exchange;
    using Members::compare_exchange_weak;
    using Members::compare_exchange_strong;
    using Members::fetch_add;
    using Members::fetch_sub;
    using Members::fetch_and;
    using Members::fetch_or;
    using Members::fetch_xor;
    using Members::fetch_max;
    using Members::fetch_min;
    using Members::operator++;
    using Members::operator--;
    using Members::operator+=;
    using Members::operator-=;
    using Members::operator&=;
    using Members::operator|=;
    using Members::operator^=;
    using Members::wait;
    using Members::notify_one;
    using Members::notify_all;
    using Members::wait_for;
    using Members::wait_until;

    // Answers from the compile-time constant and never touches the object.
    bool is_lock_free() const volatile noexcept { return lock_free; }

    // On a non-volatile object the member brought in by `using` wins, because it needs no added
    // qualifier; on a volatile object only the overloads here are viable.
    void store(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires lock_free
    {
        self().store(desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    void store(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!lock_free)
    {
        self().store(desired, order);
    }
    // Returns a T by value, not a reference to the atomic, so whatever the caller does with the
    // result is not another access to the object.
    T operator=(T desired) volatile noexcept
        requires lock_free
    {
        return self() = desired;
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    T operator=(T desired) volatile noexcept
        requires(!lock_free)
    {
        return self() = desired;
    }
    // Const as well as volatile, so that a load works through a pointer or reference to const
    // volatile.
    T load(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        requires lock_free
    {
        return self().load(order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    T load(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept
        requires(!lock_free)
    {
        return self().load(order);
    }
    // load(). Both forms live here: a conversion to T declared in this class
    // hides every conversion to T of the members' class.
    operator T() const noexcept { return Members::load(); }
    // Takes no order, so it loads with the default of Members::load; a caller that wants a weaker
    // order must call load itself.
    operator T() const volatile noexcept
        requires lock_free
    {
        return self().load();
    }
    // An implicit conversion such as `T v = object;` selects this one too, and so warns although
    // no member is named.
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    operator T() const volatile noexcept
        requires(!lock_free)
    {
        return self().load();
    }
    T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires lock_free
    {
        return self().exchange(desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    T exchange(T desired, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!lock_free)
    {
        return self().exchange(desired, order);
    }
    // `expected` is the caller's own variable, passed on by reference so that a failure can update
    // it. If the object holds 5, `expected` is 3 and `desired` is 7, the call returns false, the
    // object keeps 5 and `expected` becomes 5. The weak form may also fail when the values are
    // equal, so it belongs in a loop.
    bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                               std::memory_order failure) volatile noexcept
        requires lock_free
    {
        return self().compare_exchange_weak(expected, desired, success, failure);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_weak(T& expected, T desired, std::memory_order success,
                               std::memory_order failure) volatile noexcept
        requires(!lock_free)
    {
        return self().compare_exchange_weak(expected, desired, success, failure);
    }
    // Only this form has a default order, so a call with two or three arguments comes here and one
    // with four goes to the form above. The failure order follows from the single one, as for
    // std::atomic: acq_rel gives acquire, release gives relaxed.
    bool compare_exchange_weak(T& expected, T desired,
                               std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires lock_free
    {
        return self().compare_exchange_weak(expected, desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_weak(T& expected, T desired,
                               std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!lock_free)
    {
        return self().compare_exchange_weak(expected, desired, order);
    }
    // Unlike the weak form, false here means that the values really differed, so a single attempt
    // needs no loop.
    bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                 std::memory_order failure) volatile noexcept
        requires lock_free
    {
        return self().compare_exchange_strong(expected, desired, success, failure);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                 std::memory_order failure) volatile noexcept
        requires(!lock_free)
    {
        return self().compare_exchange_strong(expected, desired, success, failure);
    }
    bool compare_exchange_strong(T& expected, T desired,
                                 std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires lock_free
    {
        return self().compare_exchange_strong(expected, desired, order);
    }
    NALVO_ATOMIC_DEPRECATED_VOLATILE
    bool compare_exchange_strong(T& expected, T desired,
                                 std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires(!lock_free)
    {
        return self().compare_exchange_strong(expected, desired, order);
    }

    // Arithmetic: every type that has it is lock-free, so nothing is deprecated.
    T fetch_add(operand op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_add<T>
    {
        return self().fetch_add(op, order);
    }
    // For a pointer, `operand` is ptrdiff_t and counts elements: subtracting 2 from an int* moves
    // it back 8 bytes. For a type without arithmetic it is no_operand, which keeps this signature
    // well formed while the constraint removes the member.
    T fetch_sub(operand op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_add<T>
    {
        return self().fetch_sub(op, order);
    }
    // Integers only; bool counts as generic and has no bit operations. With 12 stored,
    // fetch_and(10) leaves 8 and returns 12.
    T fetch_and(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits<T>
    {
        return self().fetch_and(op, order);
    }
    T fetch_or(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits<T>
    {
        return self().fetch_or(op, order);
    }
    T fetch_xor(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_fetch_bits<T>
    {
        return self().fetch_xor(op, order);
    }
    // Takes a T even for pointers, since the argument is a value to compare with, not a distance.
    // Floating-point types are left out, although they have fetch_add. With 5 stored, fetch_max(9)
    // leaves 9 and returns 5.
    T fetch_max(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_increment<T>
    {
        return self().fetch_max(op, order);
    }
    T fetch_min(T op, std::memory_order order = std::memory_order_seq_cst) volatile noexcept
        requires has_increment<T>
    {
        return self().fetch_min(op, order);
    }
    // Postfix returns the value before the step: with 4 stored it returns 4 and leaves 5.
    T operator++(int) volatile noexcept
        requires has_increment<T>
    {
        return self()++;
    }
    T operator--(int) volatile noexcept
        requires has_increment<T>
    {
        return self()--;
    }
    // Prefix returns the new value as a copy, so `++object` cannot be used as a reference to the
    // atomic.
    T operator++() volatile noexcept
        requires has_increment<T>
    {
        return ++self();
    }
    T operator--() volatile noexcept
        requires has_increment<T>
    {
        return --self();
    }
    // Returns the value after the addition, where fetch_add returns the one before: with 10
    // stored, `+= 3` gives 13 and fetch_add(3) gives 10.
    T operator+=(operand op) volatile noexcept
        requires has_fetch_add<T>
    {
        return self() += op;
    }
    T operator-=(operand op) volatile noexcept
        requires has_fetch_add<T>
    {
        return self() -= op;
    }
    // Returns the new bits, unlike fetch_and: 12 `&=` 10 gives 8.
    T operator&=(T op) volatile noexcept
        requires has_fetch_bits<T>
    {
        return self() &= op;
    }
    T operator|=(T op) volatile noexcept
        requires has_fetch_bits<T>
    {
        return self() |= op;
    }
    T operator^=(T op) volatile noexcept
        requires has_fetch_bits<T>
    {
        return self() ^= op;
    }

    // Waits are not deprecated on volatile objects, whatever the type.
    void wait(T old, std::memory_order order = std::memory_order_seq_cst) const volatile noexcept {
        // The waiter sleeps on the same address that a non-volatile view of the object has, so
        // volatile and plain users can wait for and wake one another.
        self().wait(old, order);
    }
    // Change the value before notifying: a woken waiter tests it again and goes back to sleep if
    // it still equals `old`.
    void notify_one() volatile noexcept { self().notify_one(); }
    void notify_all() volatile noexcept { self().notify_all(); }
    // True means that a change was seen, false that the time ran out. A zero or negative `rel`
    // looks at the value once and does not sleep.
    template <class Rep, class Period>
    bool wait_for(T old, std::chrono::duration<Rep, Period> const& rel,
                  std::memory_order order = std::memory_order_seq_cst) const volatile noexcept {
        return self().wait_for(old, rel, order);
    }
    // The deadline is judged by its own Clock and is not converted to steady_clock, so adjusting
    // that clock during the wait moves the end of the wait.
    template <class Clock, class Duration>
    bool wait_until(T old, std::chrono::time_point<Clock, Duration> const& abs,
                    std::memory_order order = std::memory_order_seq_cst) const volatile noexcept {
        return self().wait_until(old, abs, order);
    }
};

// atomic_flag's members (`Members`), and the same on a volatile flag.
template <class Members>
class volatile_flag_overloads : public Members {
    Members& self() const volatile noexcept { return detail::unqualified<Members>(*this); }

public:
    using Members::Members;
    using Members::test;
    using Members::test_and_set;
    using Members::clear;
    using Members::wait;
    using Members::notify_one;
    using Members::notify_all;
    using Members::wait_for;
    using Members::wait_until;

    bool test(std::memory_order order = std::memory_order_seq_cst) const volatile noexcept {
        return self().test(order);
    }
    // Returns the state before the call, so false tells the caller that it was the one that set
    // the flag.
    bool test_and_set(std::memory_order order = std::memory_order_seq_cst) volatile noexcept {
        return self().test_and_set(order);
    }
    // After clearing, notify if threads may be blocked in wait(true).
    void clear(std::memory_order order = std::memory_order_seq_cst) volatile noexcept { self().clear(order); }
    // `old` is the state to wait out: wait(true) blocks while the flag is set, wait(false) while
    // it is clear.
    void wait(bool old, std::memory_order order = std::memory_order_seq_cst) const volatile noexcept {
        self().wait(old, order);
    }
    void notify_one() volatile noexcept { self().notify_one(); }
    void notify_all() volatile noexcept { self().notify_all(); }
    // The result says whether the flag was seen to differ from `old`, not what its state is now:
    // another thread may have switched it back since.
    template <class Rep, class Period>
    bool wait_for(bool old, std::chrono::duration<Rep, Period> const& rel,
                  std::memory_order order = std::memory_order_seq_cst) const volatile noexcept {
        return self().wait_for(old, rel, order);
    }
    template <class Clock, class Duration>
    bool wait_until(bool old, std::chrono::time_point<Clock, Duration> const& abs,
                    std::memory_order order = std::memory_order_seq_cst) const volatile noexcept {
        return self().wait_until(old, abs, order);
    }
};

} // namespace nalvo::atomics::detail

#undef NALVO_ATOMIC_DEPRECATED_VOLATILE
