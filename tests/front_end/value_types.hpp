// The table of value types the front-end suites run over, and for each one a
// numbering of its values: make(n) is the n-th value, id() its inverse, and
// consistent() tells a value make() could have produced from a torn one.
#pragma once

#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include "front_end/value_structs.hpp"
#include "support/typed_test.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Structs with padding need __builtin_clear_padding: without it (Clang 14)
// the front end rejects them at compile time, by design, so the suites leave
// the padded types out. NALVO_IF_PADDED(x) is ", x" or nothing.
#if __has_builtin(__builtin_clear_padding)
#define NALVO_TEST_PADDED_TYPES 1
#define NALVO_IF_PADDED(...) , __VA_ARGS__
#else
#define NALVO_TEST_PADDED_TYPES 0
#define NALVO_IF_PADDED(...)
#endif

namespace nalvo::test {

// Pointee of the pointer type: make(n) is &pointees[n].
inline long long pointees[1 << 17];

template <class T>
struct values;

// The expectations in each trait are written out, not derived from the rule:
// lock_free and alignment are what the type's atomic must report.
template <class Int, std::uint64_t Capacity>
struct integer_values {
    static constexpr std::uint64_t capacity = Capacity;
    static Int make(std::uint64_t n) { return static_cast<Int>(n); }
    static std::uint64_t id(Int v) { return static_cast<std::uint64_t>(v) & (Capacity - 1); }
    static bool consistent(Int) { return true; }
};

template <>
struct values<char> : integer_values<char, 1ULL << 8> {
    static constexpr char const* name = "char";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 1;
};
template <>
struct values<short> : integer_values<short, 1ULL << 16> {
    static constexpr char const* name = "short";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 2;
};
template <>
struct values<int> : integer_values<int, 1ULL << 32> {
    static constexpr char const* name = "int";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 4;
};
template <>
struct values<long long> : integer_values<long long, 1ULL << 32> {
    static constexpr char const* name = "long_long";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 8;
};
template <>
struct values<pair16> {
    static constexpr char const* name = "pair16";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 16;
    static constexpr std::uint64_t capacity = 1ULL << 32;
    static pair16 make(std::uint64_t n) { return {n, ~n}; }
    static std::uint64_t id(pair16 v) { return v.low; }
    static bool consistent(pair16 v) { return v.high == ~v.low; }
};
template <>
struct values<bytes3> {
    static constexpr char const* name = "bytes3";
    static constexpr bool lock_free = false;
    static constexpr std::size_t alignment = 1;
    static constexpr std::uint64_t capacity = 1ULL << 8;
    static bytes3 make(std::uint64_t n) {
        auto const b = static_cast<std::uint8_t>(n);
        return {b, static_cast<std::uint8_t>(~b), b};
    }
    static std::uint64_t id(bytes3 v) { return v.a; }
    static bool consistent(bytes3 v) { return v == make(v.a); }
};
template <>
struct values<words12> {
    static constexpr char const* name = "words12";
    static constexpr bool lock_free = false;
    static constexpr std::size_t alignment = 4;
    static constexpr std::uint64_t capacity = 1ULL << 32;
    static words12 make(std::uint64_t n) {
        auto const w = static_cast<std::uint32_t>(n);
        return {w, w * 3u, ~w};
    }
    static std::uint64_t id(words12 v) { return v.a; }
    static bool consistent(words12 v) { return v == make(v.a); }
};
template <>
struct values<quad32> {
    static constexpr char const* name = "quad32";
    static constexpr bool lock_free = false;
    static constexpr std::size_t alignment = 8;
    static constexpr std::uint64_t capacity = 1ULL << 32;
    static quad32 make(std::uint64_t n) { return {n, n, n, n}; }
    static std::uint64_t id(quad32 v) { return v.a; }
    static bool consistent(quad32 v) { return v == make(v.a); }
};
template <>
struct values<block1k> {
    static constexpr char const* name = "block1k";
    static constexpr bool lock_free = false;
    static constexpr std::size_t alignment = 8;
    static constexpr std::uint64_t capacity = 1ULL << 32;
    static block1k make(std::uint64_t n) {
        block1k v;
        for (std::size_t i = 0; i < v.words.size(); ++i) {
            v.words[i] = n + i;
        }
        return v;
    }
    static std::uint64_t id(block1k const& v) { return v.words[0]; }
    static bool consistent(block1k const& v) { return v == make(v.words[0]); }
};
template <>
struct values<padded24> {
    static constexpr char const* name = "padded24";
    static constexpr bool lock_free = false;
    static constexpr std::size_t alignment = 8;
    static constexpr std::uint64_t capacity = 1ULL << 32;
    static padded24 make(std::uint64_t n) {
        return {static_cast<char>(n & 0x7f), static_cast<long long>(n), static_cast<short>(n & 0x7fff)};
    }
    static std::uint64_t id(padded24 v) { return static_cast<std::uint64_t>(v.value); }
    static bool consistent(padded24 v) { return v == make(id(v)); }
};
template <>
struct values<padded8> {
    static constexpr char const* name = "padded8";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 8;
    static constexpr std::uint64_t capacity = 1ULL << 31;
    static padded8 make(std::uint64_t n) { return {static_cast<char>(n & 0x7f), static_cast<int>(n)}; }
    static std::uint64_t id(padded8 v) { return static_cast<std::uint64_t>(v.value); }
    static bool consistent(padded8 v) { return v == make(id(v)); }
};
template <>
struct values<padded16> {
    static constexpr char const* name = "padded16";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 16;
    static constexpr std::uint64_t capacity = 1ULL << 32;
    static padded16 make(std::uint64_t n) { return {static_cast<char>(n & 0x7f), static_cast<long long>(n)}; }
    static std::uint64_t id(padded16 v) { return static_cast<std::uint64_t>(v.value); }
    static bool consistent(padded16 v) { return v == make(id(v)); }
};
template <>
struct values<float> {
    static constexpr char const* name = "float";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 4;
    static constexpr std::uint64_t capacity = 1ULL << 24;  // every integer below is exact
    static float make(std::uint64_t n) { return static_cast<float>(n); }
    static std::uint64_t id(float v) { return static_cast<std::uint64_t>(v); }
    static bool consistent(float) { return true; }
};
template <>
struct values<double> {
    static constexpr char const* name = "double";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 8;
    static constexpr std::uint64_t capacity = 1ULL << 32;
    static double make(std::uint64_t n) { return static_cast<double>(n); }
    static std::uint64_t id(double v) { return static_cast<std::uint64_t>(v); }
    static bool consistent(double) { return true; }
};
template <>
struct values<long long*> {
    static constexpr char const* name = "pointer";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 8;
    static constexpr std::uint64_t capacity = sizeof(pointees) / sizeof(pointees[0]);
    static long long* make(std::uint64_t n) { return &pointees[n]; }
    static std::uint64_t id(long long* v) { return static_cast<std::uint64_t>(v - pointees); }
    static bool consistent(long long* v) { return v >= pointees && v < pointees + capacity; }
};

// The first half of the bytes carries n, the second half its complement.
template <std::size_t N>
struct values<byte_array<N>> {
    static constexpr char const* name = N == 2 ? "bytes2" : N == 4 ? "bytes4" : "bytes8";
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = N;
    static constexpr std::uint64_t capacity = 1ULL << (4 * N);
    static byte_array<N> make(std::uint64_t n) {
        byte_array<N> v;
        for (std::size_t i = 0; i < N / 2; ++i) {
            v.b[i] = static_cast<std::uint8_t>(n >> (8 * i));
            v.b[N / 2 + i] = static_cast<std::uint8_t>(~v.b[i]);
        }
        return v;
    }
    static std::uint64_t id(byte_array<N> const& v) {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < N / 2; ++i) {
            n |= static_cast<std::uint64_t>(v.b[i]) << (8 * i);
        }
        return n;
    }
    static bool consistent(byte_array<N> const& v) { return v == make(id(v)); }
};

