// The volatile members through real threads: the orders they are given
// reach the operation. Store buffering (seq_cst stores and loads: never both
// loads old) shows a store made weaker on x86; message passing (a plain
// payload published by a release store or exchange, read after an acquire
// load) shows any of the three made relaxed to ThreadSanitizer, and so does
// message passing through every wait form, volatile or not, and through a
// failed one-order compare-exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include <nalvo/atomic.hpp>

#include "support/expect.hpp"
#include "support/watchdog.hpp"

namespace nt = nalvo::test;

namespace {

// Spins until `ready()`, yielding now and then so that two cores suffice.
template <class Ready>
void spin_until(Ready ready) {
    for (int spins = 0; !ready(); ++spins) {
        if (spins % 1024 == 1023) {
            std::this_thread::yield();
        }
    }
}

constexpr std::size_t litmus_rounds = 50'000;

TEST(VolatileThreads, StoreBufferingNeverSeesBothOld) {
    struct round {
        alignas(64) volatile nalvo::atomic<int> x{0};
        alignas(64) volatile nalvo::atomic<int> y{0};
        int seen_by_first = -1;
        int seen_by_second = -1;
    };
    std::vector<round> rounds(litmus_rounds);
    // Each side announces the round it has reached; both start a round
    // together, so their stores and loads overlap.
    std::atomic<std::size_t> first_at{0};
    std::atomic<std::size_t> second_at{0};
    // A stall, not the run's length, fails it: on two loaded cores under
    // Wine the healthy run took up to 9 s.
    std::atomic<long> reached{0};
    nt::stall_watchdog const stall(nt::current_test_name() + ": the two sides' meeting at each round", nt::hang_limit,
                                   reached);
    std::thread second([&] {
        for (std::size_t i = 0; i < litmus_rounds; ++i) {
            second_at.store(i + 1);
            spin_until([&] { return first_at.load() > i; });
            rounds[i].y.store(1);
            rounds[i].seen_by_second = rounds[i].x.load();
        }
    });
    for (std::size_t i = 0; i < litmus_rounds; ++i) {
        reached.store(static_cast<long>(i), std::memory_order_relaxed);
        first_at.store(i + 1);
        spin_until([&] { return second_at.load() > i; });
        rounds[i].x.store(1);
        rounds[i].seen_by_first = rounds[i].y.load();
    }
    second.join();
    int both_old = 0;
    for (round const& r : rounds) {
        both_old += r.seen_by_first == 0 && r.seen_by_second == 0 ? 1 : 0;
    }
    EXPECT_EQ(both_old, 0) << "rounds of " << litmus_rounds << " in which each load missed the other's store";
}

// A ping-pong of payloads: each side writes its plain payload, publishes the
// next count (one side by exchange, the other by store, both release), and
// reads the other's payload after an acquire load of the count.
TEST(VolatileThreads, MessagePassingThroughReleaseAndAcquire) {
    nt::watchdog const guard("message passing", nt::hang_limit);
    constexpr int rounds = 20'000;
    volatile nalvo::atomic<int> count{0};
    int first_payload = 0;
    int second_payload = 0;
    int wrong = 0;
    std::thread second([&] {
        for (int i = 0; i < rounds; ++i) {
            spin_until([&] { return count.load(std::memory_order_acquire) == 2 * i + 1; });
            wrong += first_payload != i ? 1 : 0;
            second_payload = i;
            count.store(2 * i + 2, std::memory_order_release);
        }
    });
    for (int i = 0; i < rounds; ++i) {
        first_payload = i;
        (void)count.exchange(2 * i + 1, std::memory_order_release);
        spin_until([&] { return count.load(std::memory_order_acquire) == 2 * i + 2; });
        wrong += second_payload != i ? 1 : 0;
    }
    second.join();
    EXPECT_EQ(wrong, 0);
}

// Message passing through each wait form: the writer writes a plain payload,
// publishes round i by a release store and notifies; the reader waits for
// the value to leave round i - 1's (every form with its default order,
// seq_cst) and reads the payload; the writer writes the next one only after
// the reader's acknowledgement. A wait that does not acquire leaves the two
// payload accesses unordered, which ThreadSanitizer reports as a race.
// `value(i)` is round i's value of the object.
template <class Value, class Publish, class Wait>
int pass_messages(Value value, Publish publish, Wait wait) {
    constexpr int rounds = 2'000;
    int payload = 0;
    int wrong = 0;
    std::atomic<int> acknowledged{0};
    std::thread reader([&] {
        for (int i = 1; i <= rounds; ++i) {
            wait(value(i - 1));
            wrong += payload != i ? 1 : 0;
            acknowledged.store(i, std::memory_order_release);
        }
    });
    for (int i = 1; i <= rounds; ++i) {
        payload = i;
        publish(value(i));
        spin_until([&] { return acknowledged.load(std::memory_order_acquire) == i; });
    }
    reader.join();
    return wrong;
}

// The three ways to wait on an object `o` (wait, wait_for, wait_until),
// each until the value leaves `old`, far deadlines that never pass.
template <class Object, class Old>
void wait_by(int form, Object& o, Old old) {
    using namespace std::chrono_literals;
    if (form == 0) {
        o.wait(old);
    } else if (form == 1) {
        while (!o.wait_for(old, 1h)) {
        }
    } else {
        while (!o.wait_until(old, std::chrono::steady_clock::now() + 1h)) {
        }
    }
}

TEST(VolatileThreads, MessagePassingThroughEveryWait) {
    nt::watchdog const guard(nt::current_test_name() + ": each wait form, for the writer's store and notify",
                             nt::hang_limit);
    char const* const forms[] = {"wait", "wait_for", "wait_until"};
    auto const number = [](int i) { return i; };
    auto const parity = [](int i) { return i % 2 == 1; };
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(forms[form]);
        {
            nalvo::atomic<int> a{0};
            auto const publish = [&](int v) {
                a.store(v, std::memory_order_release);
                a.notify_one();
            };
            EXPECT_EQ(pass_messages(number, publish, [&](int old) { wait_by(form, a, old); }), 0) << "atomic";
            a.store(0);
            volatile nalvo::atomic<int>& va = a;
            EXPECT_EQ(pass_messages(number, publish, [&](int old) { wait_by(form, va, old); }), 0) << "volatile atomic";
        }
        {
            alignas(nalvo::atomic_ref<int>::required_alignment) int plain = 0;
            auto const publish = [&](int v) {
                nalvo::atomic_ref<int>(plain).store(v, std::memory_order_release);
                nalvo::atomic_ref<int>(plain).notify_one();
            };
            EXPECT_EQ(pass_messages(number, publish,
                                    [&](int old) {
                                        nalvo::atomic_ref<int> const r(plain);
                                        wait_by(form, r, old);
                                    }),
                      0)
                << "atomic_ref";
            nalvo::atomic_ref<int>(plain).store(0);
            EXPECT_EQ(pass_messages(number, publish,
                                    [&](int old) {
                                        nalvo::atomic_ref<int const> const r(plain);
                                        wait_by(form, r, old);
                                    }),
                      0)
                << "atomic_ref<const int>";
            nalvo::atomic_ref<int>(plain).store(0);
            volatile int& vplain = plain;
            EXPECT_EQ(pass_messages(number, publish,
                                    [&](int old) {
                                        nalvo::atomic_ref<volatile int> const r(vplain);
                                        wait_by(form, r, old);
                                    }),
                      0)
                << "atomic_ref<volatile int>";
        }
        {
            nalvo::atomic_flag f;
            auto const publish = [&](bool set) {
                if (set) {
                    f.test_and_set(std::memory_order_release);
                } else {
                    f.clear(std::memory_order_release);
                }
                f.notify_one();
            };
            EXPECT_EQ(pass_messages(parity, publish, [&](bool old) { wait_by(form, f, old); }), 0) << "atomic_flag";
            f.clear();
            volatile nalvo::atomic_flag& vf = f;
            EXPECT_EQ(pass_messages(parity, publish, [&](bool old) { wait_by(form, vf, old); }), 0)
                << "volatile atomic_flag";
        }
    }
}

