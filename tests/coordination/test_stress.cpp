// Lost-wake and ordering stress of each coordination type: real threads in
// lock step or in contention, so that one lost wake stalls the run into the
// watchdog, and plain data handed over by each type, so that a missing
// happens-before is a data race under ThreadSanitizer (host-tsan).
#include <nalvo/barrier.hpp>
#include <nalvo/latch.hpp>
#include <nalvo/semaphore.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "support/expect.hpp"
#include "support/watchdog.hpp"

namespace nt = nalvo::test;
using namespace std::chrono_literals;

namespace {

constexpr int thread_count = 4;
// A stall this long is a lost wake: every step takes microseconds.
constexpr std::chrono::seconds stall_limit{20};

// Waits on each type, picked by a thread's random stream: untimed, timed
// with a deadline far enough never to pass, or short timed waits repeated
// until they succeed (their time-outs race the wakes).
enum class wait_form { untimed, far, short_repeated };
wait_form pick(std::minstd_rand& random) {
    return static_cast<wait_form>(std::uniform_int_distribution<int>(0, 2)(random));
}

// A random delay before a thread's next step, so that the partner's wake
// lands anywhere in its wait: in the spin (up to three spins' worth of
// pauses), on its way to sleep, or (one step in 16) well after it slept.
void jitter(std::minstd_rand& random) {
    int const draw = std::uniform_int_distribution<int>(0, 15 * 768 + 767)(random);
    if (draw >= 15 * 768) {
        std::this_thread::sleep_for(std::chrono::microseconds(draw % 200));
        return;
    }
    for (int i = draw % 768; i > 0; --i) {
        __builtin_ia32_pause();
    }
}

// A binary semaphore as the lock of a plain counter, and a counting
// semaphore carrying permits from producers to consumers.
TEST(CoordinationStress, Semaphores) {
    constexpr int per_thread = 20000;
    std::atomic<long> progress{0};
    nt::stall_watchdog const guard(nt::current_test_name() + ": semaphore stress", stall_limit, progress);
    nalvo::binary_semaphore lock{1};
    long counter = 0; // plain: the semaphore's release/acquire orders it
    nalvo::counting_semaphore<> permits{0};
    std::atomic<long> taken{0};
    std::vector<std::thread> threads;
    for (int id = 0; id < thread_count; ++id) {
        threads.emplace_back([&, id] {
            std::minstd_rand random(static_cast<unsigned>(100 + id));
            for (int i = 0; i < per_thread; ++i) {
                switch (pick(random)) {
                case wait_form::untimed: lock.acquire(); break;
                case wait_form::far: EXPECT_TRUE(lock.try_acquire_for(1h)); break;
                case wait_form::short_repeated:
                    while (!lock.try_acquire_until(std::chrono::steady_clock::now() + 50us)) {
                    }
                    break;
                }
                ++counter;
                jitter(random);
                lock.release();
                jitter(random);
                if (id % 2 == 0) {
                    permits.release(1 + i % 2); // 1 or 2 permits
                } else {
                    for (int k = 0; k < 1 + i % 2; ++k) {
                        if (i % 3 == 0) {
                            while (!permits.try_acquire_for(100us)) {
                            }
                        } else {
                            permits.acquire();
                        }
                        taken.fetch_add(1);
                    }
                }
                progress.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, long{thread_count} * per_thread);
    EXPECT_EQ(taken.load(), long{thread_count / 2} * (per_thread / 2) * 3);
    EXPECT_FALSE(permits.try_acquire());
}

// A fresh latch a round: every thread writes its slot, counts down and
// waits, then reads every slot; one more thread only waits.
TEST(CoordinationStress, Latches) {
    constexpr int rounds = 10000;
    std::atomic<long> progress{0};
    nt::stall_watchdog const guard(nt::current_test_name() + ": latch stress", stall_limit, progress);
    std::vector<std::optional<nalvo::latch>> latches(rounds);
    for (auto& l : latches) {
        l.emplace(thread_count);
    }
    std::vector<int> slots(static_cast<std::size_t>(rounds) * thread_count, 0); // plain
    std::atomic<int> wrong{0};
    auto check_round = [&](std::size_t r) {
        for (int j = 0; j < thread_count; ++j) {
            if (slots[r * thread_count + static_cast<std::size_t>(j)] != j + 1) {
                wrong.fetch_add(1);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < thread_count; ++id) {
        threads.emplace_back([&, id] {
            std::minstd_rand random(static_cast<unsigned>(200 + id));
            for (std::size_t r = 0; r < rounds; ++r) {
                jitter(random);
                slots[r * thread_count + static_cast<std::size_t>(id)] = id + 1;
                nalvo::latch& l = *latches[r];
                switch (pick(random)) {
                case wait_form::untimed: l.arrive_and_wait(); break;
                case wait_form::far:
                    l.count_down();
                    EXPECT_TRUE(l.try_wait_until(std::chrono::system_clock::now() + 1h));
                    break;
                case wait_form::short_repeated:
                    l.count_down();
                    while (!l.try_wait_for(50us)) {
                    }
                    break;
                }
                check_round(r);
                progress.fetch_add(1);
            }
        });
    }
    std::thread bystander([&] {
        for (std::size_t r = 0; r < rounds; ++r) {
            latches[r]->wait();
            check_round(r);
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }
    bystander.join();
    EXPECT_EQ(wrong.load(), 0) << "a waiter returned before every count_down's write";
}

// Threads write their slot, arrive and wait, then read every slot; the
// completion step sums the phase's slots (a plain read of every thread's
// write). Half-way one thread drops out.
TEST(CoordinationStress, Barrier) {
    constexpr int phases = 10000;
    constexpr int drop_at = phases / 2;
    std::atomic<long> progress{0};
    nt::stall_watchdog const guard(nt::current_test_name() + ": barrier stress", stall_limit, progress);
    std::vector<int> slots(thread_count, 0); // plain
    int participants = thread_count;         // plain: read and written by the completion step only
    int completions = 0;
    int wrong_sums = 0;
    int phase = 0;
    auto completion = [&]() noexcept {
        int sum = 0;
        for (int j = 0; j < participants; ++j) {
            sum += slots[static_cast<std::size_t>(j)];
        }
        if (sum != participants * (phase + 1)) {
            ++wrong_sums;
        }
        ++completions;
        ++phase;
        if (phase == drop_at) {
            participants = thread_count - 1;
        }
    };
    nalvo::barrier b{thread_count, completion};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int id = 0; id < thread_count; ++id) {
        threads.emplace_back([&, id] {
            std::minstd_rand random(static_cast<unsigned>(300 + id));
            bool const drops = id == thread_count - 1;
            for (int p = 0; p < phases; ++p) {
                jitter(random);
                slots[static_cast<std::size_t>(id)] = p + 1;
                if (drops && p == drop_at - 1) {
                    b.arrive_and_drop();
                    return;
                }
                switch (pick(random)) {
                case wait_form::untimed: b.arrive_and_wait(); break;
                case wait_form::far: {
                    auto token = b.arrive();
                    EXPECT_TRUE(b.try_wait_for(token, 1h));
                    break;
                }
                case wait_form::short_repeated: {
                    auto token = b.arrive();
                    while (!b.try_wait_until(token, std::chrono::steady_clock::now() + 50us)) {
                    }
                    b.wait(std::move(token));
                    break;
                }
                }
                if (phase < p + 1) { // the completion's write, ordered before this return
                    wrong.fetch_add(1);
                }
                progress.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(completions, phases);
    EXPECT_EQ(wrong_sums, 0) << "a completion step ran before every arrival's write";
    EXPECT_EQ(wrong.load(), 0) << "a wait returned before its phase's completion step";
}

} // namespace
