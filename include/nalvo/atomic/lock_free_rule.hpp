// The one rule that decides how an object of type T is made atomic. Every
// query (is_always_lock_free, is_lock_free, required_alignment) and every
// choice of code path follows from it, and it depends on nothing but sizeof(T):
// not on compile flags, not on the CPU, so that every module of a process
// treats the same object the same way.
#pragma once

#include <cstddef>

namespace nalvo::atomics::detail {

// Lock-free: sizes 1, 2, 4 and 8 (plain locked instructions) and 16
// (cmpxchg16b, which every CPU that runs 64-bit Windows has), stored aligned
// to their size. Every other size is guarded by a bucket of the lock pool.
template <class T>
inline constexpr bool is_lock_free_type =
    sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8 || sizeof(T) == 16;

// The alignment an object needs to be used atomically: its size when lock-free
// (an access must not straddle a cache line), its own alignment otherwise.
template <class T>
inline constexpr std::size_t required_alignment_of = is_lock_free_type<T> ? sizeof(T) : alignof(T);

// Lock-free objects that the system's address-wait functions accept.
template <class T>
inline constexpr bool is_natively_waitable_type = is_lock_free_type<T> && sizeof(T) <= 8;

} // namespace nalvo::atomics::detail
