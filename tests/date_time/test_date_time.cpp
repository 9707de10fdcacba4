#include <nalvo/date_time.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/watchdog.hpp"

TEST(DateTime, PlaceholderIsCallableFromManyThreads) {
    nalvo::test::watchdog guard("date_time_dummy_exported_function calls", nalvo::test::hang_limit);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 10000; ++i) {
                nalvo::gregorian::date_time_dummy_exported_function();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    SUCCEED(); // what it must not do (crash, hang, export more) is checked here and by the binary tests
}
