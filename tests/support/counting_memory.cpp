#include "support/counting_memory.hpp"

#include "platform.hpp"

#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace nalvo::test {
memory_counters memory;
} // namespace nalvo::test

namespace nalvo::atomics::detail::platform {

using nalvo::test::memory;

void* allocate_aligned(std::size_t bytes, std::size_t alignment) noexcept {
    // The exchange reads and clears the flag in one step, so among racing callers just one fails.
    if (memory.fail_next_list.exchange(false)) {
        return nullptr;
    }
#if defined(_WIN32)
    void* block = _aligned_malloc(bytes, alignment);
#else
    void* block = nullptr;
    if (posix_memalign(&block, alignment, bytes) != 0) {
        block = nullptr;
    }
#endif
    if (block != nullptr) {
        memory.list_allocations.fetch_add(1);
    }
    return block;
}

void free_aligned(void* block) noexcept {
    memory.list_releases.fetch_add(1);
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

void* allocate(std::size_t bytes) noexcept {
    if (memory.fail_next_wait_state.exchange(false)) {
        return nullptr;
    }
    void* block = std::malloc(bytes);
    if (block != nullptr) {
        memory.wait_state_allocations.fetch_add(1);
    }
    return block;
}

void free_sized(void* block, std::size_t) noexcept {
    memory.wait_state_releases.fetch_add(1);
    std::free(block);
}

} // namespace nalvo::atomics::detail::platform
