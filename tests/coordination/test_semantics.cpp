// C++20's semantics of nalvo::counting_semaphore, binary_semaphore, latch and
// barrier: the counts, the try_ forms, who is woken by what, the barrier's
// completion step (once a phase, after every arrival, before every return)
// and arrive_and_drop; and the timed forms on several clocks, false only at
// or past the deadline by the caller's clock. Timing is only ever a bound
// on hangs (the watchdogs), never asserted.
#include <nalvo/barrier.hpp>
#include <nalvo/latch.hpp>
#include <nalvo/semaphore.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "sleeping_waiter.hpp"
#include "support/clocks.hpp"
#include "support/expect.hpp"
#include "support/watchdog.hpp"

namespace nc = nalvo::test::coordination;
namespace nt = nalvo::test;
using namespace std::chrono_literals;

namespace {

// Constant initialisation: each type as a constinit global (start-up order safe).
int global_completions = 0;
struct count_completions {
    void operator()() noexcept { ++global_completions; }
};
constinit nalvo::counting_semaphore<4> global_semaphore{2};
constinit nalvo::binary_semaphore global_binary{1};
constinit nalvo::latch global_latch{1};
constinit nalvo::barrier<count_completions> global_barrier{1};

static_assert(!std::is_copy_constructible_v<nalvo::binary_semaphore> && !std::is_copy_assignable_v<nalvo::latch> &&
              !std::is_copy_constructible_v<nalvo::barrier<>>);
static_assert(nalvo::counting_semaphore<7>::max() == 7 && nalvo::binary_semaphore::max() == 1);
static_assert(nalvo::latch::max() == PTRDIFF_MAX && nalvo::barrier<>::max() == 0xFFFF'FFFF);

TEST(ConstantInitialisation, GlobalsWorkFromTheStart) {
    EXPECT_TRUE(global_semaphore.try_acquire());
    EXPECT_TRUE(global_semaphore.try_acquire());
    EXPECT_FALSE(global_semaphore.try_acquire());
    global_semaphore.release(2);
    EXPECT_TRUE(global_binary.try_acquire());
    EXPECT_FALSE(global_binary.try_acquire());
    global_binary.release();
    EXPECT_FALSE(global_latch.try_wait());
    global_latch.count_down();
    EXPECT_TRUE(global_latch.try_wait());
    global_barrier.arrive_and_wait();
    global_barrier.arrive_and_wait();
    EXPECT_EQ(global_completions, 2);
}

// Threads blocked in `wait` on one object, counted as they return.
class waiters {
public:
    waiters(int n, std::function<void()> wait) {
        for (int i = 0; i < n; ++i) {
            threads_.emplace_back([this, wait] {
                started_.fetch_add(1);
                wait();
                returned_.fetch_add(1);
            });
        }
        while (started_.load() < n) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(nt::settle); // asleep, unless kept off a core all along
    }
    waiters(waiters const&) = delete;
    waiters& operator=(waiters const&) = delete;
    // Joins the waiters; ends the process with a failure if they are not
    // all back within wake_within (a lost wake: nothing would free them).
    ~waiters() {
        if (!exactly_returned(static_cast<int>(threads_.size()))) {
            std::fprintf(stderr, "lost wake: %d of %zu waiters did not return\n",
                         static_cast<int>(threads_.size()) - returned(), threads_.size());
            std::fflush(stdout);
            nt::fail_hung();
        }
        for (std::thread& t : threads_) {
            t.join();
        }
    }

    int returned() const { return returned_.load(); }
    // True once `n` have returned (within wake_within); then, after a pause,
    // still exactly `n`.
    bool exactly_returned(int n) const {
        auto const deadline = std::chrono::steady_clock::now() + nc::wake_within;
        while (returned() < n && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(nt::last_steps);
        return returned() == n;
    }

private:
    std::atomic<int> started_{0};
    std::atomic<int> returned_{0};
    std::vector<std::thread> threads_;
};

TEST(Semaphore, CountsPermits) {
    nalvo::counting_semaphore<5> s{3};
    EXPECT_TRUE(s.try_acquire());
    EXPECT_TRUE(s.try_acquire());
    EXPECT_TRUE(s.try_acquire());
    EXPECT_FALSE(s.try_acquire());
    EXPECT_FALSE(s.try_acquire_for(0ms));
    EXPECT_FALSE(s.try_acquire_for(-5s));
    EXPECT_FALSE(s.try_acquire_until(std::chrono::steady_clock::now() - 1h));
    s.release(5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(s.try_acquire_for(0ms)) << i; // a permit is taken even with no time to wait
    }
    EXPECT_FALSE(s.try_acquire());
    s.release();
    s.acquire();
    s.release(0);
    EXPECT_FALSE(s.try_acquire());
    nalvo::binary_semaphore b{0};
    EXPECT_FALSE(b.try_acquire());
    b.release();
    EXPECT_TRUE(b.try_acquire_until(std::chrono::system_clock::now() - 1h));
}

// release(1) lets exactly one sleeping acquirer go; release(n), n of them.
TEST(Semaphore, ReleaseLetsGoAsManyAsItAdds) {
    nt::watchdog const guard(nt::current_test_name() + ": semaphore waiters", nt::hang_limit);
    nalvo::counting_semaphore<> s{0};
    {
        waiters const w(5, [&] { s.acquire(); });
        s.release();
        EXPECT_TRUE(w.exactly_returned(1));
        s.release(3);
        EXPECT_TRUE(w.exactly_returned(4));
        s.release();
        EXPECT_TRUE(w.exactly_returned(5));
    }
    EXPECT_FALSE(s.try_acquire());
    // The same with timed acquirers, on two clocks.
    {
        waiters const w(4, [&] {
            static std::atomic<int> which{0};
            bool const ok = which.fetch_add(1) % 2 == 0 ? s.try_acquire_for(1h)
                                                        : s.try_acquire_until(std::chrono::system_clock::now() + 1h);
            EXPECT_TRUE(ok);
        });
        s.release(2);
        EXPECT_TRUE(w.exactly_returned(2));
        s.release();
        s.release();
        EXPECT_TRUE(w.exactly_returned(4));
    }
    EXPECT_FALSE(s.try_acquire());
}

// A huge relative time saturates: the wait is long, not over at once.
TEST(Semaphore, HugeRelativeTimeIsALongWait) {
    nt::watchdog const guard(nt::current_test_name() + ": a saturated wait", nt::hang_limit);
    nalvo::binary_semaphore s{0};
    std::atomic<int> result{-1};
    std::thread t([&] { result = s.try_acquire_for(std::chrono::hours::max()) ? 1 : 0; });
    nc::await_sleeping(&s, result);
    s.release();
    nc::expect_woken(result, "release to a try_acquire_for(hours::max())");
    t.join();
    EXPECT_EQ(result.load(), 1);
    nalvo::latch l{1};
    EXPECT_FALSE(l.try_wait_for(std::chrono::duration<double>(-1e300)));
    EXPECT_FALSE(l.try_wait_for(std::chrono::nanoseconds::min()));
}

TEST(Latch, CountsDownToZeroOnce) {
    nalvo::latch l{3};
    EXPECT_FALSE(l.try_wait());
    l.count_down(2);
    EXPECT_FALSE(l.try_wait());
    EXPECT_FALSE(l.try_wait_for(1ms));
    l.count_down(0);
    EXPECT_FALSE(l.try_wait());
    l.count_down();
    EXPECT_TRUE(l.try_wait());
    l.wait();
    EXPECT_TRUE(l.try_wait_for(0ms));
    EXPECT_TRUE(l.try_wait_until(std::chrono::system_clock::now() - 1h));
    nalvo::latch zero{0};
    EXPECT_TRUE(zero.try_wait());
    zero.arrive_and_wait(0);
}

// Waiters stay asleep while the count is above 0; the count_down that
// reaches 0 lets them all go, timed and untimed alike.
TEST(Latch, OnlyZeroLetsTheWaitersGo) {
    nt::watchdog const guard(nt::current_test_name() + ": latch waiters", nt::hang_limit);
    nalvo::latch l{3};
    {
        std::atomic<int> which{0};
        waiters const w(6, [&] {
            switch (which.fetch_add(1) % 3) {
            case 0: l.wait(); break;
            case 1: EXPECT_TRUE(l.try_wait_for(1h)); break;
            default: EXPECT_TRUE(l.try_wait_until(std::chrono::file_clock::now() + 1h)); break;
            }
        });
        l.count_down();
        EXPECT_TRUE(w.exactly_returned(0));
        l.count_down();
        EXPECT_TRUE(w.exactly_returned(0));
        l.count_down();
        EXPECT_TRUE(w.exactly_returned(6));
    }
}

TEST(Latch, ArriveAndWaitMeetsTheOthers) {
    nt::watchdog const guard(nt::current_test_name() + ": latch arrivals", nt::hang_limit);
    for (int round = 0; round < 50; ++round) {
        nalvo::latch l{4};
        int before[4] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back([&, i] {
                before[i] = 1; // published by count_down, seen after the wait
                l.arrive_and_wait();
                for (int j = 0; j < 3; ++j) {
                    EXPECT_EQ(before[j], 1);
                }
            });
        }
        l.arrive_and_wait();
        for (std::thread& t : threads) {
            t.join();
        }
    }
}

// The completion step runs once a phase, on one thread, after every
// arrival of the phase and before any of its waits returns.
TEST(Barrier, CompletionRunsOncePerPhaseBetweenArrivalsAndReturns) {
    nt::watchdog const guard(nt::current_test_name() + ": barrier phases", nt::hang_limit);
    constexpr int threads = 4;
    constexpr int phases = 300;
    std::vector<std::thread> pool;
    std::atomic<int> completions_total{0};
    std::atomic<int> phase_short{0};
    std::atomic<int> phase_arrivals{0};
    std::vector<int> seen_by_waiter(static_cast<std::size_t>(threads) * phases, -1);
    std::atomic<int> in_completion{0};
    auto counting = [&]() noexcept {
        if (in_completion.fetch_add(1) != 0 || phase_arrivals.exchange(0) != threads) {
            phase_short.fetch_add(1);
        }
        completions_total.fetch_add(1);
        in_completion.fetch_sub(1);
    };
    nalvo::barrier checked{threads, counting};
    for (int id = 0; id < threads; ++id) {
        pool.emplace_back([&, id] {
            for (int p = 0; p < phases; ++p) {
                phase_arrivals.fetch_add(1);
                if (id % 2 == 0) {
                    checked.arrive_and_wait();
                } else {
                    auto token = checked.arrive();
                    while (!checked.try_wait_for(token, 100us)) {
                    }
                    checked.wait(std::move(token));
                }
                seen_by_waiter[static_cast<std::size_t>(id * phases + p)] = completions_total.load();
            }
        });
    }
    for (std::thread& t : pool) {
        t.join();
    }
    EXPECT_EQ(completions_total.load(), phases);
    EXPECT_EQ(phase_short.load(), 0) << "a completion step ran before every arrival of its phase, or beside another";
    for (int id = 0; id < threads; ++id) {
        for (int p = 0; p < phases; ++p) {
            int const seen = seen_by_waiter[static_cast<std::size_t>(id * phases + p)];
            // After phase p, p + 1 completions have run; the next can run
            // only after this thread's next arrival.
            EXPECT_EQ(seen, p + 1) << "thread " << id << " phase " << p;
        }
    }
}

// arrive_and_drop counts in the current phase and shrinks every later one;
// arrive(n) counts n arrivals.
TEST(Barrier, ArriveAndDropShrinksLaterPhases) {
    nt::watchdog const guard(nt::current_test_name() + ": barrier drops", nt::hang_limit);
    std::atomic<int> completions{0};
    auto completion = [&]() noexcept { completions.fetch_add(1); };
    nalvo::barrier b{3, completion};
    std::thread dropper([&] {
        b.arrive_and_wait(); // phase 0 with all three
        b.arrive_and_drop(); // phase 1: counts, then out
    });
    std::thread stays([&] {
        for (int p = 0; p < 10; ++p) {
            b.arrive_and_wait();
        }
    });
    for (int p = 0; p < 10; ++p) {
        b.arrive_and_wait();
    }
    stays.join();
    dropper.join();
    EXPECT_EQ(completions.load(), 10);
    // Two left: one arrive(2) completes a phase alone.
    auto token = b.arrive(2);
    EXPECT_TRUE(b.try_wait_for(token, 0ms));
    EXPECT_EQ(completions.load(), 11);
    b.arrive_and_drop();
    b.arrive_and_drop(); // the last two gone: the phase ends with nobody left
    EXPECT_EQ(completions.load(), 12);
}

// A timed wait leaves the token usable until it succeeds.
TEST(Barrier, TimedWaitKeepsTheToken) {
    nt::watchdog const guard(nt::current_test_name() + ": barrier timed wait", nt::hang_limit);
    nalvo::barrier<> b{2};
    auto token = b.arrive();
    EXPECT_FALSE(b.try_wait_for(token, 5ms));
    EXPECT_FALSE(b.try_wait_until(token, std::chrono::system_clock::now() + 5ms));
    EXPECT_FALSE(b.try_wait_for(token, 0ms));
    std::atomic<int> result{-1};
    std::thread t([&] { result = b.try_wait_for(token, 1h) ? 1 : 0; });
    nc::await_sleeping(&b, result);
    (void)b.arrive();
    nc::expect_woken(result, "the phase's last arrival to a timed waiter");
    t.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(b.try_wait_for(token, 0ms));
    b.wait(std::move(token));
}

// ---- Timed forms on several clocks ----------------------------------------

template <class Clock>
class TimedOnClock : public ::testing::Test {};
using clocks = ::testing::Types<std::chrono::steady_clock, std::chrono::system_clock, std::chrono::file_clock,
                                nt::int32_past_half, nt::uint32_past_half, nt::double_clock>;
TYPED_TEST_SUITE(TimedOnClock, clocks);

// Each type's timed wait that nothing ends: false, with the caller's clock
// at or past the deadline.
TYPED_TEST(TimedOnClock, FalseOnlyAtOrPastTheDeadline) {
    using Clock = TypeParam;
    nt::watchdog const guard(nt::current_test_name() + ": timed waits on a clock", nt::hang_limit);
    nalvo::counting_semaphore<> s{0};
    nalvo::latch l{1};
    nalvo::barrier<> b{2};
    auto const token = b.arrive();
    std::function<bool(typename Clock::time_point)> const timed[] = {
        [&](auto abs) { return s.try_acquire_until(abs); },
        [&](auto abs) { return l.try_wait_until(abs); },
        [&](auto abs) { return b.try_wait_until(token, abs); },
    };
    char const* const names[] = {"counting_semaphore", "latch", "barrier"};
    for (int i = 0; i < 3; ++i) {
        for (auto const wait : {20ms, 45ms}) {
            auto const deadline = Clock::now() + std::chrono::duration_cast<typename Clock::duration>(wait);
            EXPECT_FALSE(timed[i](deadline)) << names[i];
            EXPECT_TRUE(Clock::now() >= deadline) << names[i] << ": false before the deadline by the caller's clock";
        }
        EXPECT_FALSE(timed[i](Clock::now() - std::chrono::duration_cast<typename Clock::duration>(1s))) << names[i];
    }
    // The *_for forms on steady_clock, with durations of other periods and representations.
    auto const start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.try_acquire_for(std::chrono::duration<double, std::milli>(20.5)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, (std::chrono::duration<double, std::milli>(20.5)));
    auto const second = std::chrono::steady_clock::now();
    EXPECT_FALSE(l.try_wait_for(20'001us));
    EXPECT_GE(std::chrono::steady_clock::now() - second, 20'001us);
    auto const third = std::chrono::steady_clock::now();
    EXPECT_FALSE(b.try_wait_for(token, std::chrono::duration<std::uint16_t, std::centi>(2)));
    EXPECT_GE(std::chrono::steady_clock::now() - third, 20ms);
}

// A wake before a far deadline on the clock gives true.
TYPED_TEST(TimedOnClock, WakeBeforeTheDeadlineGivesTrue) {
    using Clock = TypeParam;
    nt::watchdog const guard(nt::current_test_name() + ": woken timed waits on a clock", nt::hang_limit);
    auto far = [] { return Clock::now() + std::chrono::duration_cast<typename Clock::duration>(1h); };
    nalvo::binary_semaphore s{0};
    nalvo::latch l{1};
    nalvo::barrier<> b{2};
    auto const token = b.arrive();
    std::atomic<int> results[3] = {-1, -1, -1};
    std::thread t0([&] { results[0] = s.try_acquire_until(far()) ? 1 : 0; });
    std::thread t1([&] { results[1] = l.try_wait_until(far()) ? 1 : 0; });
    std::thread t2([&] { results[2] = b.try_wait_until(token, far()) ? 1 : 0; });
    std::this_thread::sleep_for(20ms); // usually asleep by now; either way the result is true
    s.release();
    l.count_down();
    (void)b.arrive();
    for (auto& result : results) {
        nc::expect_woken(result, "a wake before a far deadline");
    }
    t0.join();
    t1.join();
    t2.join();
    for (auto& result : results) {
        EXPECT_EQ(result.load(), 1);
    }
}

} // namespace
