// Wait lists and wait states through the exported functions, checked against
// the internal structures.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/counting_detach.hpp"
#include "support/progress.hpp"
#include "support/watchdog.hpp"
#include "wait_list_fixture.hpp"

using nalvo::test::as_state;
using nalvo::test::fake_address;
using nalvo::test::memory;
namespace pool = nalvo::atomics::detail::lock_pool;

namespace {

class WaitList : public nalvo::test::wait_list_test {};

TEST_F(WaitList, FirstRegistrationMakesListOfTwo) {
    void* bucket = pool::short_lock(fresh_key());
    long const before = memory.allocations();
    void* h = pool::allocate_wait_state(bucket, fake_address(1));
    ASSERT_NE(h, nullptr);
    pool::wait_list& list = list_of(bucket);
    EXPECT_EQ(list.capacity, 2u);
    EXPECT_EQ(list.size, 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.addresses()) % 16, 0u);
    EXPECT_EQ(list.addresses()[0], reinterpret_cast<std::uintptr_t>(fake_address(1)));
    EXPECT_EQ(list.addresses()[1], 0u);
    EXPECT_EQ(list.states()[0], h);
    EXPECT_EQ(list.states()[1], nullptr);
    EXPECT_EQ(as_state(h)->ref_count, 1u);
    EXPECT_EQ(as_state(h)->index, 0u);
    EXPECT_EQ(memory.allocations() - before, 2); // the list and the wait state
    EXPECT_EQ(pool::teardown_registered.load(), 1);
    EXPECT_EQ(nalvo::test::detach.count.load(), 1);

    // The same address again: the same wait state, no allocation.
    void* again = pool::allocate_wait_state(bucket, fake_address(1));
    EXPECT_EQ(again, h);
    EXPECT_EQ(as_state(h)->ref_count, 2u);
    EXPECT_EQ(list.size, 1u);
    EXPECT_EQ(memory.allocations() - before, 2);

    // Freeing one of two registrations keeps the address registered.
    pool::free_wait_state(bucket, again);
    EXPECT_EQ(as_state(h)->ref_count, 1u);
    EXPECT_EQ(list.size, 1u);
    EXPECT_EQ(pool::allocate_wait_state(bucket, fake_address(1)), h);
    pool::free_wait_state(bucket, h);
    pool::free_wait_state(bucket, h);
    pool::unlock(bucket);
}

TEST_F(WaitList, GrowsByDoublingAndKeepsHandles) {
    void* bucket = pool::short_lock(fresh_key());
    std::vector<void*> handles;
    struct step {
        std::size_t registered;
        std::uint64_t capacity;
    };
    // 3rd address -> 4, 5th -> 8, 9th -> 16.
    step const steps[] = {{1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}};
    std::size_t done = 0;
    for (step const& s : steps) {
        while (done < s.registered) {
            handles.push_back(pool::allocate_wait_state(bucket, fake_address(done)));
            ASSERT_NE(handles.back(), nullptr);
            ++done;
        }
        pool::wait_list& list = list_of(bucket);
        ASSERT_EQ(list.capacity, s.capacity) << s.registered << " addresses";
        ASSERT_EQ(list.size, s.registered);
        for (std::size_t i = 0; i < list.capacity; ++i) {
            if (i < s.registered) {
                EXPECT_EQ(list.addresses()[i], reinterpret_cast<std::uintptr_t>(fake_address(i)));
                EXPECT_EQ(list.states()[i], handles[i]);
                EXPECT_EQ(as_state(handles[i])->index, i);
                EXPECT_EQ(as_state(handles[i])->ref_count, 1u);
            } else {
                EXPECT_EQ(list.addresses()[i], 0u) << i;
                EXPECT_EQ(list.states()[i], nullptr) << i;
            }
        }
        // Every earlier handle is still found for its address.
        for (std::size_t i = 0; i < s.registered; ++i) {
            void* again = pool::allocate_wait_state(bucket, fake_address(i));
            EXPECT_EQ(again, handles[i]);
            pool::free_wait_state(bucket, again);
        }
    }
    for (void* h : handles) {
        pool::free_wait_state(bucket, h);
    }
    EXPECT_EQ(list_of(bucket).size, 0u);
    pool::unlock(bucket);
}

