// Memory for wait lists (aligned blocks) and wait states.
#include "platform.hpp"

#include <malloc.h>

#include <cstdlib>

namespace nalvo::atomics::detail::platform {

void* allocate_aligned(std::size_t bytes, std::size_t alignment) noexcept { return _aligned_malloc(bytes, alignment); }
void free_aligned(void* block) noexcept { _aligned_free(block); }

// The DLL links libstdc++ statically, and its nothrow operator new is a
// try/catch around the throwing one: it would pull the exception runtime and
// its load-time initialisers into the DLL. The C runtime's malloc gives the
// same contract (a block or null, never a throw) without them.
void* allocate(std::size_t bytes) noexcept { return std::malloc(bytes); }
void free_sized(void* block, std::size_t) noexcept { std::free(block); }

} // namespace nalvo::atomics::detail::platform
