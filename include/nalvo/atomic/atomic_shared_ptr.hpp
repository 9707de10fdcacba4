// nalvo::atomic<std::shared_ptr<T>> and nalvo::atomic<std::weak_ptr<T>>:
// C++20's two atomic library types, guarded by the bucket of the object's
// address in libnalvo_atomic's lock pool, the lock that guards every
// pool-locked atomic: one object shared by an EXE and its DLLs is guarded by
// one lock, whichever module touches it.
//
// Visible wherever <nalvo/atomic.hpp> is, without <memory>: this header names
// neither std::shared_ptr nor std::weak_ptr, so a program that does not use
// them pays only for reading these lines (not for <memory>, which costs more
// than <atomic> itself). The two are recognised by their shape (see
// owning_pointer below), so the specialisations apply whether <memory> came
// before or after <nalvo/atomic.hpp>, as std::atomic's apply with <memory>.
//
// Under the lock: a swap of the stored value (which touches no reference
// count), a comparison of identities (ditto), and in load and a failed
// compare-exchange the one copy that must be made there (its count's
// increment: after the unlock, a store by another thread could release the
// value first). Every value given up (the one a store or exchange replaces,
// the `expected` a failed compare-exchange overwrites) is released after
// the unlock, so no destructor or deleter runs under the lock: one may use
// an atomic of the same bucket (this very object too) without deadlock.
#pragma once

#include "nalvo/atomic/compiler_requirements.hpp"

#include <atomic>
#include <cstddef>
#include <type_traits>

#include "nalvo/atomic/atomic_value.hpp"
#include "nalvo/atomic/bucket_guard.hpp"
#include "nalvo/atomic/chrono_core.hpp"
#include "nalvo/atomic/locked_wait.hpp"
#include "nalvo/atomic/mechanism.hpp"
#include "nalvo/atomic/order_checks.hpp"
#include "nalvo/atomic/wait.hpp"

namespace nalvo {

namespace atomics::detail {

// std::shared_ptr<T>, recognised without naming it: a pointer whose weak_type
// locks back to itself (only shared_ptr has weak_type, since C++17).
template <class P>
concept shared_owner = requires {
    typename P::element_type;
    typename P::weak_type;
} && std::is_same_v<decltype(std::declval<typename P::weak_type const&>().lock()), P>;
// std::weak_ptr<T>: a pointer that locks to a shared_owner whose weak_type it is.
template <class W>
concept weak_owner = requires(W const& w) {
    typename W::element_type;
    { w.lock() } -> shared_owner;
} && std::is_same_v<typename decltype(std::declval<W const&>().lock())::weak_type, W>;
template <class P>
concept owning_pointer = shared_owner<P> || weak_owner<P>;

// What the equivalence rule of C++20's compare-exchange and wait compares:
// the stored pointer and the control block. A shared_ptr and a weak_ptr are
// those two pointers and nothing else in libstdc++ (the toolchains'), as in
// libc++ and Microsoft's, so two values are equivalent
// exactly when their bytes are equal. The stored pointer of a weak_ptr has
// no other way out: lock() gives null once it has expired. (The suite pins
// the rule against get() and owner_before() for every kind of value.)
struct owner_identity {
    void const* words[2];
    friend bool operator==(owner_identity const&, owner_identity const&) = default;
};

template <class P>
owner_identity identity_of(P const& pointer) noexcept {
    static_assert(sizeof(P) == sizeof(owner_identity), "a shared_ptr or weak_ptr is two pointers");
    owner_identity identity;
    __builtin_memcpy(static_cast<void*>(&identity), static_cast<void const*>(__builtin_addressof(pointer)),
                     sizeof(identity));
    return identity;
}

} // namespace atomics::detail

// std::atomic<std::shared_ptr<T>> and std::atomic<std::weak_ptr<T>>. Never
// lock-free. Every operation is sequentially consistent, whatever its order.
template <class P>
    requires atomics::detail::owning_pointer<P>
struct atomic<P> {
private:
    static constexpr bool is_shared = atomics::detail::shared_owner<P>;

public:
    using value_type = P;

    // False: every operation takes the bucket's lock.
    static constexpr bool is_always_lock_free = false;

    // Empty. Constant initialisation for a static object.
    constexpr atomic() noexcept = default;
    // Empty, as atomic().
    constexpr atomic(std::nullptr_t) noexcept
        requires is_shared
        : atomic() {}
    // Holds `desired`; not an atomic operation.
    atomic(P desired) noexcept : value_(static_cast<P&&>(desired)) {}
    atomic(atomic const&) = delete;
    atomic& operator=(atomic const&) = delete;

    // False, as is_always_lock_free.
    bool is_lock_free() const noexcept { return false; }

    // Replaces the value; the one before is released after the unlock.
    void store(P desired, std::memory_order order = std::memory_order_seq_cst) noexcept
        NALVO_ATOMIC_STORE_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::store>(order);
        (void)order;
        swap_in(desired);
    }
    // store(desired).
    void operator=(P desired) noexcept { swap_in(desired); }
    // store(nullptr): without it, `a = nullptr` would be ambiguous.
    void operator=(std::nullptr_t) noexcept
        requires is_shared
    {
        P empty;
        swap_in(empty);
    }

