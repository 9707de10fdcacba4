// The address search kernels, the selection rules and the self-selecting
// pointer. Every case runs over every kernel the processor can execute, and
// each result is compared with a plain reference, not with the kernel itself.
#include <gtest/gtest.h>

#include <cpuid.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "address_search.hpp"
#include "support/guarded_page.hpp"
#include "support/options.hpp"
#include "support/watchdog.hpp"

namespace detail = nalvo::atomics::detail;

namespace {

struct kernel {
    char const* name;
    detail::locate_address_fn fn;
    bool vector;
};

bool cpu_has_sse41() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSE4_1) != 0;
}

std::vector<kernel> runnable_kernels() {
    std::vector<kernel> kernels{{"scalar", &detail::locate_address_scalar, false},
                                {"sse2", &detail::locate_address_sse2, true}};
    if (cpu_has_sse41()) {
        kernels.push_back({"sse41", &detail::locate_address_sse41, true});
    }
    return kernels;
}

char const* kernel_name(detail::locate_address_fn fn) {
    if (fn == &detail::locate_address_scalar) return "scalar";
    if (fn == &detail::locate_address_sse2) return "sse2";
    if (fn == &detail::locate_address_sse41) return "sse41";
    if (fn == &detail::select_locate_address) return "selector";
    return "unknown";
}

std::size_t even_bound(std::size_t count) { return (count + 1) & ~std::size_t{1}; }

// What a search that finds nothing in slots [0, count) returns.
std::size_t not_found(kernel const& k, std::size_t count) {
    return (!k.vector || count <= 11) ? count : even_bound(count);
}

std::size_t reference(std::uintptr_t needle, std::uintptr_t const* slots, std::size_t count) {
    return static_cast<std::size_t>(std::find(slots, slots + count, needle) - slots);
}

void const volatile* as_address(std::uintptr_t value) { return reinterpret_cast<void const volatile*>(value); }

// A 16-byte aligned array with room for the even bound, filled with distinct
// addresses that never equal the needle.
class slot_array {
public:
    explicit slot_array(std::size_t count) : storage_(even_bound(count) + 2), count_(count) {
        auto raw = reinterpret_cast<std::uintptr_t>(storage_.data());
        slots_ = storage_.data() + ((raw % 16) != 0 ? 1 : 0);
        for (std::size_t i = 0; i < even_bound(count); ++i) {
            slots_[i] = 0x7f00'0000'1000 + 64 * i;
        }
    }
    std::uintptr_t* data() { return slots_; }
    std::size_t count() const { return count_; }

private:
    std::vector<std::uintptr_t> storage_;
    std::uintptr_t* slots_;
    std::size_t count_;
};

constexpr std::uintptr_t needle = 0x7ffe'1234'5670;

std::vector<std::size_t> counts_to_test() {
    std::vector<std::size_t> counts;
    for (std::size_t c = 0; c <= 80; ++c) {
        counts.push_back(c);
    }
    for (std::size_t c : {95u, 96u, 127u, 257u, 1023u}) {
        counts.push_back(c);
    }
    return counts;
}

} // namespace

TEST(AddressSearch, EveryPositionNoMatchAndDuplicates) {
    for (kernel const& k : runnable_kernels()) {
        for (std::size_t count : counts_to_test()) {
            slot_array array(count);
            std::uintptr_t* slots = array.data();
            ASSERT_EQ(reference(needle, slots, count), count);
            EXPECT_EQ(k.fn(as_address(needle), slots, count), not_found(k, count))
                << k.name << " absent, count " << count;
            for (std::size_t p = 0; p < count; ++p) {
                std::uintptr_t const saved = slots[p];
                slots[p] = needle;
                EXPECT_EQ(k.fn(as_address(needle), slots, count), reference(needle, slots, count))
                    << k.name << " count " << count << " match at " << p;
                // A second copy further on: the lowest index still wins.
                std::size_t const q = count - 1 - (count - 1 - p) / 2;
                std::uintptr_t const saved_q = slots[q];
                slots[q] = needle;
                EXPECT_EQ(k.fn(as_address(needle), slots, count), p)
                    << k.name << " count " << count << " copies at " << p << " and " << q;
                slots[q] = saved_q;
                slots[p] = saved;
            }
        }
    }
}

TEST(AddressSearch, NotFoundResultsExactly) {
    struct case_t {
        std::size_t count;
        std::size_t vector_result;
    };
    case_t const cases[] = {{0, 0},   {1, 1},   {11, 11}, {12, 12}, {13, 14}, {14, 14}, {15, 16},
                            {16, 16}, {17, 18}, {31, 32}, {33, 34}, {40, 40}, {41, 42}};
    for (kernel const& k : runnable_kernels()) {
        for (case_t const& c : cases) {
            slot_array array(c.count);
            EXPECT_EQ(k.fn(as_address(needle), array.data(), c.count), k.vector ? c.vector_result : c.count)
                << k.name << " count " << c.count;
        }
    }
}

TEST(AddressSearch, OddCountReadsSlotCount) {
    // Above the scalar threshold the vector kernels read slot `count` of an
    // odd count and report a match there as `count`: "not registered".
    for (kernel const& k : runnable_kernels()) {
        for (std::size_t count = 1; count < 80; count += 2) {
            slot_array array(count);
            array.data()[count] = needle;
            EXPECT_EQ(k.fn(as_address(needle), array.data(), count), count) << k.name << " count " << count;
        }
    }
}

