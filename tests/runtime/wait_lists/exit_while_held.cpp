// Ends the process while another thread holds a bucket, after the teardown
// has been registered. Passing means exiting promptly with code 0: the
// teardown at detach must not wait for the lock forever.
#include <nalvo/atomic.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace pool = nalvo::atomics::detail::lock_pool;

int main() {
    int address = 0;
    void* bucket = pool::short_lock(9);
    void* state = pool::allocate_wait_state(bucket, &address); // first list: registers the teardown
    pool::free_wait_state(bucket, state);
    pool::unlock(bucket);

    static std::atomic<bool> holding{false};
    std::thread([] {
        pool::short_lock(9); // never released
        holding.store(true);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }).detach();
    while (!holding.load()) {
        std::this_thread::yield();
    }
    std::puts("exiting with bucket 9 held by another thread");
    std::fflush(stdout);
    return 0;
}