// How a test reaches the object: an atomic<T>, or an atomic_ref<T> to a
// plain T. storage() is the object's bytes either way.
template <class T>
struct via_atomic {
    static constexpr char const* name = "atomic";
    static constexpr bool is_ref = false;
    explicit via_atomic(T initial) : object(initial) {}
    nalvo::atomic<T>& get() { return object; }
    T* storage() { return reinterpret_cast<T*>(&object); }
    nalvo::atomic<T> object;
};
template <class T>
struct via_ref {
    static constexpr char const* name = "atomic_ref";
    static constexpr bool is_ref = true;
    explicit via_ref(T initial) : object(initial), ref(object) {}
    nalvo::atomic_ref<T>& get() { return ref; }
    T* storage() { return &object; }
    alignas(nalvo::atomic_ref<T>::required_alignment) T object;
    nalvo::atomic_ref<T> ref;
};
static_assert(sizeof(nalvo::atomic<quad32>) == sizeof(quad32) && std::is_standard_layout_v<nalvo::atomic<quad32>>,
              "storage() reads an atomic's value at offset 0");

template <class T, template <class> class Access>
struct access_case {
    using value_type = T;
    using holder = Access<T>;
};

// Test names: "<type>_<access>".
struct case_names {
    template <class Case>
    static std::string GetName(int) {
        return typed::joined(values<typename Case::value_type>::name, Case::holder::name);
    }
};
struct type_names {
    template <class T>
    static std::string GetName(int) {
        return values<T>::name;
    }
};

