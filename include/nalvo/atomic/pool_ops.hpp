// Operations on objects the processor cannot update atomically: each one runs
// under the lock of the object's bucket in libnalvo_atomic's pool, which is
// one table for the whole process, so every module that touches the object
// takes the same lock. The lock orders everything done under it (acquire at
// lock, release at unlock; on x86-64 both are full barriers), which gives
// every memory order its meaning.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>

#include "nalvo/atomic/bucket_key.hpp"
#include "nalvo/atomic/thread_sanitizer.hpp"
#include "nalvo/atomic/value_bits.hpp"
#include "nalvo/atomic_runtime.hpp"

namespace nalvo::atomics::detail {

// Holds the bucket of `object` for its lifetime. The lock lives in the DLL,
// which a program built with ThreadSanitizer may link uninstrumented: the
// guard reports the lock's ordering itself, acquire after locking and
// release before unlocking, on the bucket's address, the same for every
// module. (An instrumented DLL's own reports only add the same edges.)
class bucket_guard {
public:
    explicit bucket_guard(void const volatile* object) noexcept
        : bucket_(lock_pool::short_lock(detail::bucket_key(object))) {
        detail::report_acquire(bucket_);
    }
    bucket_guard(bucket_guard const&) = delete;
    bucket_guard& operator=(bucket_guard const&) = delete;
    ~bucket_guard() {
        detail::report_release(bucket_);
        lock_pool::unlock(bucket_);
    }

    void* handle() const noexcept { return bucket_; }

private:
    void* bucket_;
};

template <class T>
struct pool_ops {
    // REQUIRES: the bucket of `object` is held by the caller.
    static T read_locked(T const* object) noexcept {
        detail::report_read(object, sizeof(T));
        alignas(T) unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, object, sizeof(T));
        return std::bit_cast<T>(bytes);
    }

    // REQUIRES: the bucket of `object` is held by the caller.
    static void write_locked(T* object, T const& desired) noexcept {
        detail::report_write(object, sizeof(T));
        std::memcpy(static_cast<void*>(object), &desired, sizeof(T));
    }

    static T load(T const* object, std::memory_order) noexcept {
        bucket_guard const guard(object);
        return pool_ops::read_locked(object);
    }

    static void store(T* object, T desired, std::memory_order) noexcept {
        bucket_guard const guard(object);
        pool_ops::write_locked(object, desired);
    }

    static T exchange(T* object, T desired, std::memory_order) noexcept {
        bucket_guard const guard(object);
        T const old = pool_ops::read_locked(object);
        pool_ops::write_locked(object, desired);
        return old;
    }

    // Never fails spuriously, weak or not: the comparison runs under the lock.
    static bool compare_exchange(T* object, T& expected, T desired, bool, std::memory_order,
                                 std::memory_order) noexcept {
        bucket_guard const guard(object);
        T const found = pool_ops::read_locked(object);
        if (!detail::same_value(found, expected)) {
            expected = found;
            return false;
        }
        pool_ops::write_locked(object, desired);
        return true;
    }
};

} // namespace nalvo::atomics::detail
