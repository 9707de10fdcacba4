// How the front end makes an object atomic and where its waits sleep: for
// users' diagnostics and logs. Every answer is the same in every module of
// a process.
#pragma once

#include <cstddef>

#include "nalvo/atomic/bucket_key.hpp"
#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/wait.hpp"
#include "nalvo/atomic_runtime.hpp"

namespace nalvo {

// How operations on an atomic object of some type are made atomic.
enum class update_mechanism {
    lock_free, // the processor's atomic instructions
    lock_pool, // copies under a bucket of libnalvo_atomic's process-wide lock pool
};

// Where wait() on an object of some type sleeps, and what notify wakes.
enum class wait_mechanism {
    address_wait, // the system's WaitOnAddress on the object itself
    wait_lists,   // the wait list of the object's bucket in libnalvo_atomic
};

// How atomic<T> and atomic_ref<T> update a T: depends on sizeof(T) alone.
template <class T>
inline constexpr update_mechanism update_mechanism_of =
    atomics::detail::is_lock_free_type<T> ? update_mechanism::lock_free : update_mechanism::lock_pool;

// Whether waits on a T use the system's address wait where the process has
// one: lock-free types of up to 8 bytes.
template <class T>
inline constexpr bool waits_on_address_where_available = atomics::detail::is_natively_waitable_type<T>;

// Where waits on a T sleep in this process: address_wait for the types above
// when the system has WaitOnAddress, wait_lists otherwise. The first call
// may look the system's functions up (once per process).
template <class T>
wait_mechanism wait_mechanism_of() noexcept {
    if constexpr (waits_on_address_where_available<T>) {
        if (atomics::detail::native_wait_function() != nullptr) {
            return wait_mechanism::address_wait;
        }
    }
    return wait_mechanism::wait_lists;
}

// The lock pool's bucket (0 to bucket_count - 1) that guards a pool-locked object at this
// address and holds the wait list of any wait on it.
inline unsigned lock_pool_bucket(void const volatile* object) noexcept {
    return static_cast<unsigned>(atomics::detail::bucket_key(object) % atomics::detail::lock_pool::bucket_count);
}

} // namespace nalvo
