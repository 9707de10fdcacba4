// Padding bits take no part in compare-exchange, on every path (builtins,
// cmpxchg16b, pool); and the frozen key that picks a pool bucket.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "front_end/typed_cases.hpp"
#include "support/expect.hpp"
#include "support/typed_test.hpp"

namespace nalvo::test {
namespace {

namespace detail = nalvo::atomics::detail;

#if NALVO_TEST_PADDED_TYPES
// An object holding `value` whose padding bytes were set to `fill` first.
template <class T>
T* with_padding(void* storage, T const& value, unsigned char fill) {
    // The order matters: the fill comes first, then `new T` without parentheses, because
    // value-initialisation could zero the padding, and then the members one by one, because
    // assigning a whole T could copy the padding of `value`. `storage` must be aligned for T and
    // hold sizeof(T) bytes.
    std::memset(storage, fill, sizeof(T));
    T* const object = new (storage) T;
    object->tag = value.tag;
    object->value = value.value;
    // Only some of the padded types have `low`; for the others this branch is discarded at compile
    // time.
    if constexpr (requires { value.low; }) {
        object->low = value.low;
    }
    return object;
}

// Looks at every byte, padding included, so two objects whose members all match can still compare
// as different here.
bool same_bytes(void const* a, void const* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

template <class Case>
class Padding : public ::testing::Test {};
NALVO_TYPED_TEST_SUITE(Padding, padded_cases, case_names);

// The object's padding is garbage (for atomic_ref: never cleared by anyone),
// `expected` has other garbage: equal values exchange, weak or strong.
NALVO_TYPED_TEST(Padding, EqualValuesWithDifferentPaddingExchange) {
    using T = typename TypeParam::value_type;
    using V = values<T>;
    for (bool const weak : {false, true}) {
        alignas(T) unsigned char initial_bytes[sizeof(T)];
        typename TypeParam::holder h(*with_padding(initial_bytes, V::make(5), 0xee));
        // Constructing the holder's object from a value need not carry the padding over, so for a
        // reference the object is filled again in place.
        if constexpr (TypeParam::holder::is_ref) {
            fill_padding(*h.storage(), 0xee);
        }
        alignas(T) unsigned char expected_bytes[sizeof(T)];
        T& expected = *with_padding(expected_bytes, V::make(5), 0x11);
        // With identical bytes a plain bitwise compare would succeed too, and the test would prove
        // nothing.
        ASSERT_FALSE(same_bytes(&expected, h.storage(), sizeof(T))) << "the test needs different bytes";

        bool exchanged = false;
        // The weak form may fail spuriously, so it gets up to 1000 attempts; the strong form must
        // succeed at the first.
        for (int attempt = 0; attempt < (weak ? 1000 : 1) && !exchanged; ++attempt) {
            exchanged = weak ? h.get().compare_exchange_weak(expected, V::make(6))
                             : h.get().compare_exchange_strong(expected, V::make(6), std::memory_order_acq_rel,
                                                               std::memory_order_acquire);
            // Holds after success, which leaves `expected` alone, and after a spurious failure,
            // which writes back the 5 that was found.
            ASSERT_EQ(expected, V::make(5));
        }
        NALVO_EXPECT_TRUE(exchanged) << (weak ? "weak" : "strong");
        NALVO_EXPECT_EQ(h.get().load(), V::make(6));
    }
}

// One value byte differs, padding is identical: no exchange, and `expected`
// receives the value found.
NALVO_TYPED_TEST(Padding, AValueByteDifferenceFails) {
    using T = typename TypeParam::value_type;
    using V = values<T>;
    struct change {
        char const* name;
        void (*apply)(T&);
    };
    // Each change is an XOR of one bit, so it always makes a difference and can be applied again.
    // The shift is 8 * size - 2: bit 30 for a 4-byte value, in the top byte but below the sign
    // bit.
    change const changes[] = {
        {"tag", [](T& v) { v.tag = static_cast<char>(v.tag ^ 0x40); }},
        {"top byte of value", [](T& v) { v.value ^= decltype(v.value){1} << (8 * sizeof(v.value) - 2); }},
    };
    for (change const& c : changes) {
        typename TypeParam::holder h(V::make(5));
        if constexpr (TypeParam::holder::is_ref) {
            fill_padding(*h.storage(), 0xee);
        }
        alignas(T) unsigned char before[sizeof(T)];
        // Snapshot with padding, used to show that a failed exchange leaves every byte of the
        // object as it was.
        std::memcpy(before, h.storage(), sizeof(T));
        alignas(T) unsigned char expected_bytes[sizeof(T)];
        // Copying the raw bytes gives `expected` the same padding as the object, so the bit
        // flipped next is the only difference and the failure can come from nothing else.
        std::memcpy(expected_bytes, h.storage(), sizeof(T));
        T& expected = *std::launder(reinterpret_cast<T*>(expected_bytes));
        c.apply(expected);

        NALVO_EXPECT_FALSE(h.get().compare_exchange_strong(expected, V::make(6))) << c.name;
        NALVO_EXPECT_EQ(expected, V::make(5)) << c.name;
        NALVO_EXPECT_TRUE(same_bytes(before, h.storage(), sizeof(T))) << c.name << ": the object was written";

        // The failed exchange reset `expected` to the stored value, so it has to be changed again
        // before the weak form is tried.
        c.apply(expected);
        // No retry loop is needed: a real mismatch and a spurious failure both return false.
        NALVO_EXPECT_FALSE(h.get().compare_exchange_weak(expected, V::make(6))) << c.name;
        NALVO_EXPECT_EQ(expected, V::make(5)) << c.name;
        NALVO_EXPECT_EQ(h.get().load(), V::make(5)) << c.name;
    }
}

// Lock-free writes store the value with its padding zeroed, so that objects
// written only through atomics compare bitwise at the first attempt.
NALVO_TYPED_TEST(Padding, LockFreeWritesZeroThePadding) {
    using T = typename TypeParam::value_type;
    using V = values<T>;
    // For value types that are not lock-free the body is discarded and the test passes without
    // checking anything.
    if constexpr (V::lock_free) {
        struct write {
            char const* name;
            void (*apply)(typename TypeParam::holder&, T const&);
        };
        write const writes[] = {
            {"store", [](auto& h, T const& v) { h.get().store(v); }},
            {"exchange", [](auto& h, T const& v) { (void)h.get().exchange(v, std::memory_order_acq_rel); }},
            {"compare_exchange_strong",
             [](auto& h, T const& v) {
                 // The loaded value only supplies matching members; the object's own padding is
                 // still 0xee, and the exchange has to succeed despite it.
                 T expected = h.get().load();
                 NALVO_EXPECT_TRUE(h.get().compare_exchange_strong(expected, v));
             }},
        };
        for (write const& w : writes) {
            typename TypeParam::holder h(V::make(1));
            // Filled after construction, so zeros found later must come from the write under test.
            // The new value carries 0xdd, which exposes padding copied from the argument as well
            // as padding left behind.
            fill_padding(*h.storage(), 0xee);
            alignas(T) unsigned char bytes[sizeof(T)];
            w.apply(h, *with_padding(bytes, V::make(2), 0xdd));
            // Reference image: the same value with its padding explicitly zeroed, compared byte
            // for byte.
            T zero_padded = V::make(2);
            fill_padding(zero_padded, 0);
            NALVO_EXPECT_TRUE(same_bytes(h.storage(), &zero_padded, sizeof(T))) << w.name;
        }
    }
}
#endif // NALVO_TEST_PADDED_TYPES

// ---- The bucket key ---------------------------------------------------------

// Every module computes these values: they may never change.
TEST(BucketKey, ValuesArePinned) {
    struct case_t {
        std::uintptr_t address;
        unsigned long long key;
    };
    case_t const cases[] = {
        {0x0, 0},
        {0x3f, 0},
        {0x40, 1},
        {0x1000, 64},
        {0x3ec0, 0},
        {0x3f00, 1},
        {0x7ffd'1234'5670, 154},
        {0x200'0000'0000, 231},
        {0x1400'01a2'b3c8, 94},
        {0x8000'0000'0000'0000, 128},
        {0xffff'ffff'ffff'ffc0, 4},
    };
    for (case_t const& c : cases) {
        NALVO_EXPECT_EQ(detail::bucket_key(c.address), c.key) << std::hex << c.address;
        NALVO_EXPECT_EQ(detail::bucket_key(reinterpret_cast<void const volatile*>(c.address)), c.key)
            << std::hex << c.address;
    }
}

// Locks and unlocks the bucket of 256 addresses in turn and counts the different pointers
// returned. The addresses are only turned into keys, never dereferenced, so `base` may be any
// number.
std::size_t distinct_buckets(std::uintptr_t base, std::uintptr_t stride) {
    std::set<void*> buckets;
    for (std::uintptr_t i = 0; i < 256; ++i) {
        void* const bucket = detail::lock_pool::short_lock(detail::bucket_key(base + i * stride));
        // Released before the next round, because a later address can map to the same bucket and
        // this thread would then wait for itself.
        detail::lock_pool::unlock(bucket);
        buckets.insert(bucket);
    }
    return buckets.size();
}

// 256 objects at each stride land in nearly as many buckets, wherever they are.
TEST(BucketKey, LinesAndPowerOfTwoStridesSpreadOverTheBuckets) {
    alignas(4096) static unsigned char arena[256 * 4096];
    std::uintptr_t const bases[] = {reinterpret_cast<std::uintptr_t>(arena), 0x1'0000, 0x7f3a'1c40'0040, 0x2'4000'1fc0,
                                    0x5'5555'5555'5540};
    for (std::uintptr_t const base : bases) {
        for (std::uintptr_t const stride : {64u, 256u, 4096u}) {
            EXPECT_GE(distinct_buckets(base, stride), 240u)
                << "base " << std::hex << base << std::dec << " stride " << stride;
        }
    }
}

} // namespace
} // namespace nalvo::test