TEST(AddressSearch, HalfMatchesAreNotMatches) {
    constexpr std::uintptr_t target = 0x1111'2222'3333'4444;
    std::uintptr_t const impostors[] = {
        0xaaaa'bbbb'3333'4444, // low half equal
        0x1111'2222'aaaa'bbbb, // high half equal
        0x3333'4444'1111'2222, // halves swapped
    };
    for (kernel const& k : runnable_kernels()) {
        for (std::size_t count : {12u, 13u, 14u, 16u, 19u, 23u, 29u, 40u}) {
            for (std::uintptr_t impostor : impostors) {
                for (std::size_t p = 0; p < count; ++p) {
                    slot_array array(count);
                    array.data()[p] = impostor;
                    EXPECT_GE(k.fn(as_address(target), array.data(), count), count)
                        << k.name << " count " << count << " impostor " << std::hex << impostor << " at " << std::dec
                        << p;
                }
            }
        }
    }
}

TEST(AddressSearch, ReadsNothingBeyondTheEvenBound) {
    nalvo::test::guarded_page page;
    ASSERT_TRUE(page.ok());
    for (kernel const& k : runnable_kernels()) {
        for (std::size_t count = 0; count <= 64; ++count) {
            // Readable memory ends right after slot even_bound - 1: any read
            // past it faults and ends the test program.
            std::size_t const readable = even_bound(count);
            std::uintptr_t* slots = page.slots_ending_at_guard(readable);
            for (std::size_t i = 0; i < readable; ++i) {
                slots[i] = 0x5000 + 16 * i;
            }
            EXPECT_EQ(k.fn(as_address(needle), slots, count), not_found(k, count)) << k.name << " " << count;
            if (count > 0) {
                slots[count - 1] = needle;
                EXPECT_EQ(k.fn(as_address(needle), slots, count), count - 1) << k.name << " " << count;
            }
        }
    }
}

TEST(AddressSearch, SelectionFromCpuid) {
    constexpr std::uint32_t sse41 = 0x80000;
    constexpr std::uint32_t sse2 = 0x4000000;
    struct case_t {
        std::uint32_t highest_leaf, ecx, edx;
        detail::locate_address_fn expected;
    };
    case_t const cases[] = {
        {0, sse41, sse2, &detail::locate_address_scalar}, // no leaf 1: bits are not looked at
        {0, 0, 0, &detail::locate_address_scalar},
        {1, sse41, 0, &detail::locate_address_sse41}, // the SSE4.1 bit alone decides
        {1, sse41, sse2, &detail::locate_address_sse41},
        {0x16, sse41 | 0x1, sse2 | 0x1, &detail::locate_address_sse41},
        {1, 0, sse2, &detail::locate_address_sse2},
        {7, ~sse41, sse2, &detail::locate_address_sse2},
        {1, 0, 0, &detail::locate_address_scalar},
        {1, ~sse41, ~sse2, &detail::locate_address_scalar},
    };
    for (case_t const& c : cases) {
        EXPECT_EQ(detail::choose_locate_address(c.highest_leaf, c.ecx, c.edx), c.expected)
            << std::hex << c.highest_leaf << " " << c.ecx << " " << c.edx;
    }
}

namespace {

detail::locate_address_fn kernel_for_this_cpu() {
    unsigned highest = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, highest, ebx, ecx, edx);
    unsigned eax = 0;
    ecx = edx = 0;
    if (highest != 0) {
        __cpuid(1, eax, ebx, ecx, edx);
    }
    return detail::choose_locate_address(highest, ecx, edx);
}

std::string expected_kernel; // from --expect-kernel=NAME

} // namespace

TEST(AddressSearch, ConcurrentFirstSearchesSelectOnce) {
    nalvo::test::watchdog guard("concurrent first searches", nalvo::test::hang_limit);
    constexpr int threads = 8;
    for (int repeat = 0; repeat < 20; ++repeat) {
        detail::locate_address.store(&detail::select_locate_address, std::memory_order_relaxed);
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> searchers;
        for (int t = 0; t < threads; ++t) {
            searchers.emplace_back([&, t] {
                std::size_t const count = 20 + static_cast<std::size_t>(t);
                slot_array array(count);
                std::size_t const position = static_cast<std::size_t>(t) % count;
                array.data()[position] = needle;
                ready.fetch_add(1);
                while (ready.load() < threads) {
                    std::this_thread::yield(); // release every searcher at once
                }
                for (int i = 0; i < 50; ++i) {
                    std::size_t const got =
                        detail::locate_address.load(std::memory_order_relaxed)(as_address(needle), array.data(), count);
                    if (got != position) {
                        wrong.fetch_add(1);
                    }
                }
            });
        }
        for (std::thread& s : searchers) {
            s.join();
        }
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(detail::locate_address.load(), kernel_for_this_cpu())
            << "left at " << kernel_name(detail::locate_address.load());
    }
    if (!expected_kernel.empty()) {
        EXPECT_EQ(expected_kernel, kernel_name(detail::locate_address.load()));
    }
    std::printf("selected kernel: %s\n", kernel_name(detail::locate_address.load()));
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    expected_kernel = nalvo::test::option(argc, argv, "expect-kernel");
    return RUN_ALL_TESTS();
}
