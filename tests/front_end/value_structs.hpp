// The value types of the front-end suites, plain: no test framework, so
// that a unit can use them without the framework's start-up code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nalvo::test {

// A 16-byte pair: lock-free through cmpxchg16b, though alignof is 8.
struct pair16 {
    std::uint64_t low;
    std::uint64_t high;
    friend bool operator==(pair16 const&, pair16 const&) = default;
};
struct bytes3 {
    std::uint8_t a, b, c;
    friend bool operator==(bytes3 const&, bytes3 const&) = default;
};
struct words12 {
    std::uint32_t a, b, c;
    friend bool operator==(words12 const&, words12 const&) = default;
};
struct quad32 {
    std::uint64_t a, b, c, d;
    friend bool operator==(quad32 const&, quad32 const&) = default;
};
struct block1k {
    std::array<std::uint64_t, 128> words;
    friend bool operator==(block1k const&, block1k const&) = default;
};
// Padding bytes 1-7 and 18-23: a pool-locked type whose == ignores padding.
struct padded24 {
    char tag;
    long long value;
    short low;
    friend bool operator==(padded24 const&, padded24 const&) = default;
};
// Padded types on the two lock-free paths: builtins (8) and cmpxchg16b (16).
struct padded8 {
    char tag;
    int value;
    friend bool operator==(padded8 const&, padded8 const&) = default;
};
struct padded16 {
    char tag;
    long long value;
    friend bool operator==(padded16 const&, padded16 const&) = default;
};

// Byte arrays of the lock-free sizes 2, 4 and 8: alignof is 1, so
// required_alignment (the size) is more than the type's own alignment.
template <std::size_t N>
struct byte_array {
    std::uint8_t b[N];
    friend bool operator==(byte_array const&, byte_array const&) = default;
};
static_assert(alignof(byte_array<2>) == 1 && alignof(byte_array<4>) == 1 && alignof(byte_array<8>) == 1);

static_assert(sizeof(bytes3) == 3 && sizeof(words12) == 12 && sizeof(quad32) == 32 && sizeof(block1k) == 1024);
static_assert(sizeof(pair16) == 16 && sizeof(padded24) == 24 && sizeof(padded8) == 8 && sizeof(padded16) == 16);

} // namespace nalvo::test
