// The look-up state machine against a counting look-up: one look-up however
// many threads race into the first call. Each test runs in its own process.
#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "counting_lookup.hpp"
#include "support/watchdog.hpp"

namespace detail = nalvo::atomics::detail;
using nalvo::test::function_lookups;
using nalvo::test::module_lookups;

TEST(Once, ConcurrentFirstCallsLookUpOnce) {
    nalvo::test::watchdog guard("concurrent first calls", nalvo::test::hang_limit);
    constexpr int threads = 16;
    std::atomic<int> ready{0};
    std::atomic<int> early{0};
    struct seen_t {
        detail::wait_on_address_t wait;
        detail::wake_by_address_t single, all;
    };
    std::vector<seen_t> seen(threads);
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) {
                std::this_thread::yield(); // release every caller at once
            }
            detail::initialize_wait_functions();
            if (detail::wait_functions_once_flag.load(std::memory_order_relaxed) != 0) {
                early.fetch_add(1);
            }
            seen[static_cast<std::size_t>(t)] = {detail::wait_on_address, detail::wake_by_address_single,
                                                 detail::wake_by_address_all};
        });
    }
    for (std::thread& c : callers) {
        c.join();
    }
    EXPECT_EQ(module_lookups.load(), 1);
    EXPECT_EQ(function_lookups.load(), 3);
    EXPECT_EQ(early.load(), 0) << "a caller returned before the look-up was done";
    for (seen_t const& s : seen) {
        EXPECT_EQ(reinterpret_cast<void*>(s.wait), reinterpret_cast<void*>(&nalvo::test::fake_wait));
        EXPECT_EQ(s.single, &nalvo::test::fake_wake_single);
        EXPECT_EQ(s.all, &nalvo::test::fake_wake_all);
    }

    detail::initialize_wait_functions(); // later calls look nothing up
    EXPECT_EQ(module_lookups.load(), 1);
    EXPECT_EQ(function_lookups.load(), 3);
}

TEST(Once, AnyOtherFlagValueCountsAsDone) {
    EXPECT_EQ(detail::wait_functions_once_flag.load(), 2); // the static initial value
    detail::wait_functions_once_flag.store(7);
    detail::initialize_wait_functions();
    EXPECT_EQ(module_lookups.load(), 0);
    EXPECT_EQ(detail::wait_functions_once_flag.load(), 7);
    EXPECT_EQ(detail::wait_on_address, nullptr);
    EXPECT_EQ(detail::wake_by_address_single, nullptr);
    EXPECT_EQ(detail::wake_by_address_all, nullptr);
}
