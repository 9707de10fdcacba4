// The 16-byte wait's spin returns with the acquire of a real load: a
// ping-pong on a lock-free 16-byte atomic whose partner answers within the
// spin, each side reading the plain payload that the other wrote before its
// release store. Under ThreadSanitizer a spin that trusted its plain peek
// (no acquire) is a reported race on the payloads.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include <nalvo/atomic.hpp>

#include "support/expect.hpp"
#include "support/watchdog.hpp"

namespace nt = nalvo::test;

namespace {

struct pair16 {
    std::uint64_t count;
    std::uint64_t check;
};
static_assert(nalvo::atomic<pair16>::is_always_lock_free);

pair16 at(std::uint64_t n) { return {n, ~n}; }

TEST(WaitSpinAcquire, SixteenBytePingPongPublishesThePayloads) {
    nt::watchdog const guard(nt::current_test_name() + ": the 16-byte ping-pong, each side for the other's store",
                             nt::hang_limit);
    constexpr std::uint64_t rounds = 20'000;
    nalvo::atomic<pair16> turn{at(0)};
    std::uint64_t first_payload = 0;
    std::uint64_t second_payload = 0;
    std::uint64_t wrong = 0;
    std::thread second([&] {
        for (std::uint64_t i = 0; i < rounds; ++i) {
            turn.wait(at(2 * i), std::memory_order_acquire);
            wrong += first_payload != i ? 1 : 0;
            second_payload = i;
            turn.store(at(2 * i + 2), std::memory_order_release);
            turn.notify_one();
        }
    });
    for (std::uint64_t i = 0; i < rounds; ++i) {
        first_payload = i;
        turn.store(at(2 * i + 1), std::memory_order_release);
        turn.notify_one();
        turn.wait(at(2 * i + 1), std::memory_order_acquire);
        wrong += second_payload != i ? 1 : 0;
    }
    second.join();
    EXPECT_EQ(wrong, 0u);
}

} // namespace
