// Address search over a wait list's `addresses` array (internal).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace nalvo::atomics::detail {

// The alignment of `addresses` that the kernels' loads need: one pair of slots.
inline constexpr std::size_t address_alignment = 2 * sizeof(std::uintptr_t);

// Returns the index of the first of addresses[0, count) equal to `address`,
// or a value in [count, even bound] when none is. Requires: `addresses` is
// aligned to address_alignment, slots below the even bound (count rounded up
// to even) are readable, and nobody writes the array during the search.
using locate_address_fn = std::size_t (*)(void const volatile* address, std::uintptr_t const* addresses,
                                          std::size_t count) noexcept;

std::size_t select_locate_address(void const volatile* address, std::uintptr_t const* addresses,
                                  std::size_t count) noexcept;
std::size_t locate_address_scalar(void const volatile* address, std::uintptr_t const* addresses,
                                  std::size_t count) noexcept;
std::size_t locate_address_sse2(void const volatile* address, std::uintptr_t const* addresses,
                                std::size_t count) noexcept;
std::size_t locate_address_sse41(void const volatile* address, std::uintptr_t const* addresses,
                                 std::size_t count) noexcept;

// The kernel for a processor, from CPUID: the highest standard leaf (leaf 0
// EAX) and leaf 1's ECX and EDX. Pure, so that it can be tested from a table.
locate_address_fn choose_locate_address(std::uint32_t highest_leaf, std::uint32_t leaf1_ecx,
                                        std::uint32_t leaf1_edx) noexcept;

// Starts at select_locate_address, which stores the chosen kernel here on the
// first search. Relaxed: the pointer publishes no data, and threads racing
// into the first search all store the same kernel, so any interleaving ends
// with the same value.
extern constinit std::atomic<locate_address_fn> locate_address;

} // namespace nalvo::atomics::detail
