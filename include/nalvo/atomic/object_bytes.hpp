// Copying, comparing and zeroing an object's bytes, without <cstring>. The
// parameters are untyped so that no call looks into a user's T: an
// unqualified builtin call with a T* argument is looked up by argument, and
// that look-up may instantiate T's associated templates.
#pragma once

#include <cstddef>

namespace nalvo::atomics::detail {

inline void copy_bytes(void* to, void const* from, std::size_t size) noexcept { __builtin_memcpy(to, from, size); }
inline bool same_bytes(void const* a, void const* b, std::size_t size) noexcept {
    return __builtin_memcmp(a, b, size) == 0;
}
inline void zero_bytes(void* at, std::size_t size) noexcept { __builtin_memset(at, 0, size); }

} // namespace nalvo::atomics::detail
