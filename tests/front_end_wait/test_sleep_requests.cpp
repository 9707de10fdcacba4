// What the timed waits ask of the system's sleeps, seen at the lowest call
// (support/recording_sleep.hpp): the time left in milliseconds, rounded up,
// never the endless 0xFFFFFFFF, asked again after every early return; no
// sleep and no registration once the deadline has passed; a clock read again
// after every return; a last look at the value after the deadline. One object
// per mechanism (int: the system's address wait where the process has it;
// 16 bytes: lock-free on the pool's wait lists; 32 bytes: pool-locked), each
// in a bucket that no other wait of the process has used.
#include <gtest/gtest.h>

#include <atomic>
#if defined(__linux__)
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include <nalvo/atomic.hpp>

#include "lock_pool_internal.hpp"
#include "support/counting_memory.hpp"
#include "support/expect.hpp"
#include "support/recording_sleep.hpp"
#include "support/typed_test.hpp"
#include "support/value_table.hpp"
#include "support/wait_mechanism.hpp"
#include "support/watchdog.hpp"
#include "wait_timing.hpp"

namespace nt = nalvo::test;
namespace pool = nalvo::atomics::detail::lock_pool;
using namespace std::chrono_literals;
using std::chrono::steady_clock;
using nt::sleep_end;
using nt::sleeps;

namespace {

constexpr unsigned long long longest = 0xFFFF'FFFEULL;

// A clock that only the test moves, forward and back.
struct moved_clock {
    using rep = long long;
    using period = std::nano;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<moved_clock>;
    [[maybe_unused]] static constexpr bool is_steady = false;
    static inline std::atomic<rep> reading{1'000'000'000'000'000};
    static time_point now() noexcept { return time_point(duration(reading.load())); }
    static void move(duration by) { reading.fetch_add(by.count()); }
};

// The host's system_clock, moved by the test: this program's clock_gettime
// takes the place of the C library's (libstdc++'s system_clock::now() calls
// it), adds `shift` to CLOCK_REALTIME and asks the kernel for every clock.
// Not in the sanitizer builds, whose runtimes intercept clock_gettime.
#if defined(__linux__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define NALVO_TEST_MOVED_SYSTEM_CLOCK 1
struct moved_system_clock {
    static inline std::atomic<long long> shift_ns{0};
};
} // namespace
extern "C" int clock_gettime(clockid_t clock, struct timespec* reading) noexcept {
    if (syscall(SYS_clock_gettime, clock, reading) != 0) {
        return -1;
    }
    if (clock == CLOCK_REALTIME) {
        long long const ns = reading->tv_nsec + moved_system_clock::shift_ns.load() % 1'000'000'000;
        reading->tv_sec += moved_system_clock::shift_ns.load() / 1'000'000'000 + ns / 1'000'000'000;
        reading->tv_nsec = ns % 1'000'000'000;
    }
    return 0;
}
namespace {
#endif

// Room for one object of each type in a bucket of its own.
alignas(64) unsigned char arena[252 * 64];

template <class T>
struct sleep_requests_test : ::testing::Test {
    using object = nalvo::atomic<T>;

    // Placed where no wait list exists yet: a registration must allocate one.
    sleep_requests_test() : a(*new(fresh_slot()) object(nt::distinct<T>(0))) {
        sleeps.clear();
        current = &a;
    }
    ~sleep_requests_test() override {
        sleeps.clear();
        a.~object();
    }

    static void* fresh_slot() {
        for (unsigned char* slot = arena; slot + 64 <= arena + sizeof arena; slot += 64) {
            void* const bucket = pool::short_lock(nalvo::atomics::detail::bucket_key(slot));
            bool const fresh = static_cast<pool::pool_bucket*>(bucket)->list == nullptr;
            pool::unlock(bucket);
            if (fresh) {
                return slot;
            }
        }
        ADD_FAILURE() << "no bucket without a wait list";
        return arena;
    }

