// What ThreadSanitizer cannot see by itself, told to it in TSan builds only;
// every function here is empty otherwise.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#define NALVO_ATOMIC_REPORT_TO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NALVO_ATOMIC_REPORT_TO_TSAN 1
#endif
#endif
#if defined(NALVO_ATOMIC_REPORT_TO_TSAN)
// GCC declares these itself in the GNU modes, with a signed size; the
// runtime's own header, which Clang users would include, an unsigned one.
namespace nalvo::atomics::detail {
#if defined(__clang__)
using tsan_size = unsigned long;
#else
using tsan_size = long;
#endif
} // namespace nalvo::atomics::detail
extern "C" void __tsan_read_range(void* address, nalvo::atomics::detail::tsan_size size);
extern "C" void __tsan_write_range(void* address, nalvo::atomics::detail::tsan_size size);
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace nalvo::atomics::detail {

// GCC's TSan leaves out some of the aggregate copies that a fixed-size memcpy
// folds into (GCC 12: a 32-byte struct's store), so the pool's locked copies
// report the whole object as read or written.
inline void report_read(void const volatile* object, std::size_t size) noexcept {
#if defined(NALVO_ATOMIC_REPORT_TO_TSAN)
    __tsan_read_range(const_cast<void*>(object), static_cast<tsan_size>(size));
#else
    (void)object, (void)size;
#endif
}
inline void report_write(void const volatile* object, std::size_t size) noexcept {
#if defined(NALVO_ATOMIC_REPORT_TO_TSAN)
    __tsan_write_range(const_cast<void*>(object), static_cast<tsan_size>(size));
#else
    (void)object, (void)size;
#endif
}

// TSan does not see inside inline assembly: an instruction that is a full
// barrier (lock cmpxchg16b) is reported as a release before and an acquire
// after, so that data published through a 16-byte atomic is not a race.
inline void report_release(void const volatile* object) noexcept {
#if defined(NALVO_ATOMIC_REPORT_TO_TSAN)
    __tsan_release(const_cast<void*>(object));
#else
    (void)object;
#endif
}
inline void report_acquire(void const volatile* object) noexcept {
#if defined(NALVO_ATOMIC_REPORT_TO_TSAN)
    __tsan_acquire(const_cast<void*>(object));
#else
    (void)object;
#endif
}

} // namespace nalvo::atomics::detail
