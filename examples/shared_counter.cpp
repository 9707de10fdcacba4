// A program a user of libnalvo_atomic would write: worker threads update a
// 32-byte ledger, too wide for one atomic instruction, under the lock pool
// bucket of its address; the main thread sleeps until every worker has
// reported through wait/notify on a counter in the same bucket.
#include <nalvo/atomic.hpp>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace pool = nalvo::atomics::detail::lock_pool;
namespace detail = nalvo::atomics::detail;

namespace {

struct alignas(32) ledger {
    std::uint64_t deposits;
    std::uint64_t withdrawals;
    std::int64_t balance;
    std::uint64_t operations;
};
static_assert(sizeof(ledger) == 32);

// Callers choose the key; objects 32 bytes apart should land in different buckets.
unsigned long long key_of(void const volatile* object) {
    return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object) >> 5);
}

constexpr int worker_count = 8;
constexpr int operations_per_worker = 50000;

ledger account{};
int finished_workers = 0;  // guarded by the bucket of &account

void work(int id) {
    for (int i = 0; i < operations_per_worker; ++i) {
        void* bucket = pool::short_lock(key_of(&account));
        std::uint64_t const amount = static_cast<std::uint64_t>(id + i % 7 + 1);
        if ((i + id) % 3 == 0) {
            account.withdrawals += amount;
            account.balance -= static_cast<std::int64_t>(amount);
        } else {
            account.deposits += amount;
            account.balance += static_cast<std::int64_t>(amount);
        }
        ++account.operations;
        pool::unlock(bucket);
    }
    void* bucket = pool::short_lock(key_of(&account));
    ++finished_workers;
    pool::notify_all(bucket, &finished_workers);
    pool::unlock(bucket);
}

} // namespace

int main() {
    std::vector<std::thread> workers;
    for (int id = 0; id < worker_count; ++id) {
        workers.emplace_back(work, id);
    }

    // Both the ledger and the counter use the key of &account: one bucket.
    void* bucket = pool::short_lock(key_of(&account));
    void* state = pool::allocate_wait_state(bucket, &finished_workers);
    int wakeups = 0;
    while (finished_workers < worker_count) {
        pool::wait(bucket, state);  // a null state (no memory) makes this a poll
        ++wakeups;
    }
    pool::free_wait_state(bucket, state);
    ledger const seen = account;
    pool::unlock(bucket);
    for (std::thread& t : workers) {
        t.join();
    }

    std::uint64_t const expected_operations = std::uint64_t{worker_count} * operations_per_worker;
    bool const consistent = seen.balance == static_cast<std::int64_t>(seen.deposits - seen.withdrawals) &&
                            seen.operations == expected_operations;
    std::printf("%d threads made %llu updates of a %zu-byte ledger under short_lock/unlock (bucket %p)\n",
                worker_count, static_cast<unsigned long long>(seen.operations), sizeof(ledger), bucket);
    std::printf("deposits %llu, withdrawals %llu, balance %lld\n", static_cast<unsigned long long>(seen.deposits),
                static_cast<unsigned long long>(seen.withdrawals), static_cast<long long>(seen.balance));
    std::printf("main thread slept on the finished-worker count and woke %d time(s)\n", wakeups);

    detail::initialize_wait_functions();
    bool const native = detail::wait_functions_once_flag.load(std::memory_order_acquire) == 0 &&
                        detail::wait_on_address != nullptr;
    std::printf("native address-wait functions: %s\n", native ? "available" : "not available");

    std::printf("result: %s\n", consistent ? "correct" : "WRONG");
    return consistent ? 0 : 1;
}
