// The key that picks an object's bucket in the lock pool.
#pragma once

#include <cstdint>

namespace nalvo::atomics::detail {

// FROZEN: part of the ABI. Every module of a process (an EXE and each DLL,
// built at different times, by different compilers) must pick the same
// bucket for the same address, or two modules would guard one object with
// different locks. Never change this function; the values are pinned by a test.
//
// The pool uses the key's low 8 bits as they are. Aligned addresses have zero
// low bits and objects laid out at power-of-two strides differ only in a few
// middle bits, so the address is multiplied by 2^64 / golden ratio (odd, so
// every address bit reaches the top) and the top 8 bits of the product are
// the key: consecutive objects and 256-byte strides spread over all buckets.
constexpr unsigned long long bucket_key(std::uintptr_t address) noexcept {
    return static_cast<unsigned long long>((static_cast<std::uint64_t>(address) * 0x9e37'79b9'7f4a'7c15ULL) >> 56);
}

inline unsigned long long bucket_key(void const volatile* object) noexcept {
    return bucket_key(reinterpret_cast<std::uintptr_t>(object));
}

} // namespace nalvo::atomics::detail
