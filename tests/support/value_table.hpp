// The one table of test value types: each type once, with its traits and a
// numbering of its values, and the suites' lists drawn from it. No test
// framework here, so that a unit without its start-up code (a partner
// module, a constant-initialisation check) can use the types too.
//
// values<T> gives, for every type:
//   name                     in test names
//   kind, lock_free, alignment  what the type's atomic must report (written
//                            out, not derived from the rule)
//   padding                  its padding bytes as [begin, end) ranges, from the layout
//   suites                   which lists take it (see `suite` below)
//   capacity, make(n), id(v), consistent(v)
//                            the n-th value, its inverse, and whether a value
//                            make() could have produced it (not a torn one)
// and, where make(n) differs in early bytes, late(n) / late_id(v): values
// that differ only in their last bytes, so that an operation comparing a
// prefix would miss the change (distinct<T>() and number_of() pick them).
//
// Adding a type: its struct and its values<T> here, and its name in `table`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Structs with padding need __builtin_clear_padding: without it (Clang 14)
// the front end rejects them at compile time, by design, so every list
// leaves them out, and code that names a padded type sits under this.
#if __has_builtin(__builtin_clear_padding)
#define NALVO_TEST_PADDED_TYPES 1
#else
#define NALVO_TEST_PADDED_TYPES 0
#endif

