// The lock of an object's bucket in libnalvo_atomic's pool, held for a scope:
// by the pool-locked operations and by the waits on the pool's wait lists.
#pragma once

#include "nalvo/atomic/bucket_key.hpp"
#include "nalvo/atomic/thread_sanitizer.hpp"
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

} // namespace nalvo::atomics::detail