#define NALVO_EACH_ACCESS(T) access_case<T, via_atomic>, access_case<T, via_ref>

using all_types = ::testing::Types<char, short, int, long long, pair16, bytes3, words12, quad32,
                                   block1k NALVO_IF_PADDED(padded24), float, double, long long*>;
using all_cases = ::testing::Types<
    NALVO_EACH_ACCESS(char), NALVO_EACH_ACCESS(short), NALVO_EACH_ACCESS(int), NALVO_EACH_ACCESS(long long),
    NALVO_EACH_ACCESS(pair16), NALVO_EACH_ACCESS(bytes3), NALVO_EACH_ACCESS(words12), NALVO_EACH_ACCESS(quad32),
    NALVO_EACH_ACCESS(block1k) NALVO_IF_PADDED(NALVO_EACH_ACCESS(padded24)), NALVO_EACH_ACCESS(float),
    NALVO_EACH_ACCESS(double), NALVO_EACH_ACCESS(long long*), NALVO_EACH_ACCESS(byte_array<2>),
    NALVO_EACH_ACCESS(byte_array<4>), NALVO_EACH_ACCESS(byte_array<8>)>;
using integer_cases = ::testing::Types<NALVO_EACH_ACCESS(char), NALVO_EACH_ACCESS(short), NALVO_EACH_ACCESS(int),
                                       NALVO_EACH_ACCESS(long long)>;
using floating_cases = ::testing::Types<NALVO_EACH_ACCESS(float), NALVO_EACH_ACCESS(double)>;
using pointer_cases = ::testing::Types<NALVO_EACH_ACCESS(long long*)>;
#if NALVO_TEST_PADDED_TYPES
using padded_cases = ::testing::Types<NALVO_EACH_ACCESS(padded8), NALVO_EACH_ACCESS(padded16),
                                      NALVO_EACH_ACCESS(padded24)>;
#endif
using pool_types = ::testing::Types<bytes3, words12, quad32, block1k NALVO_IF_PADDED(padded24)>;
// Objects of 1, 4 and 8 bytes, whose seq_cst stores the builtins compile.
using store_load_types = ::testing::Types<char, int, long long>;
using floating_types = ::testing::Types<float, double>;

} // namespace nalvo::test
