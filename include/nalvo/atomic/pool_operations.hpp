// Operations on objects the processor cannot update atomically: each one runs
// under the lock of the object's bucket in libnalvo_atomic's pool, which is
// one table for the whole process, so every module that touches the object
// takes the same lock. The lock orders everything done under it (acquire at
// lock, release at unlock; on x86-64 both are full barriers), which gives
// every memory order its meaning.
#pragma once

#include "nalvo/atomic/object_bytes.hpp"

#include <atomic>

#include "nalvo/atomic/bucket_guard.hpp"
#include "nalvo/atomic/padding.hpp"
#include "nalvo/atomic/thread_sanitizer.hpp"

namespace nalvo::atomics::detail {

template <class T>
struct pool_operations {
    // REQUIRES: the bucket of `object` is held by the caller.
    static T read_locked(T const* object) noexcept {
        detail::report_read(object, sizeof(T));
        alignas(T) unsigned char bytes[sizeof(T)];
        detail::copy_bytes(bytes, object, sizeof(T));
        return __builtin_bit_cast(T, bytes);
    }

    // REQUIRES: the bucket of `object` is held by the caller.
    static void write_locked(T* object, T const& desired) noexcept {
        detail::report_write(object, sizeof(T));
        detail::copy_bytes(static_cast<void*>(object), __builtin_addressof(desired), sizeof(T));
    }

    static T load(T const* object, std::memory_order) noexcept {
        bucket_guard const guard(object);
        return pool_operations::read_locked(object);
    }

    static void store(T* object, T desired, std::memory_order) noexcept {
        bucket_guard const guard(object);
        pool_operations::write_locked(object, desired);
    }

    static T exchange(T* object, T desired, std::memory_order) noexcept {
        bucket_guard const guard(object);
        T const old = pool_operations::read_locked(object);
        pool_operations::write_locked(object, desired);
        return old;
    }

    // Never fails spuriously, weak or not: the comparison runs under the lock.
    static bool compare_exchange(T* object, T& expected, T desired, bool, std::memory_order,
                                 std::memory_order) noexcept {
        bucket_guard const guard(object);
        T const found = pool_operations::read_locked(object);
        if (!detail::same_value(found, expected)) {
            expected = found;
            return false;
        }
        pool_operations::write_locked(object, desired);
        return true;
    }
};

} // namespace nalvo::atomics::detail
