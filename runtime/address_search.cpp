// Linear search for one address in a wait list: a plain loop, an SSE2 kernel
// and an SSE4.1 kernel, reached through `locate_address`. Only
// locate_address_sse41 is compiled for more than the x86-64 base set.
#include "address_search.hpp"

#include <cpuid.h>
#include <emmintrin.h>
#include <smmintrin.h>

namespace nalvo::atomics::detail {

constinit std::atomic<locate_address_fn> locate_address{&select_locate_address};

namespace {

constexpr std::uint32_t cpuid_ecx_sse41 = 0x80000;  // leaf 1 ECX bit 19
constexpr std::uint32_t cpuid_edx_sse2 = 0x4000000; // leaf 1 EDX bit 26
constexpr std::size_t scalar_threshold = 11;        // counts up to this use the plain loop

unsigned lowest_bit(unsigned mask) noexcept { return static_cast<unsigned>(__builtin_ctz(mask)); }

static_assert(address_alignment == sizeof(__m128i));

__m128i load_pair(std::uintptr_t const* slots) noexcept {
    return _mm_load_si128(reinterpret_cast<__m128i const*>(slots));
}

// Four 32-bit lanes from two pair compares: lanes 0 and 2 of each.
__m128i gather_even_lanes(__m128i a, __m128i b) noexcept {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

__m128i gather_odd_lanes(__m128i a, __m128i b) noexcept {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// The kernels differ only in how four slots become four 32-bit lanes (all
// ones where the slot matches) and how one pair becomes a 2-bit mask; the
// block walk is shared. Each kernel is flattened, so the whole walk and its
// compares are inlined into it and the SSE4.1 instructions stay inside
// locate_address_sse41.
template <class Compare>
std::size_t walk_blocks(void const volatile* address, std::uintptr_t const* addresses, std::size_t count) noexcept {
    if (count <= scalar_threshold) {
        return locate_address_scalar(address, addresses, count);
    }
    std::size_t const even_bound = (count + 1) & ~std::size_t{1};
    std::size_t const block_bound = (count + 1) & ~std::size_t{15};
    __m128i const needle = _mm_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(address)));
    std::size_t offset = 0;

    for (; offset < block_bound; offset += 16) {
        std::uintptr_t const* p = addresses + offset;
        __m128i const q0 = Compare::four(needle, p);
        __m128i const q1 = Compare::four(needle, p + 4);
        __m128i const q2 = Compare::four(needle, p + 8);
        __m128i const q3 = Compare::four(needle, p + 12);
        __m128i const bytes = _mm_packs_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
        unsigned const mask = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        if (mask != 0) {
            return offset + lowest_bit(mask);
        }
    }
    if (even_bound - offset >= 8) {
        std::uintptr_t const* p = addresses + offset;
        __m128i const words = _mm_packs_epi32(Compare::four(needle, p), Compare::four(needle, p + 4));
        unsigned const mask = static_cast<unsigned>(_mm_movemask_epi8(words)); // two bits per slot
        if (mask != 0) {
            return offset + lowest_bit(mask) / 2;
        }
        offset += 8;
    }
    if (even_bound - offset >= 4) {
        unsigned const mask =
            static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(Compare::four(needle, addresses + offset))));
        if (mask != 0) {
            return offset + lowest_bit(mask);
        }
        offset += 4;
    }
    if (offset < even_bound) {
        unsigned const mask = Compare::two(needle, addresses + offset);
        if (mask != 0) {
            return offset + lowest_bit(mask);
        }
        offset += 2;
    }
    return offset;
}

struct compare_sse2 {
    // Equal in 32-bit lanes, then AND the low and high halves of each slot:
    // a slot equal in one half only, or with swapped halves, gives zeros.
    static __m128i four(__m128i needle, std::uintptr_t const* p) noexcept {
        __m128i const a = _mm_cmpeq_epi32(load_pair(p), needle);
        __m128i const b = _mm_cmpeq_epi32(load_pair(p + 2), needle);
        return _mm_and_si128(gather_even_lanes(a, b), gather_odd_lanes(a, b));
    }
    static unsigned two(__m128i needle, std::uintptr_t const* p) noexcept {
        __m128i const halves = _mm_cmpeq_epi32(load_pair(p), needle);
        __m128i const swapped = _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1));
        return static_cast<unsigned>(_mm_movemask_pd(_mm_castsi128_pd(_mm_and_si128(halves, swapped))));
    }
};

struct compare_sse41 {
    [[gnu::target("sse4.1")]] static __m128i four(__m128i needle, std::uintptr_t const* p) noexcept {
        return gather_even_lanes(_mm_cmpeq_epi64(load_pair(p), needle), _mm_cmpeq_epi64(load_pair(p + 2), needle));
    }
    [[gnu::target("sse4.1")]] static unsigned two(__m128i needle, std::uintptr_t const* p) noexcept {
        return static_cast<unsigned>(_mm_movemask_pd(_mm_castsi128_pd(_mm_cmpeq_epi64(load_pair(p), needle))));
    }
};

} // namespace

std::size_t locate_address_scalar(void const volatile* address, std::uintptr_t const* addresses,
                                  std::size_t count) noexcept {
    std::uintptr_t const needle = reinterpret_cast<std::uintptr_t>(address);
    std::size_t i = 0;
    // Four slots per bound check, still in order and never past count.
    for (; i + 4 <= count; i += 4) {
        if (addresses[i] == needle) return i;
        if (addresses[i + 1] == needle) return i + 1;
        if (addresses[i + 2] == needle) return i + 2;
        if (addresses[i + 3] == needle) return i + 3;
    }
    for (; i < count; ++i) {
        if (addresses[i] == needle) return i;
    }
    return count;
}

[[gnu::flatten]] std::size_t locate_address_sse2(void const volatile* address, std::uintptr_t const* addresses,
                                                 std::size_t count) noexcept {
    return walk_blocks<compare_sse2>(address, addresses, count);
}

[[gnu::target("sse4.1"), gnu::flatten]] std::size_t locate_address_sse41(void const volatile* address,
                                                                         std::uintptr_t const* addresses,
                                                                         std::size_t count) noexcept {
    return walk_blocks<compare_sse41>(address, addresses, count);
}

locate_address_fn choose_locate_address(std::uint32_t highest_leaf, std::uint32_t leaf1_ecx,
                                        std::uint32_t leaf1_edx) noexcept {
    if (highest_leaf == 0) {
        return &locate_address_scalar;
    }
    if ((leaf1_ecx & cpuid_ecx_sse41) != 0) {
        return &locate_address_sse41;
    }
    if ((leaf1_edx & cpuid_edx_sse2) != 0) {
        return &locate_address_sse2;
    }
    return &locate_address_scalar;
}

std::size_t select_locate_address(void const volatile* address, std::uintptr_t const* addresses,
                                  std::size_t count) noexcept {
    unsigned highest = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(0, 0, highest, ebx, ecx, edx);
    unsigned leaf1_ecx = 0, leaf1_edx = 0;
    if (highest != 0) {
        unsigned eax = 0;
        __cpuid_count(1, 0, eax, ebx, leaf1_ecx, leaf1_edx);
    }
    locate_address_fn const chosen = choose_locate_address(highest, leaf1_ecx, leaf1_edx);
    locate_address.store(chosen, std::memory_order_relaxed);
    return chosen(address, addresses, count);
}

} // namespace nalvo::atomics::detail
