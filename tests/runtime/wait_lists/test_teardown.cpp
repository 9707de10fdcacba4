// teardown_lock_pool called directly on prepared buckets. It marks every
// bucket for good, so each test runs in a process of its own.
#include <thread>

#include "support/counting_detach.hpp"
#include "support/progress.hpp"
#include "support/watchdog.hpp"
#include "wait_list_fixture.hpp"

using nalvo::test::as_state;
using nalvo::test::fake_address;
using nalvo::test::memory;
namespace pool = nalvo::atomics::detail::lock_pool;

namespace {

TEST(Teardown, FreesAnIdleListAndItsSpares) {
    constexpr unsigned long long key = 20;
    void* bucket = pool::short_lock(key);
    void* h[3];
    for (std::uintptr_t i = 0; i < 3; ++i) {
        h[i] = pool::allocate_wait_state(bucket, fake_address(i));
    }
    for (void* s : h) {
        pool::free_wait_state(bucket, s);
    }
    pool::unlock(bucket);
    long const states = memory.wait_state_releases.load(), lists = memory.list_releases.load();

    pool::teardown_lock_pool();
    EXPECT_EQ(pool::bucket_table[key].list, nullptr);
    EXPECT_EQ(memory.wait_state_releases.load() - states, 3);
    EXPECT_EQ(memory.list_releases.load() - lists, 1);
    for (pool::pool_bucket const& b : pool::bucket_table) {
        EXPECT_TRUE(b.torn_down);
    }

    // Still usable afterwards: a new list, and the removal that empties it
    // frees it again at once.
    bucket = pool::short_lock(key + pool::bucket_count);
    void* late = pool::allocate_wait_state(bucket, fake_address(9));
    ASSERT_NE(late, nullptr);
    ASSERT_NE(pool::bucket_table[key].list, nullptr);
    EXPECT_EQ(pool::bucket_table[key].list->capacity, 2u);
    EXPECT_EQ(pool::teardown_registered.load(), 1);
    EXPECT_EQ(nalvo::test::detach.count.load(), 1); // not registered again after teardown
    pool::free_wait_state(bucket, late);
    EXPECT_EQ(pool::bucket_table[key].list, nullptr);
    pool::unlock(bucket);
    EXPECT_EQ(memory.allocations(), memory.releases());
}

TEST(Teardown, KeepsListWithWaitersAndFreesEachLaterRemoval) {
    constexpr unsigned long long key = 21;
    void* bucket = pool::short_lock(key);
    void* a = pool::allocate_wait_state(bucket, fake_address(0));
    void* b = pool::allocate_wait_state(bucket, fake_address(1));
    void* c = pool::allocate_wait_state(bucket, fake_address(2));
    pool::free_wait_state(bucket, c); // a spare in slot 2
    pool::unlock(bucket);

    pool::teardown_lock_pool();
    pool::wait_list* list = pool::bucket_table[key].list;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size, 2u);
    EXPECT_EQ(list->states()[2], nullptr); // the spare went
    EXPECT_EQ(list->states()[0], a);
    EXPECT_EQ(list->states()[1], b);

    bucket = pool::short_lock(key);
    long const states = memory.wait_state_releases.load();
    pool::free_wait_state(bucket, a); // b moves to slot 0; a is parked, then freed
    EXPECT_EQ(memory.wait_state_releases.load() - states, 1);
    EXPECT_EQ(list->size, 1u);
    EXPECT_EQ(list->states()[0], b);
    EXPECT_EQ(as_state(b)->index, 0u);
    EXPECT_EQ(list->states()[1], nullptr);

    pool::free_wait_state(bucket, b); // the last: wait state and list go
    EXPECT_EQ(pool::bucket_table[key].list, nullptr);
    pool::unlock(bucket);
    EXPECT_EQ(memory.allocations(), memory.releases());
}

TEST(Teardown, LeavesABucketItCannotLock) {
    nalvo::test::watchdog guard("teardown with a held bucket", nalvo::test::hang_limit);
    constexpr unsigned long long key = 22;
    void* bucket = pool::short_lock(key);
    pool::free_wait_state(bucket, pool::allocate_wait_state(bucket, fake_address(0)));
    pool::unlock(bucket);

    nalvo::test::progress stage;
    std::thread holder([&] {
        void* held = pool::short_lock(key);
        stage.publish(1);
        stage.await(2);
        pool::unlock(held);
    });
    stage.await(1);
    pool::teardown_lock_pool(); // must return although bucket 22 stays held
    stage.publish(2);
    holder.join();

    EXPECT_FALSE(pool::bucket_table[key].torn_down);
    EXPECT_NE(pool::bucket_table[key].list, nullptr); // left as it was
    EXPECT_TRUE(pool::bucket_table[key - 1].torn_down);
    EXPECT_TRUE(pool::bucket_table[key + 1].torn_down);
}

TEST(Teardown, NothingIsRegisteredWithoutAWaitList) {
    void* bucket = pool::short_lock(23);
    pool::notify_one(bucket, fake_address(0));
    pool::notify_all(bucket, fake_address(0));
    pool::free_wait_state(bucket, nullptr);
    pool::wait(bucket, nullptr);
    pool::unlock(bucket);
    EXPECT_EQ(pool::teardown_registered.load(), 0);
    EXPECT_EQ(nalvo::test::detach.count.load(), 0);
    EXPECT_EQ(memory.allocations(), 0);
}

} // namespace
