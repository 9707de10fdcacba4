// The key that picks an object's bucket in the lock pool.
#pragma once

#include <cstdint>

namespace nalvo::atomics::detail {

// FROZEN: part of the ABI. Every module of a process (an EXE and each DLL,
// built at different times, by different compilers) must pick the same
// bucket for the same address, or two modules would guard one object with
// different locks. Never change this function; the values are pinned by a test.
//
// The pool uses the key's low 8 bits as they are. The key is the index of the
// object's 64-byte line modulo 251, the largest prime below 256. Objects in
// one line share a bucket (they share the line anyway); 251 objects whole
// lines apart at any stride that is not a multiple of 251 lines (so every
// power-of-two stride from 64 bytes up) land in 251 different buckets.
// Buckets 251-255 are never used (the hash it was chosen over:
// docs/decisions.md).
constexpr unsigned long long bucket_key(std::uintptr_t address) noexcept {
    // uintptr_t is unsigned long here and unsigned long long on Windows, both
    // 64 bits: the conversion needs no cast (which would be useless on one).
    static_assert(sizeof(std::uintptr_t) == sizeof(unsigned long long));
    return (address >> 6) % 251;
}

inline unsigned long long bucket_key(void const volatile* object) noexcept {
    return bucket_key(reinterpret_cast<std::uintptr_t>(object));
}

} // namespace nalvo::atomics::detail
