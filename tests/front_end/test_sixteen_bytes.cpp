// How 16-byte atomics are read and written: one aligned vector access where
// the processor reports AVX, cmpxchg16b elsewhere, chosen once per process.
// Run natively, and under qemu on a CPU without AVX (Nehalem) and with it
// (SandyBridge), each told which choice its CPU must give.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <nalvo/atomic.hpp>

#include "support/expect.hpp"
#include "support/options.hpp"
#include "support/watchdog.hpp"

namespace {

namespace detail = nalvo::atomics::detail;

struct pair16 {
    std::uint64_t low, high;
};

// Constant-initialised and const: the compiler puts it in a read-only section.
constinit nalvo::atomic<pair16> const frozen{pair16{0x1111, 0x2222}};

std::string expected_access; // --expect-access=vector|cmpxchg16b
bool emulated = false;       // --emulated: qemu's vector accesses are not atomic across threads

bool vector_access() { return detail::choose_sixteen_byte_access() == 1; }

TEST(SixteenByteAccess, ChoiceFollowsTheProcessor) {
    unsigned char const first = detail::choose_sixteen_byte_access();
    NALVO_EXPECT_EQ(static_cast<int>(detail::sixteen_byte_access.load()), static_cast<int>(first));
    NALVO_EXPECT_EQ(static_cast<int>(detail::choose_sixteen_byte_access()), static_cast<int>(first));
    if (!expected_access.empty()) {
        NALVO_EXPECT_EQ(std::string(vector_access() ? "vector" : "cmpxchg16b"), expected_access);
    }
}

// A load that wrote (cmpxchg16b) would fault on the read-only page.
TEST(SixteenByteAccess, ConstObjectIsReadWithoutWriting) {
    if (!vector_access()) {
        GTEST_SKIP() << "no AVX: 16-byte loads are cmpxchg16b, which needs a writable page";
    }
    pair16 const seen = frozen.load();
    NALVO_EXPECT_EQ(seen.low, 0x1111u);
    NALVO_EXPECT_EQ(seen.high, 0x2222u);
    nalvo::atomic_ref<pair16 const> ref(*reinterpret_cast<pair16 const*>(&frozen));
    NALVO_EXPECT_EQ(ref.load(nalvo::memory_order_acquire).high, 0x2222u);
}

// Writers store {i, ~i} with every store form, readers load with every load
// form and never see halves of two different values.
TEST(SixteenByteAccess, LoadsAndStoresAreNeverTorn) {
    nalvo::test::watchdog const guard("16-byte loads and stores", nalvo::test::hang_limit);
    nalvo::atomic<pair16> shared{pair16{0, ~std::uint64_t{0}}};
    int const rounds = emulated ? 2000 : 200000;
    std::atomic<int> torn{0};
    std::vector<std::thread> team;
    for (int w = 0; w < 2; ++w) {
        team.emplace_back([&, w] {
            for (int i = 0; i < rounds; ++i) {
                auto const v = static_cast<std::uint64_t>(i * 2 + w);
                if (i % 3 == 0) {
                    shared.store(pair16{v, ~v}, nalvo::memory_order_release);
                } else if (i % 3 == 1) {
                    shared.store(pair16{v, ~v});
                } else {
                    (void)shared.exchange(pair16{v, ~v});
                }
            }
        });
    }
    int const readers = emulated ? 1 : 2;
    for (int r = 0; r < readers; ++r) {
        team.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                pair16 const seen = shared.load(i % 2 == 0 ? nalvo::memory_order_acquire : nalvo::memory_order_seq_cst);
                if (seen.high != ~seen.low) {
                    torn.fetch_add(1);
                }
            }
        });
    }
    for (auto& t : team) {
        t.join();
    }
    NALVO_EXPECT_EQ(torn.load(), 0);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    expected_access = nalvo::test::option(argc, argv, "expect-access");
    emulated = nalvo::test::option(argc, argv, "emulated") == "yes";
    return RUN_ALL_TESTS();
}
