// Ends the process (main returns) while other threads are still inside the
// lock pool, after a wait list has registered the teardown. One case per
// run, chosen with --case=NAME. Passing means the process ends with code 0;
// the caller's per-run time limit turns an exit that never ends into a
// failure (run_repeatedly.cmake runs each case many times).
#include <nalvo/atomic.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/options.hpp"
#include "support/watchdog.hpp"

namespace pool = nalvo::atomics::detail::lock_pool;

namespace {

constexpr unsigned long long busy_key = 17;
constexpr unsigned long long held_key = 18;
constexpr unsigned long long spun_key = 19;

// Operations done by the busy threads. Main waits for progress so that the
// exit finds them inside the lock code, not still starting up.
std::atomic<unsigned long long> progress{0};
int registered_address;

[[noreturn]] void lock_loop(unsigned long long key) {
    for (;;) {
        pool::unlock(pool::short_lock(key));
        progress.fetch_add(1, std::memory_order_relaxed);
    }
}

[[noreturn]] void register_loop() {
    for (;;) {
        void* bucket = pool::short_lock(busy_key);
        pool::free_wait_state(bucket, pool::allocate_wait_state(bucket, &registered_address));
        pool::unlock(bucket);
        progress.fetch_add(1, std::memory_order_relaxed);
    }
}

[[noreturn]] void hold_forever(unsigned long long key, std::atomic<bool>* holding) {
    pool::long_lock(key); // never released
    holding->store(true);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

void wait_for_progress(unsigned long long operations) {
    while (progress.load(std::memory_order_relaxed) < operations) {
        std::this_thread::yield();
    }
}

// Two threads lock and unlock one bucket in a loop.
void lockers() {
    for (int i = 0; i < 2; ++i) {
        std::thread(lock_loop, busy_key).detach();
    }
    wait_for_progress(1000);
}

// One thread registers and frees a wait state in a loop.
void registrar() {
    std::thread(register_loop).detach();
    wait_for_progress(1000);
}

// A thread asleep in wait, a held bucket with a thread blocked on it, and
// a thread locking a third bucket in a loop.
void sleeper() {
    static std::atomic<bool> asleep{false};
    std::thread([] {
        void* bucket = pool::long_lock(busy_key);
        void* state = pool::allocate_wait_state(bucket, &registered_address);
        asleep.store(true); // under the lock: main sees it only once wait() gave the lock up
        for (;;) {
            pool::wait(bucket, state); // nobody notifies
        }
    }).detach();
    bool seen = false;
    while (!seen) {
        void* bucket = pool::short_lock(busy_key);
        seen = asleep.load();
        pool::unlock(bucket);
    }

    static std::atomic<bool> holding{false};
    std::thread(hold_forever, held_key, &holding).detach();
    while (!holding.load()) {
        std::this_thread::yield();
    }
    std::thread([] { pool::long_lock(held_key); }).detach(); // blocks for good
    std::thread(lock_loop, spun_key).detach();
    wait_for_progress(1000);
}

struct exit_case {
    char const* name;
    void (*start)();
};
constexpr exit_case cases[] = {{"lockers", lockers}, {"registrar", registrar}, {"sleeper", sleeper}};

} // namespace

int main(int argc, char** argv) {
    std::string const name = nalvo::test::option(argc, argv, "case");
    exit_case const* chosen = nullptr;
    for (exit_case const& c : cases) {
        if (name == c.name) {
            chosen = &c;
        }
    }
    if (chosen == nullptr) {
        std::fprintf(stderr, "usage: exit_while_busy --case=lockers|registrar|sleeper\n");
        return 2;
    }
    {
        nalvo::test::watchdog guard("setting up the busy threads", nalvo::test::hang_limit);
        // A wait list on another bucket: registers the teardown at detach.
        void* bucket = pool::short_lock(5);
        pool::free_wait_state(bucket, pool::allocate_wait_state(bucket, &registered_address));
        pool::unlock(bucket);
        chosen->start();
    }
    // Let the threads run on a little while, so that the exit lands at an
    // arbitrary point of their loops.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