TEST_F(WaitList, RemovalMovesLastEntryIntoTheHole) {
    void* bucket = pool::short_lock(fresh_key());
    void* h0 = pool::allocate_wait_state(bucket, fake_address(0));
    void* h1 = pool::allocate_wait_state(bucket, fake_address(1));
    void* h2 = pool::allocate_wait_state(bucket, fake_address(2));
    pool::wait_list& list = list_of(bucket);
    long const before = memory.allocations() + memory.releases();

    pool::free_wait_state(bucket, h0); // slot 0 of 0, 1, 2
    EXPECT_EQ(list.size, 2u);
    EXPECT_EQ(list.addresses()[0], reinterpret_cast<std::uintptr_t>(fake_address(2)));
    EXPECT_EQ(list.addresses()[1], reinterpret_cast<std::uintptr_t>(fake_address(1)));
    EXPECT_EQ(list.addresses()[2], 0u);
    EXPECT_EQ(list.states()[0], h2);
    EXPECT_EQ(list.states()[1], h1);
    EXPECT_EQ(list.states()[2], h0);
    EXPECT_EQ(as_state(h2)->index, 0u);
    EXPECT_EQ(as_state(h0)->index, 2u);
    EXPECT_EQ(as_state(h0)->ref_count, 0u);

    pool::free_wait_state(bucket, h1); // the last active slot: only its address goes
    EXPECT_EQ(list.size, 1u);
    EXPECT_EQ(list.addresses()[1], 0u);
    EXPECT_EQ(list.states()[1], h1);
    EXPECT_EQ(list.states()[2], h0);
    EXPECT_EQ(as_state(h1)->index, 1u);

    pool::free_wait_state(bucket, h2);
    EXPECT_EQ(list.size, 0u);
    EXPECT_EQ(list.states()[0], h2);

    // Spares are reused in slot order, as they are, without allocating.
    void* n0 = pool::allocate_wait_state(bucket, fake_address(7));
    void* n1 = pool::allocate_wait_state(bucket, fake_address(8));
    void* n2 = pool::allocate_wait_state(bucket, fake_address(9));
    EXPECT_EQ(n0, h2);
    EXPECT_EQ(n1, h1);
    EXPECT_EQ(n2, h0);
    EXPECT_EQ(memory.allocations() + memory.releases(), before);
    for (void* h : {n0, n1, n2}) {
        pool::free_wait_state(bucket, h);
    }
    pool::unlock(bucket);
}

TEST_F(WaitList, NullHandlesAndUnknownAddressesChangeNothing) {
    unsigned long long const key = fresh_key();
    void* bucket = pool::short_lock(key);
    long const before = memory.allocations();
    pool::notify_one(bucket, fake_address(1)); // no list
    pool::notify_all(bucket, fake_address(1));
    pool::free_wait_state(bucket, nullptr);
    EXPECT_EQ(pool::bucket_table[key].list, nullptr);

    void* h = pool::allocate_wait_state(bucket, fake_address(1));
    long const with_list = memory.allocations();
    pool::notify_one(bucket, fake_address(2)); // not registered
    pool::notify_all(bucket, fake_address(2));
    EXPECT_EQ(list_of(bucket).size, 1u);
    EXPECT_EQ(memory.allocations(), with_list);
    EXPECT_EQ(with_list - before, 2);
    pool::free_wait_state(bucket, h);
    pool::unlock(bucket);
}

TEST_F(WaitList, WaitWithoutStateReleasesTheBucketAroundAYield) {
    nalvo::test::watchdog guard("wait(bucket, null)", nalvo::test::hang_limit);
    unsigned long long const key = fresh_key();
    void* bucket = pool::short_lock(key);
    std::atomic<bool> other_got_in{false};
    std::thread other([&] {
        pool::unlock(pool::long_lock(key + pool::bucket_count));
        other_got_in.store(true);
    });
    // The other thread can only get in while wait() has let go of the bucket.
    while (!other_got_in.load()) {
        pool::wait(bucket, nullptr);
    }
    other.join();
    // wait() returned holding the bucket.
    EXPECT_FALSE(nalvo::atomics::detail::platform::try_lock(pool::bucket_table[key].lock));
    pool::unlock(bucket);
}