namespace nalvo::test {

// ---- The types -------------------------------------------------------------

// A 16-byte pair: lock-free through cmpxchg16b (waits on the pool's wait
// lists), though alignof is 8.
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
// Guarded by a bucket of the pool; waits on the pool's wait lists.
struct quad32 {
    std::uint64_t a, b, c, d;
    friend bool operator==(quad32 const&, quad32 const&) = default;
};
struct block1k {
    std::array<std::uint64_t, 128> words;
    friend bool operator==(block1k const&, block1k const&) = default;
};
// Padded types of each path, == ignoring the padding: builtins (8, natively
// waitable), cmpxchg16b (16) and the pool (24, padding inside and at the end).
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
struct padded24 {
    char tag;
    long long value;
    short low;
    friend bool operator==(padded24 const&, padded24 const&) = default;
};
// Byte arrays of the lock-free sizes 2, 4 and 8: alignof is 1, so
// required_alignment (the size) is more than the type's own alignment.
template <std::size_t N>
struct byte_array {
    std::uint8_t b[N];
    friend bool operator==(byte_array const&, byte_array const&) = default;
};

static_assert(sizeof(bytes3) == 3 && sizeof(words12) == 12 && sizeof(quad32) == 32 && sizeof(block1k) == 1024);
static_assert(sizeof(pair16) == 16 && sizeof(padded24) == 24 && sizeof(padded8) == 8 && sizeof(padded16) == 16);
static_assert(offsetof(padded8, value) == 4 && offsetof(padded16, value) == 8 && offsetof(padded24, value) == 8 &&
              offsetof(padded24, low) == 16);
static_assert(alignof(byte_array<2>) == 1 && alignof(byte_array<4>) == 1 && alignof(byte_array<8>) == 1);

// Pointee of the pointer type: make(n) is &pointees[n].
inline long long pointees[1 << 17];

// ---- Traits ----------------------------------------------------------------

enum class value_kind { integral, floating, pointer, structure };

// The lists a type is in (padded types only where the compiler can clear padding):
//   cases        the operation suites, through atomic<T> and atomic_ref<T>
//   types        the suites per type (construction, contention, pool buckets)
//   waits        wait / notify and the timed waits, through every interface
//   mechanisms   one type per mechanism: the stress tests, the volatile suite
namespace suite {
inline constexpr unsigned cases = 1, types = 2, waits = 4, mechanisms = 8;
}

using byte_range = std::pair<std::size_t, std::size_t>;
inline constexpr byte_range no_padding[1] = {{0, 0}};

template <class T>
struct values;

template <class Int, std::uint64_t Capacity>
struct integer_values {
    static constexpr value_kind kind = value_kind::integral;
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = sizeof(Int);
    static constexpr auto& padding = no_padding;
    static constexpr std::uint64_t capacity = Capacity;
    static Int make(std::uint64_t n) { return static_cast<Int>(n); }
    static std::uint64_t id(Int v) { return static_cast<std::uint64_t>(v) & (Capacity - 1); }
    static bool consistent(Int) { return true; }
};
template <class Float, std::size_t Alignment, std::uint64_t Capacity>
struct floating_values {
    static constexpr value_kind kind = value_kind::floating;
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = Alignment;
    static constexpr auto& padding = no_padding;
    static constexpr unsigned suites = suite::cases | suite::types;
    static constexpr std::uint64_t capacity = Capacity;
    static Float make(std::uint64_t n) { return static_cast<Float>(n); }
    static std::uint64_t id(Float v) { return static_cast<std::uint64_t>(v); }
    static bool consistent(Float) { return true; }
};
template <std::size_t Alignment, bool LockFree>
struct struct_values {
    static constexpr value_kind kind = value_kind::structure;
    static constexpr bool lock_free = LockFree;
    static constexpr std::size_t alignment = Alignment;
    static constexpr auto& padding = no_padding;
    static constexpr std::uint64_t capacity = 1ULL << 32;
};

template <>
struct values<char> : integer_values<char, 1ULL << 8> {
    static constexpr char const* name = "char";
    static constexpr unsigned suites = suite::cases | suite::types;
};
template <>
struct values<short> : integer_values<short, 1ULL << 16> {
    static constexpr char const* name = "short";
    static constexpr unsigned suites = suite::cases | suite::types;
};
template <>
struct values<int> : integer_values<int, 1ULL << 32> {
    static constexpr char const* name = "int";
    static constexpr unsigned suites = suite::cases | suite::types | suite::waits | suite::mechanisms;
};
template <>
struct values<long long> : integer_values<long long, 1ULL << 32> {
    static constexpr char const* name = "long_long";
    static constexpr unsigned suites = suite::cases | suite::types | suite::waits;
    // The high half carries the difference.
    static long long late(std::uint64_t n) { return static_cast<long long>(n << 32 | 0x5a5a); }
    static std::uint64_t late_id(long long v) { return static_cast<std::uint64_t>(v) >> 32; }
};
template <>
struct values<pair16> : struct_values<16, true> {
    static constexpr char const* name = "pair16";
    static constexpr unsigned suites = suite::cases | suite::types | suite::waits | suite::mechanisms;
    static pair16 make(std::uint64_t n) { return {n, ~n}; }
    static std::uint64_t id(pair16 v) { return v.low; }
    static bool consistent(pair16 v) { return v.high == ~v.low; }
    static pair16 late(std::uint64_t n) { return {0x1111'2222'3333'4444ULL, n}; }
    static std::uint64_t late_id(pair16 v) { return v.high; }
};
template <>
struct values<bytes3> : struct_values<1, false> {
    static constexpr char const* name = "bytes3";
    static constexpr unsigned suites = suite::cases | suite::types;
    static constexpr std::uint64_t capacity = 1ULL << 8;
    static bytes3 make(std::uint64_t n) {
        auto const b = static_cast<std::uint8_t>(n);
        return {b, static_cast<std::uint8_t>(~b), b};
    }
    static std::uint64_t id(bytes3 v) { return v.a; }
    static bool consistent(bytes3 v) { return v == make(v.a); }
};
template <>
struct values<words12> : struct_values<4, false> {
    static constexpr char const* name = "words12";
    static constexpr unsigned suites = suite::cases | suite::types;
    static words12 make(std::uint64_t n) {
        auto const w = static_cast<std::uint32_t>(n);
        return {w, w * 3u, ~w};
    }
    static std::uint64_t id(words12 v) { return v.a; }
    static bool consistent(words12 v) { return v == make(v.a); }
};
template <>
struct values<quad32> : struct_values<8, false> {
    static constexpr char const* name = "quad32";
    static constexpr unsigned suites = suite::cases | suite::types | suite::waits | suite::mechanisms;
    static quad32 make(std::uint64_t n) { return {n, n, n, n}; }
    static std::uint64_t id(quad32 v) { return v.a; }
    static bool consistent(quad32 v) { return v == make(v.a); }
    static quad32 late(std::uint64_t n) { return {1, 2, 3, n}; }
    static std::uint64_t late_id(quad32 v) { return v.d; }
};
template <>
struct values<block1k> : struct_values<8, false> {
    static constexpr char const* name = "block1k";
    static constexpr unsigned suites = suite::cases | suite::types;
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
struct values<padded8> : struct_values<8, true> {
    static constexpr char const* name = "padded8";
    static constexpr unsigned suites = 0;
    static constexpr byte_range padding[] = {{1, 4}};
    static constexpr std::uint64_t capacity = 1ULL << 31;
    static padded8 make(std::uint64_t n) { return {static_cast<char>(n & 0x7f), static_cast<int>(n)}; }
    static std::uint64_t id(padded8 v) { return static_cast<std::uint64_t>(v.value); }
    static bool consistent(padded8 v) { return v == make(id(v)); }
};
template <>
struct values<padded16> : struct_values<16, true> {
    static constexpr char const* name = "padded16";
    static constexpr unsigned suites = 0;
    static constexpr byte_range padding[] = {{1, 8}};
    static padded16 make(std::uint64_t n) { return {static_cast<char>(n & 0x7f), static_cast<long long>(n)}; }
    static std::uint64_t id(padded16 v) { return static_cast<std::uint64_t>(v.value); }
    static bool consistent(padded16 v) { return v == make(id(v)); }
};
template <>
struct values<padded24> : struct_values<8, false> {
    static constexpr char const* name = "padded24";
    static constexpr unsigned suites = suite::cases | suite::types;
    static constexpr byte_range padding[] = {{1, 8}, {18, 24}};
    static padded24 make(std::uint64_t n) {
        return {static_cast<char>(n & 0x7f), static_cast<long long>(n), static_cast<short>(n & 0x7fff)};
    }
    static std::uint64_t id(padded24 v) { return static_cast<std::uint64_t>(v.value); }
    static bool consistent(padded24 v) { return v == make(id(v)); }
};
template <>
struct values<float> : floating_values<float, 4, 1ULL << 24> { // every integer below 2^24 is exact
    static constexpr char const* name = "float";
};
template <>
struct values<double> : floating_values<double, 8, 1ULL << 32> {
    static constexpr char const* name = "double";
};
template <>
struct values<long long*> {
    static constexpr char const* name = "pointer";
    static constexpr value_kind kind = value_kind::pointer;
    static constexpr bool lock_free = true;
    static constexpr std::size_t alignment = 8;
    static constexpr auto& padding = no_padding;
    static constexpr unsigned suites = suite::cases | suite::types;
    static constexpr std::uint64_t capacity = sizeof(pointees) / sizeof(pointees[0]);
    static long long* make(std::uint64_t n) { return &pointees[n]; }
    static std::uint64_t id(long long* v) { return static_cast<std::uint64_t>(v - pointees); }
    static bool consistent(long long* v) { return v >= pointees && v < pointees + capacity; }
};
// The first half of the bytes carries n, the second half its complement.
template <std::size_t N>
struct values<byte_array<N>> : struct_values<N, true> {
    static constexpr char const* name = N == 2 ? "bytes2" : N == 4 ? "bytes4" : "bytes8";
    static constexpr unsigned suites = suite::cases;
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

template <class T>
inline constexpr bool is_padded = values<T>::padding[0].second != 0;

// ---- Values ----------------------------------------------------------------

// Distinct values for the wait suites: distinct<T>(n) != distinct<T>(m)
// whenever n != m, late in the object where the type allows.
template <class T>
T distinct(int n) {
    auto const u = static_cast<std::uint64_t>(static_cast<std::uint32_t>(n));
    if constexpr (requires { values<T>::late(u); }) {
        return values<T>::late(u);
    } else {
        return values<T>::make(u);
    }
}
// The n given to distinct, back.
template <class T>
int number_of(T const& v) {
    if constexpr (requires { values<T>::late_id(v); }) {
        return static_cast<int>(static_cast<std::uint32_t>(values<T>::late_id(v)));
    } else {
        return static_cast<int>(static_cast<std::uint32_t>(values<T>::id(v)));
    }
}

// Sets every padding byte of `object`, in memory, to `fill`.
template <class T>
void fill_padding(T& object, unsigned char fill) {
    auto* const bytes = reinterpret_cast<unsigned char*>(&object);
    for (auto const& [begin, end] : values<T>::padding) {
        std::memset(bytes + begin, fill, end - begin);
    }
}

// The same value as `v`, with every padding byte set to `fill` (as far as
// the copies of a returned value keep padding, which they need not).
template <class T>
T with_padding(T v, unsigned char fill) {
    fill_padding(v, fill);
    return v;
}

// ---- Lists -----------------------------------------------------------------

template <class... T>
struct type_list {
    template <class U>
    using prepend = type_list<U, T...>;
};

// Every type, once.
using table = type_list<char, short, int, long long, pair16, bytes3, words12, quad32, block1k, padded8, padded16,
                        padded24, float, double, long long*, byte_array<2>, byte_array<4>, byte_array<8>>;

namespace lists {
template <class T>
inline constexpr bool usable = NALVO_TEST_PADDED_TYPES || !is_padded<T>;

template <class List, template <class> class Keep>
struct filter;
template <template <class> class Keep>
struct filter<type_list<>, Keep> {
    using type = type_list<>;
};
template <class First, class... Rest, template <class> class Keep>
struct filter<type_list<First, Rest...>, Keep> {
    using rest = typename filter<type_list<Rest...>, Keep>::type;
    using type = std::conditional_t<Keep<First>::value && usable<First>, typename rest::template prepend<First>, rest>;
};

template <template <class...> class To, class... Lists>
struct join {
    using type = To<>;
};
template <template <class...> class To, class... T>
struct join<To, type_list<T...>> {
    using type = To<T...>;
};
template <template <class...> class To, class... A, class... B, class... Rest>
struct join<To, type_list<A...>, type_list<B...>, Rest...> : join<To, type_list<A..., B...>, Rest...> {};

template <template <class> class Wrap, class List>
struct wrap_each;
template <template <class> class Wrap, class... T>
struct wrap_each<Wrap, type_list<T...>> {
    using type = type_list<Wrap<T>...>;
};
} // namespace lists

// The table's types that Keep<T>::value admits, as To<T...> (for
// instance ::testing::Types).
template <template <class> class Keep, template <class...> class To = type_list>
using select = typename lists::join<To, typename lists::filter<table, Keep>::type>::type;

// The lists joined, as To<...>.
template <template <class...> class To, class... Lists>
using joined = typename lists::join<To, Lists...>::type;

// Wrap<T> for each T of the list, as a type_list.
template <template <class> class Wrap, class List>
using each = typename lists::wrap_each<Wrap, List>::type;

template <unsigned Suite>
struct in_suite {
    template <class T>
    struct keep : std::bool_constant<(values<T>::suites & Suite) != 0> {};
};
template <class T>
struct padded_type : std::bool_constant<is_padded<T>> {};

} // namespace nalvo::test