    static T v(int n) { return nt::distinct<T>(n); }
    static std::vector<unsigned long long> asked() {
        std::vector<unsigned long long> all;
        for (int i = 0; i < std::min(sleeps.count.load(), nt::sleep_log::capacity); ++i) {
            all.push_back(sleeps.asked(i));
        }
        return all;
    }

    // Hooks the sleeps with `hook`, bounded: a wait that sleeps far more
    // often than any test expects is ended by a change, so that a fault
    // fails the test at once instead of looping until the watchdog.
    static void set_hook(sleep_end (*hook)(int, unsigned long long)) {
        test_hook = hook;
        sleeps.hook.store(&bounded_hook);
    }
    static sleep_end bounded_hook(int call, unsigned long long ms) {
        if (call >= nt::sleep_log::capacity) {
            current->store(v(2));
            return sleep_end::wake_at_once;
        }
        return test_hook(call, ms);
    }

    static inline sleep_end (*test_hook)(int, unsigned long long) = nullptr;
    static inline object* current = nullptr;
    object& a;
    nt::watchdog guard_{nt::current_test_name() + ": its timed waits on the logging sleep", nt::hang_limit};
};

using types = ::testing::Types<int, nt::pair16, nt::quad32>;
struct type_names {
    template <class T>
    static std::string GetName(int) {
        return std::to_string(sizeof(T)) + "byte_" + (nt::waits_natively<T>() ? "native" : "pool");
    }
};
template <class T>
using SleepRequests = sleep_requests_test<T>;
NALVO_TYPED_TEST_SUITE(SleepRequests, types, type_names);

// Each sleep "lasts" what it asked for: the hook moves the clock that far
// and reports a time-out.
sleep_end slept_in_full(int, unsigned long long ms) {
    moved_clock::move(std::chrono::milliseconds(static_cast<long long>(ms)));
    return sleep_end::time_out_at_once;
}

// The milliseconds asked are the time left, rounded up, at most 0xFFFFFFFE
// and always a timed call; a wait longer than one sleep sleeps again, and
// returns false only once the clock reads at or past the deadline. On the
// host the futex is given that time as seconds and nanoseconds.
NALVO_TYPED_TEST(SleepRequests, AskForTheTimeLeftRoundedUpNeverEndless) {
    struct row {
        moved_clock::duration left;
        std::vector<unsigned long long> asked;
    };
    std::vector<row> const table{
        {1ns, {1}},
        {1ms, {1}},
        {2500us, {3}},
        {10ms + 1ns, {11}},
        {1500ms, {1500}},
        {std::chrono::milliseconds(0x1'0000'0001LL), {longest, 3}},
        {std::chrono::hours(24 * 60), {longest, 5'184'000'000ULL - longest}},
    };
    for (row const& r : table) {
        SCOPED_TRACE(::testing::Message() << "time left " << r.left.count() << " ns");
        sleeps.clear();
        this->a.store(this->v(0));
        this->set_hook(&slept_in_full);
        auto const deadline = moved_clock::now() + r.left;
        NALVO_EXPECT_FALSE(this->a.wait_until(this->v(0), deadline));
        NALVO_EXPECT_TRUE(moved_clock::now() >= deadline) << "false before the deadline";
        EXPECT_EQ(this->asked(), r.asked);
#if !defined(_WIN32)
        for (std::size_t i = 0; i < r.asked.size() && i < static_cast<std::size_t>(sleeps.count.load()); ++i) {
            EXPECT_EQ(sleeps.seconds[i].load(), static_cast<long long>(r.asked[i] / 1000)) << "call " << i;
            EXPECT_EQ(sleeps.nanoseconds[i].load(), static_cast<long long>(r.asked[i] % 1000) * 1'000'000)
                << "call " << i;
        }
#endif
    }
}

// wait_for on the steady clock: 2.5 ms asks for 3 (unless the machine took
// more than half a millisecond to reach the sleep); longer than 2^32 ms
// asks for 0xFFFFFFFE again after an early time-out, never less.
NALVO_TYPED_TEST(SleepRequests, WaitForAsksTheTimeLeftOnTheSteadyClock) {
    static steady_clock::time_point asked_at;
    this->set_hook([](int, unsigned long long) {
        asked_at = steady_clock::now();
        return sleep_end::system;
    });
    auto const start = steady_clock::now();
    NALVO_EXPECT_FALSE(this->a.wait_for(this->v(0), 2500us));
    ASSERT_GE(sleeps.count.load(), 1);
    auto const left_at_least = std::chrono::ceil<std::chrono::milliseconds>(2500us - (asked_at - start));
    EXPECT_LE(sleeps.asked(0), 3u);
    EXPECT_GE(static_cast<long long>(sleeps.asked(0)), left_at_least.count());

    // Beyond a 32-bit count of milliseconds by a second (by 2^32 + 1000 ms,
    // a count cut to 32 bits asks 1000): room for a loaded machine's delays
    // between the wait's sleeps, each of which must still ask the longest.
    for (auto const far :
         {std::chrono::milliseconds(0x1'0000'0000LL + 1000), std::chrono::milliseconds(24LL * 60 * 3'600'000)}) {
        SCOPED_TRACE(::testing::Message() << far.count() << " ms");
        sleeps.clear();
        this->a.store(this->v(0));
        // Two early time-outs, then a change seen at the next look.
        this->set_hook([](int call, unsigned long long) {
            if (call == 2) {
                sleep_requests_test<TypeParam>::current->store(sleep_requests_test<TypeParam>::v(1));
                return sleep_end::wake_at_once;
            }
            return call > 2 ? sleep_end::system : sleep_end::time_out_at_once;
        });
        NALVO_EXPECT_TRUE(this->a.wait_for(this->v(0), far)) << "a wait longer than one sleep ended early";
        EXPECT_EQ(this->asked(), (std::vector<unsigned long long>{longest, longest, longest}));
    }
}

// After a spurious or same-value wake the next sleep asks for the time left,
// not the first duration again.
NALVO_TYPED_TEST(SleepRequests, ASleepAfterAnEarlyWakeAsksAtMostTheTimeLeft) {
    this->set_hook([](int call, unsigned long long) {
        if (call == 0) {
            moved_clock::move(4ms);
        } else if (call == 2) {
            moved_clock::move(1h);
            return sleep_end::time_out_at_once;
        }
        return sleep_end::wake_at_once;
    });
    NALVO_EXPECT_FALSE(this->a.wait_until(this->v(0), moved_clock::now() + 10ms));
    EXPECT_EQ(this->asked(), (std::vector<unsigned long long>{10, 6, 6}));

    // On the steady clock: after 20 ms really slept, at most the 40 left.
    sleeps.clear();
    this->set_hook([](int call, unsigned long long) {
        if (call == 0) {
            std::this_thread::sleep_for(20ms);
            return sleep_end::wake_at_once;
        }
        return sleep_end::system;
    });
    NALVO_EXPECT_FALSE(this->a.wait_for(this->v(0), 60ms));
    ASSERT_GE(sleeps.count.load(), 2);
    EXPECT_LE(sleeps.asked(1), 40u);
}

// A clock that jumps: the wait reads it again after every return, sleeps
// longer when it went back, and returns false as soon as it reads at or
// past the deadline, without another sleep.
NALVO_TYPED_TEST(SleepRequests, AClockThatJumpsIsReadAfterEveryWake) {
    static moved_clock::time_point deadline;
    deadline = moved_clock::now() + 100ms;
    this->set_hook([](int call, unsigned long long) {
        if (call == 0) {
            moved_clock::move(-1h);
        } else if (call == 1) {
            moved_clock::move(1h + 99ms);
        } else if (call == 2) {
            moved_clock::move(1ms);
        }
        return sleep_end::wake_at_once;
    });
    NALVO_EXPECT_FALSE(this->a.wait_until(this->v(0), deadline));
    NALVO_EXPECT_TRUE(moved_clock::now() >= deadline);
    EXPECT_EQ(this->asked(), (std::vector<unsigned long long>{100, 3'600'100, 1}));
}

#if defined(NALVO_TEST_MOVED_SYSTEM_CLOCK)
// The same on system_clock, the clock that the system's time setting moves:
// a deadline on it is read on it after every wake (a deadline converted once
// to steady_clock would sleep its hour again), also when the wait began on
// the wait list of a fresh bucket.
NALVO_TYPED_TEST(SleepRequests, ASystemClockThatJumpsIsReadAfterEveryWake) {
    this->set_hook([](int call, unsigned long long) {
        if (call == 0) {
            moved_system_clock::shift_ns.fetch_add(2LL * 3'600'000'000'000);
            return sleep_end::wake_at_once;
        }
        return sleep_end::time_out_at_once;
    });
    auto const deadline = std::chrono::system_clock::now() + 1h;
    NALVO_EXPECT_FALSE(this->a.wait_until(this->v(0), deadline));
    moved_system_clock::shift_ns.store(0);
    // The first sleep asks for the hour, less what the spin took; after the
    // jump, no sleep.
    std::vector<unsigned long long> const asked = this->asked();
    ASSERT_EQ(asked.size(), 1u) << "after the jump, no sleep";
    EXPECT_LE(asked[0], 3'600'000u);
    EXPECT_GE(asked[0], 3'599'000u);
}
#endif

// A store without a notify, made before the deadline and seen only after
// the sleep timed out: the last look finds it, and the wait returns true.
NALVO_TYPED_TEST(SleepRequests, TheLastLookSeesAStoreWithoutANotify) {
    this->set_hook([](int, unsigned long long) {
        sleep_requests_test<TypeParam>::current->store(sleep_requests_test<TypeParam>::v(1));
        moved_clock::move(1h);
        return sleep_end::time_out_at_once;
    });
    NALVO_EXPECT_TRUE(this->a.wait_until(this->v(0), moved_clock::now() + 5ms));
    EXPECT_EQ(sleeps.count.load(), 1);
}

// wait_for(0s), negative durations and deadlines already passed on any
// clock never sleep and register nothing (a registration would have made
// this bucket's first wait list).
NALVO_TYPED_TEST(SleepRequests, PassedDeadlinesNeitherSleepNorRegister) {
    long const lists_before = nt::memory.list_allocations.load();
    long const states_before = nt::memory.wait_state_allocations.load();
    auto const old = this->v(0);
    NALVO_EXPECT_FALSE(this->a.wait_for(old, 0s));
    NALVO_EXPECT_FALSE(this->a.wait_for(old, -1ms));
    NALVO_EXPECT_FALSE(this->a.wait_until(old, moved_clock::now()));
    NALVO_EXPECT_FALSE(this->a.wait_until(old, moved_clock::now() - 1h));
    NALVO_EXPECT_FALSE(this->a.wait_until(old, steady_clock::now() - 1ms));
    NALVO_EXPECT_FALSE(this->a.wait_until(old, std::chrono::system_clock::now() - 1ms));
    EXPECT_EQ(sleeps.count.load(), 0) << "a wait past its deadline slept";
    EXPECT_EQ(nt::memory.list_allocations.load(), lists_before) << "a wait past its deadline registered";
    EXPECT_EQ(nt::memory.wait_state_allocations.load(), states_before) << "a wait past its deadline registered";
}

// wait_for(0s) of an object read without the bucket's lock looks once:
// it does not take that lock (the sleep path would) while another thread
// holds it.
NALVO_TYPED_TEST(SleepRequests, WaitForZeroTakesNoBucketLock) {
    if (!nalvo::atomics::detail::is_lock_free_type<TypeParam>) {
        GTEST_SKIP() << "a pool-locked object is read under its bucket's lock";
    }
    void* const bucket = pool::short_lock(nalvo::atomics::detail::bucket_key(&this->a));
    std::atomic<bool> returned{false};
    std::thread looker([&] {
        (void)this->a.wait_for(this->v(0), 0s);
        returned.store(true);
    });
    bool const in_time = nt::eventually([&] { return returned.load(); });
    pool::unlock(bucket);
    looker.join();
    NALVO_EXPECT_TRUE(in_time) << "wait_for(0s) waited for the bucket's lock";
}

} // namespace