// ---- Allocation failures ------------------------------------------------------

TEST_F(WaitList, FirstListAllocationFails) {
    unsigned long long const key = fresh_key();
    void* bucket = pool::short_lock(key);
    memory.fail_next_list.store(true);
    EXPECT_EQ(pool::allocate_wait_state(bucket, fake_address(1)), nullptr);
    EXPECT_EQ(pool::bucket_table[key].list, nullptr);
    EXPECT_EQ(pool::teardown_registered.load(), 1);
    EXPECT_EQ(nalvo::test::detach.count.load(), 1);
    pool::free_wait_state(bucket, nullptr); // what a caller does with the null

    void* h = pool::allocate_wait_state(bucket, fake_address(1));
    ASSERT_NE(h, nullptr);
    pool::free_wait_state(bucket, h);
    pool::unlock(bucket);
}

TEST_F(WaitList, GrowthAllocationFails) {
    void* bucket = pool::short_lock(fresh_key());
    void* h0 = pool::allocate_wait_state(bucket, fake_address(0));
    void* h1 = pool::allocate_wait_state(bucket, fake_address(1));
    pool::wait_list* const full = &list_of(bucket);
    memory.fail_next_list.store(true);
    EXPECT_EQ(pool::allocate_wait_state(bucket, fake_address(2)), nullptr);
    EXPECT_EQ(&list_of(bucket), full); // the old list stays, unchanged
    EXPECT_EQ(full->size, 2u);
    EXPECT_EQ(full->capacity, 2u);
    EXPECT_EQ(full->states()[0], h0);
    EXPECT_EQ(full->states()[1], h1);

    void* h2 = pool::allocate_wait_state(bucket, fake_address(2));
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(list_of(bucket).capacity, 4u);
    for (void* h : {h0, h1, h2}) {
        pool::free_wait_state(bucket, h);
    }
    pool::unlock(bucket);
}

TEST_F(WaitList, WaitStateAllocationFailsAfterListIsMade) {
    unsigned long long const key = fresh_key();
    void* bucket = pool::short_lock(key);
    memory.fail_next_wait_state.store(true);
    EXPECT_EQ(pool::allocate_wait_state(bucket, fake_address(1)), nullptr);
    ASSERT_NE(pool::bucket_table[key].list, nullptr); // the list this call made stays
    EXPECT_EQ(list_of(bucket).size, 0u);
    EXPECT_EQ(list_of(bucket).states()[0], nullptr); // no spare added

    // And after a growth: the grown list stays, size unchanged.
    void* h0 = pool::allocate_wait_state(bucket, fake_address(0));
    void* h1 = pool::allocate_wait_state(bucket, fake_address(1));
    memory.fail_next_wait_state.store(true);
    EXPECT_EQ(pool::allocate_wait_state(bucket, fake_address(2)), nullptr);
    EXPECT_EQ(list_of(bucket).capacity, 4u);
    EXPECT_EQ(list_of(bucket).size, 2u);
    EXPECT_EQ(list_of(bucket).states()[2], nullptr);

    void* h2 = pool::allocate_wait_state(bucket, fake_address(2));
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(as_state(h2)->index, 2u);
    for (void* h : {h0, h1, h2}) {
        pool::free_wait_state(bucket, h);
    }
    pool::unlock(bucket);
}

// ---- Steady state -------------------------------------------------------------

