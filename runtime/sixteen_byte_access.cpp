// Whether aligned 16-byte vector loads and stores are atomic on this
// processor: Intel and AMD guarantee it where CPUID reports AVX (leaf 1 ECX
// bit 28), for SSE and VEX.128 accesses alike to cacheable memory. Chosen
// on first use, as the address search is.
#include "nalvo/atomic_runtime.hpp"

#include <cpuid.h>

namespace nalvo::atomics::detail {

namespace {
constexpr unsigned char access_cmpxchg16b = 0;
constexpr unsigned char access_vector = 1;
constexpr unsigned char access_unchosen = 2;
constexpr unsigned cpuid_ecx_avx = 0x1000'0000; // leaf 1 ECX bit 28
} // namespace

// Relaxed: racing choosers store the same value, and nothing else is
// published through it.
constinit std::atomic<unsigned char> sixteen_byte_access{access_unchosen};

unsigned char choose_sixteen_byte_access() noexcept {
    unsigned highest = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(0, 0, highest, ebx, ecx, edx);
    unsigned char chosen = access_cmpxchg16b;
    if (highest >= 1) {
        unsigned eax = 0;
        __cpuid_count(1, 0, eax, ebx, ecx, edx);
        if ((ecx & cpuid_ecx_avx) != 0) {
            chosen = access_vector;
        }
    }
    sixteen_byte_access.store(chosen, std::memory_order_relaxed);
    return chosen;
}

} // namespace nalvo::atomics::detail
