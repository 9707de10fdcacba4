// Memory for wait lists (aligned blocks) and wait states.
#include "platform.hpp"

#include <cstdlib>
#include <new>

namespace nalvo::atomics::detail::platform {

// `alignment` must be a power of two and a multiple of sizeof(void*): posix_memalign rejects
// others with an error code, returned here as null.
void* allocate_aligned(std::size_t bytes, std::size_t alignment) noexcept {
    void* block = nullptr;
    return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
}
void free_aligned(void* block) noexcept { std::free(block); }

void* allocate(std::size_t bytes) noexcept { return ::operator new(bytes, std::nothrow); }
// `bytes` must be the size given to allocate(), as sized delete requires.
void free_sized(void* block, std::size_t bytes) noexcept { ::operator delete(block, bytes); }

} // namespace nalvo::atomics::detail::platform