TEST_F(WaitList, SteadyStateAllocatesNothing) {
    nalvo::test::watchdog guard("steady-state cycles", nalvo::test::hang_limit);
    unsigned long long const key = fresh_key();
    constexpr int peak = 5;
    {
        // Reach the peak once.
        void* bucket = pool::short_lock(key);
        void* held[peak];
        for (int i = 0; i < peak; ++i) {
            held[i] = pool::allocate_wait_state(bucket, fake_address(static_cast<std::uintptr_t>(i)));
        }
        for (void* h : held) {
            pool::free_wait_state(bucket, h);
        }
        pool::unlock(bucket);
    }
    long const before = memory.allocations() + memory.releases();

    // Register / wait / notify / free, with a real sleeper and waker.
    int turn = 0; // guarded by the bucket
    constexpr int rounds = 300;
    std::thread waker([&] {
        for (int r = 1; r <= rounds; ++r) {
            void* bucket = pool::short_lock(key);
            void* ws = pool::allocate_wait_state(bucket, &turn);
            while (turn % 2 == 1) {
                pool::wait(bucket, ws);
            }
            turn += 1;
            pool::notify_all(bucket, &turn);
            pool::free_wait_state(bucket, ws);
            pool::unlock(bucket);
        }
    });
    for (int r = 1; r <= rounds; ++r) {
        void* bucket = pool::short_lock(key);
        void* extra = pool::allocate_wait_state(bucket, fake_address(static_cast<std::uintptr_t>(r % peak)));
        void* ws = pool::allocate_wait_state(bucket, &turn);
        while (turn % 2 == 0) {
            pool::wait(bucket, ws);
        }
        turn += 1;
        pool::notify_one(bucket, &turn);
        pool::free_wait_state(bucket, ws);
        pool::free_wait_state(bucket, extra);
        pool::unlock(bucket);
    }
    waker.join();
    EXPECT_EQ(memory.allocations() + memory.releases(), before);
}

// ---- Wake precision -------------------------------------------------------------