// A one-order compare-exchange that fails acquires when its order does
// (acq_rel and seq_cst imply acquire on failure): message passing in which
// the reader learns of each round only from such a failure, having put
// back `old` while it still held. A failure order made relaxed leaves the
// payload accesses unordered, which ThreadSanitizer reports.
TEST(VolatileThreads, MessagePassingThroughAFailedCompareExchange) {
    nt::watchdog const guard(nt::current_test_name() + ": compare-exchange loops, for the writer's store",
                             nt::hang_limit);
    auto const number = [](int i) { return i; };
    // The reader's wait: compare-exchanges of `object` that put back `old`
    // until one fails, strong with acq_rel or weak with seq_cst, yielding
    // now and then as spin_until does (on two loaded cores, a loop that never
    // yields can hold the core that the writer needs for a whole time slice).
    auto const until_changed = [](auto& object, bool weak) {
        return [&object, weak](int old) {
            for (int seen = old, spins = 0;; seen = old, ++spins) {
                bool const held = weak ? object.compare_exchange_weak(seen, old) || seen == old
                                       : object.compare_exchange_strong(seen, old, std::memory_order_acq_rel);
                if (!held) {
                    return;
                }
                if (spins % 1024 == 1023) {
                    std::this_thread::yield();
                }
            }
        };
    };
    nalvo::atomic<int> a{0};
    volatile nalvo::atomic<int>& va = a;
    alignas(nalvo::atomic_ref<int>::required_alignment) int plain = 0;
    nalvo::atomic_ref<int> const ref(plain);
    auto const publish = [&](int v) { a.store(v, std::memory_order_release); };
    auto const publish_ref = [&](int v) { ref.store(v, std::memory_order_release); };
    EXPECT_EQ(pass_messages(number, publish, until_changed(a, false)), 0) << "strong, acq_rel";
    a.store(0);
    EXPECT_EQ(pass_messages(number, publish, until_changed(a, true)), 0) << "weak, seq_cst";
    a.store(0);
    EXPECT_EQ(pass_messages(number, publish, until_changed(va, false)), 0) << "volatile, strong, acq_rel";
    EXPECT_EQ(pass_messages(number, publish_ref, until_changed(ref, false)), 0) << "atomic_ref, strong, acq_rel";
}

} // namespace
