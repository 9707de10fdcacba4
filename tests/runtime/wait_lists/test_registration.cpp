// The teardown is registered in the library's at-exit table exactly once per
// process, whichever first lists, growths and failures come first, counted
// through the registration seam. Each test runs in a process of its own.
#include <atomic>
#include <thread>
#include <vector>

#include "support/counting_detach.hpp"
#include "support/watchdog.hpp"
#include "wait_list_fixture.hpp"

using nalvo::test::detach;
using nalvo::test::fake_address;
using nalvo::test::memory;
namespace pool = nalvo::atomics::detail::lock_pool;

namespace {

constexpr int threads = 8;

// Each thread makes the first list of a bucket of its own and of one it
// shares with another thread, then grows its own list; all start together.
void first_lists_from_threads(unsigned long long first_key) {
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) {
                std::this_thread::yield(); // released together, to race the first registration
            }
            auto const u = static_cast<unsigned long long>(t);
            unsigned long long const own = first_key + u;
            unsigned long long const shared = first_key + threads + u / 2;
            void* bucket = pool::short_lock(shared);
            void* s = pool::allocate_wait_state(bucket, fake_address(u));
            pool::free_wait_state(bucket, s);
            pool::unlock(bucket);

            bucket = pool::short_lock(own);
            void* h[3];
            for (std::uintptr_t i = 0; i < 3; ++i) { // the third grows the list
                h[i] = pool::allocate_wait_state(bucket, fake_address(i));
            }
            for (void* state : h) {
                pool::free_wait_state(bucket, state);
            }
            pool::unlock(bucket);
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
}

void expect_registered_once() {
    EXPECT_EQ(detach.count.load(), 1);
    EXPECT_EQ(detach.last.load(), &pool::teardown_lock_pool);
    EXPECT_EQ(pool::teardown_registered.load(), 1);
}

TEST(Registration, RacingFirstListsAndGrowthRegisterOnce) {
    nalvo::test::watchdog guard("racing first lists", nalvo::test::hang_limit);
    ASSERT_EQ(detach.count.load(), 0);
    first_lists_from_threads(30);
    EXPECT_EQ(memory.list_allocations.load(), threads / 2 + 2 * threads); // every first list and growth
    expect_registered_once();
    first_lists_from_threads(60); // later first lists in fresh buckets
    expect_registered_once();
}

TEST(Registration, FailedFirstListRegistersOnce) {
    nalvo::test::watchdog guard("first lists after a failed one", nalvo::test::hang_limit);
    void* bucket = pool::short_lock(30);
    memory.fail_next_list.store(true);
    EXPECT_EQ(pool::allocate_wait_state(bucket, fake_address(0)), nullptr);
    pool::unlock(bucket);
    EXPECT_EQ(memory.list_allocations.load(), 0);
    expect_registered_once(); // the registration comes before the allocation

    first_lists_from_threads(40);
    expect_registered_once();
}

} // namespace