// Three threads asleep on A and one on B, all in one bucket. Each waiter
// needs a permit for its address to leave; permits are handed out freely, so
// whether a thread leaves shows only whether it was woken, and a spurious
// wake of B's waiter, which has no permit, changes nothing. Each check waits
// for the first wake it expects, then counts after a settle pause: a wrong
// count fails at once instead of leaving the test to its watchdog.
TEST_F(WaitList, NotifyWakesOnlyTheAddressesWaiters) {
    nalvo::test::watchdog guard("wake precision", nalvo::test::hang_limit);
    unsigned long long const key = fresh_key();
    int a = 0, b = 0;                 // the addresses; never read
    int permits_a = 0, permits_b = 0; // guarded by the bucket
    nalvo::test::progress woke_a, woke_b;

    auto waiter = [&](int* address, int* permits, nalvo::test::progress* woke) {
        void* bucket = pool::short_lock(key);
        void* ws = pool::allocate_wait_state(bucket, address);
        while (*permits == 0) {
            pool::wait(bucket, ws);
        }
        --*permits;
        pool::free_wait_state(bucket, ws);
        pool::unlock(bucket);
        woke->add();
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back(waiter, &a, &permits_a, &woke_a);
    }
    threads.emplace_back(waiter, &b, &permits_b, &woke_b);

    // A waiter holds the bucket from registration into wait(), so once the
    // registrations are seen under the bucket, all four are inside wait().
    auto refs = [&](int* address) -> std::uint64_t {
        void* probe = pool::allocate_wait_state(pool::bucket_table + key, address);
        std::uint64_t const n = as_state(probe)->ref_count - 1;
        pool::free_wait_state(pool::bucket_table + key, probe);
        return n;
    };
    auto settle = [] {
        // Lets wrongly woken threads show themselves, and late sleepers fall
        // asleep for good; cannot cause a failure by itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    auto notify = [&](int* address, int* permits, int new_permits, void (*how)(void*, void const volatile*) noexcept) {
        void* bucket = pool::short_lock(key);
        *permits += new_permits;
        how(bucket, address);
        pool::unlock(bucket);
    };
    for (;;) {
        void* bucket = pool::short_lock(key);
        bool const all_asleep = refs(&a) == 3 && refs(&b) == 1;
        pool::unlock(bucket);
        if (all_asleep) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    settle();

    notify(&a, &permits_a, 3, &pool::notify_one);
    woke_a.await(1);
    settle();
    EXPECT_EQ(woke_a.load(), 1) << "notify_one woke more than one";

    notify(&a, &permits_a, 0, &pool::notify_all);
    woke_a.await(2);
    settle();
    EXPECT_EQ(woke_a.load(), 3) << "notify_all did not wake both remaining waiters";
    EXPECT_EQ(woke_b.load(), 0) << "B's waiter woke for A";

    // Whatever went wrong above, let every A waiter go, one wake at a time.
    while (woke_a.load() < 3) {
        notify(&a, &permits_a, 0, &pool::notify_one);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    notify(&b, &permits_b, 1, &pool::notify_one);
    woke_b.await(1);
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(woke_b.load(), 1);
}

// ---- Timed waits ------------------------------------------------------------------

// A time-out returns false with the bucket held and the registration as it
// was: the caller still frees it, and nothing was allocated or released.
TEST_F(WaitList, TimedWaitThatRunsOutReturnsFalseHoldingTheBucket) {
    nalvo::test::watchdog guard("wait_for time-out", nalvo::test::hang_limit);
    unsigned long long const key = fresh_key();
    void* bucket = pool::short_lock(key);
    void* h = pool::allocate_wait_state(bucket, fake_address(1));
    ASSERT_NE(h, nullptr);
    long const before = memory.allocations() + memory.releases();
    // A spurious wake returns true early; the time-out comes soon after.
    bool timed_out = false;
    for (int attempt = 0; attempt < 100 && !timed_out; ++attempt) {
        timed_out = !pool::wait_for(bucket, h, 20);
    }
    EXPECT_TRUE(timed_out);
    EXPECT_FALSE(nalvo::atomics::detail::platform::try_lock(pool::bucket_table[key].lock)) << "bucket not held";
    EXPECT_EQ(list_of(bucket).size, 1u);
    EXPECT_EQ(as_state(h)->ref_count, 1u);
    EXPECT_EQ(memory.allocations() + memory.releases(), before);
    pool::free_wait_state(bucket, h);
    EXPECT_EQ(list_of(bucket).size, 0u);
    pool::unlock(bucket);
}

TEST_F(WaitList, TimedWaitWithoutStateReleasesTheBucketAroundAYield) {
    nalvo::test::watchdog guard("wait_for(bucket, null)", nalvo::test::hang_limit);
    unsigned long long const key = fresh_key();
    void* bucket = pool::short_lock(key);
    std::atomic<bool> other_got_in{false};
    std::thread other([&] {
        pool::unlock(pool::long_lock(key + pool::bucket_count));
        other_got_in.store(true);
    });
    while (!other_got_in.load()) {
        EXPECT_TRUE(pool::wait_for(bucket, nullptr, 60'000));
    }
    other.join();
    EXPECT_FALSE(nalvo::atomics::detail::platform::try_lock(pool::bucket_table[key].lock));
    pool::unlock(bucket);
}

// A sleeper with a far time-out (or none: 0xFFFFFFFF) is woken by a notify
// and says so; a lost wake would leave it asleep into the watchdog.
TEST_F(WaitList, TimedWaitIsWokenByANotifyBeforeItsTime) {
    nalvo::test::watchdog guard("wait_for wake", nalvo::test::hang_limit);
    for (unsigned long const limit : {600'000UL, 0xffff'ffffUL}) {
        SCOPED_TRACE(limit);
        unsigned long long const key = fresh_key();
        int address = 0;     // never read
        bool permit = false; // guarded by the bucket
        bool last_result = false;
        std::thread waiter([&] {
            void* bucket = pool::short_lock(key);
            void* h = pool::allocate_wait_state(bucket, &address);
            while (!permit) {
                last_result = pool::wait_for(bucket, h, limit);
            }
            pool::free_wait_state(bucket, h);
            pool::unlock(bucket);
        });
        // Registered under the bucket means inside wait_for (or about to be:
        // a moment covers the last steps).
        for (;;) {
            void* bucket = pool::short_lock(key);
            pool::wait_list const* list = static_cast<pool::pool_bucket*>(bucket)->list;
            bool const registered = list != nullptr && list->size == 1;
            pool::unlock(bucket);
            if (registered) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        void* bucket = pool::short_lock(key);
        permit = true;
        pool::notify_one(bucket, &address);
        pool::unlock(bucket);
        waiter.join();
        EXPECT_TRUE(last_result) << "the notified sleep reported a time-out";
    }
}

} // namespace