    // A copy of the value (its count incremented under the lock).
    P load(std::memory_order order = std::memory_order_seq_cst) const noexcept NALVO_ATOMIC_LOAD_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::load>(order);
        (void)order;
        atomics::detail::bucket_guard const guard(object());
        return value_;
    }
    // load().
    operator P() const noexcept { return load(); }

    // Replaces the value and returns the one before.
    P exchange(P desired, std::memory_order order = std::memory_order_seq_cst) noexcept {
        (void)order;
        swap_in(desired);
        return desired;
    }

    // If the value is equivalent to `expected` (the same stored pointer and
    // the same control block, or both empty), replaces it with `desired`
    // and returns true; otherwise assigns the value to `expected` (its
    // previous value released after the unlock) and returns false. The weak
    // forms never fail spuriously.
    bool compare_exchange_strong(P& expected, P desired, std::memory_order success, std::memory_order failure) noexcept
        NALVO_ATOMIC_FAILURE_ORDER(failure) {
        atomics::detail::check_order<atomics::detail::order_use::failure>(failure);
        (void)success, (void)failure;
        P found;
        {
            atomics::detail::bucket_guard const guard(object());
            if (atomics::detail::identity_of(value_) == atomics::detail::identity_of(expected)) {
                value_.swap(desired);
                return true;
            }
            found = value_;
        }
        expected.swap(found);
        return false;
    }
    bool compare_exchange_strong(P& expected, P desired, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return compare_exchange_strong(expected, static_cast<P&&>(desired), order,
                                       atomics::detail::failure_order_for(order));
    }
    bool compare_exchange_weak(P& expected, P desired, std::memory_order success, std::memory_order failure) noexcept
        NALVO_ATOMIC_FAILURE_ORDER(failure) {
        atomics::detail::check_order<atomics::detail::order_use::failure>(failure);
        return compare_exchange_strong(expected, static_cast<P&&>(desired), success, failure);
    }
    bool compare_exchange_weak(P& expected, P desired, std::memory_order order = std::memory_order_seq_cst) noexcept {
        return compare_exchange_strong(expected, static_cast<P&&>(desired), order,
                                       atomics::detail::failure_order_for(order));
    }

    // Blocks until the value has been seen not equivalent to `old` (the rule
    // of compare-exchange); returns at once if it is not. Never misses a
    // notify_one/notify_all that follows a change. Touches no count.
    void wait(P old, std::memory_order order = std::memory_order_seq_cst) const noexcept
        NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        (void)order;
        atomics::detail::wait_while_locked(object(), holding(old));
    }
    // Wakes at least one thread blocked in a wait on this object, if any.
    void notify_one() noexcept { atomics::detail::notify(object(), false); }
    // Wakes every thread blocked in a wait on this object.
    void notify_all() noexcept { atomics::detail::notify(object(), true); }
    // As wait(), with a deadline `rel` from now on steady_clock: true once
    // the value has been seen not equivalent to `old`, false once `rel` has
    // passed with it still equivalent. Zero or negative: looks once. (Beyond std.)
    template <class Rep, class Period>
    bool wait_for(P old, std::chrono::duration<Rep, Period> const& rel,
                  std::memory_order order = std::memory_order_seq_cst) const noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        (void)order;
        return atomics::detail::wait_while_locked_for(object(), holding(old), rel);
    }
    // As wait_for(), until `abs` on Clock, which is read again after each wake. (Beyond std.)
    template <class Clock, class Duration>
    bool wait_until(P old, std::chrono::time_point<Clock, Duration> const& abs,
                    std::memory_order order = std::memory_order_seq_cst) const noexcept NALVO_ATOMIC_WAIT_ORDER(order) {
        atomics::detail::check_order<atomics::detail::order_use::wait>(order);
        (void)order;
        return atomics::detail::wait_while_locked_until(object(), holding(old), abs);
    }

private:
    // The address that picks the bucket and the wait list. Its type, a
    // 16-byte one, sends detail::notify to the wait lists.
    P const* object() const noexcept { return __builtin_addressof(value_); }
    static_assert(!atomics::detail::is_natively_waitable_type<P>);

    // Swaps `desired` in under the lock: it leaves holding the value before,
    // which its owner releases after the unlock.
    void swap_in(P& desired) noexcept {
        atomics::detail::bucket_guard const guard(object());
        value_.swap(desired);
    }

    // The waits' test, run under the lock: the value still equivalent to `old`.
    auto holding(P const& old) const noexcept {
        return [this, id = atomics::detail::identity_of(old)] { return atomics::detail::identity_of(value_) == id; };
    }

    P value_;
};

// What mechanism.hpp says of them: the pool's lock, though they are 16 bytes.
template <class P>
    requires atomics::detail::owning_pointer<P>
inline constexpr update_mechanism update_mechanism_of<P> = update_mechanism::lock_pool;

} // namespace nalvo
