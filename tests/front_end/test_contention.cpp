// The front end under contention, over the table of value types: threads
// through atomic<T> and through atomic_ref<T> to the same object lose no
// update and never see a torn value; floating-point arithmetic loses none
// either; seq_cst stores and loads, and seq_cst fences, keep their single
// order; pool-locked objects hold the bucket their frozen key names.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "front_end/memory_orders.hpp"
#include "front_end/typed_cases.hpp"
#include "support/expect.hpp"
#include "support/progress.hpp"
#include "support/typed_test.hpp"
#include "support/watchdog.hpp"

namespace nalvo::test {
namespace {

namespace detail = nalvo::atomics::detail;

constexpr int writer_count = 4;
constexpr std::uint64_t updates_per_writer = 20000;

// Holds threads until all have started, so that they overlap.
class start_line {
public:
    explicit start_line(int threads) : waiting_(threads) {}
    void arrive_and_wait() {
        waiting_.fetch_sub(1);
        while (waiting_.load() > 0) {
            std::this_thread::yield();
        }
    }

private:
    std::atomic<int> waiting_;
};

// One increment of v's number: make(id(v) + 1). Arithmetic types use their
// fetch_add; the others a compare-exchange loop, weak or strong.
template <class T, class Ref>
void increment(Ref& r, bool weak) {
    using V = values<T>;
    if constexpr (requires { r.fetch_add(1); }) {
        (void)weak;
        r.fetch_add(1);
    } else {
        T seen = r.load(std::memory_order_relaxed);
        if (weak) {
            while (!r.compare_exchange_weak(seen, V::make(V::id(seen) + 1), std::memory_order_acq_rel,
                                            std::memory_order_relaxed)) {
            }
        } else {
            while (!r.compare_exchange_strong(seen, V::make(V::id(seen) + 1))) {
            }
        }
    }
}

template <class T>
class Contention : public ::testing::Test {};
NALVO_TYPED_TEST_SUITE(Contention, all_types, type_names);

// Half the writers go through the atomic, half through an atomic_ref to its
// storage; a reader checks every value it loads.
NALVO_TYPED_TEST(Contention, ConcurrentIncrementsAllCountAndNoValueIsTorn) {
    using T = TypeParam;
    using V = values<T>;
    watchdog const guard("concurrent increments", hang_limit);
    nalvo::atomic<T> object(V::make(0));
    T& storage = *reinterpret_cast<T*>(&object);
    std::atomic<int> writers_left{writer_count};
    std::atomic<std::uint64_t> torn{0};
    std::uint64_t reads = 0;
    start_line start(writer_count + 1);

    std::vector<std::thread> threads;
    for (int w = 0; w < writer_count; ++w) {
        threads.emplace_back([&, w] {
            start.arrive_and_wait();
            nalvo::atomic_ref<T> ref(storage);
            for (std::uint64_t i = 0; i < updates_per_writer; ++i) {
                bool const weak = (i & 1) != 0;
                if (w % 2 == 0) {
                    increment<T>(object, weak);
                } else {
                    increment<T>(ref, weak);
                }
            }
            writers_left.fetch_sub(1);
        });
    }
    threads.emplace_back([&] {
        start.arrive_and_wait();
        nalvo::atomic_ref<T> ref(storage);
        while (writers_left.load() > 0) {
            T const seen = (reads % 2 == 0) ? object.load(std::memory_order_acquire) : ref.load();
            if (!V::consistent(seen)) {
                torn.fetch_add(1);
            }
            ++reads;
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }
    NALVO_EXPECT_EQ(torn.load(), 0u) << "of " << reads << " reads";
    NALVO_EXPECT_EQ(V::id(object.load()), (writer_count * updates_per_writer) % V::capacity);
    NALVO_EXPECT_TRUE(V::consistent(object.load()));
}

// Every thread exchanges in tokens no other thread uses; the tokens taken out
// plus the one left in are exactly those put in.
NALVO_TYPED_TEST(Contention, ExchangeChainsLoseNoValue) {
    using T = TypeParam;
    using V = values<T>;
    watchdog const guard("exchange chains", hang_limit);
    std::uint64_t const per_writer = std::min<std::uint64_t>(updates_per_writer, (V::capacity - 1) / writer_count);
    nalvo::atomic<T> object(V::make(0));
    T& storage = *reinterpret_cast<T*>(&object);
    std::vector<std::vector<std::uint64_t>> taken(writer_count);
    std::atomic<std::uint64_t> torn{0};
    start_line start(writer_count);

    std::vector<std::thread> threads;
    for (int w = 0; w < writer_count; ++w) {
        threads.emplace_back([&, w] {
            start.arrive_and_wait();
            nalvo::atomic_ref<T> ref(storage);
            for (std::uint64_t i = 0; i < per_writer; ++i) {
                T const token = V::make(1 + static_cast<std::uint64_t>(w) * per_writer + i);
                T const old = (w % 2 == 0) ? object.exchange(token, std::memory_order_acq_rel) : ref.exchange(token);
                if (!V::consistent(old)) {
                    torn.fetch_add(1);
                }
                taken[static_cast<std::size_t>(w)].push_back(V::id(old));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::vector<std::uint64_t> all{V::id(object.load())};
    for (auto const& list : taken) {
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<std::uint64_t> put_in(writer_count * per_writer + 1);
    for (std::uint64_t i = 0; i < put_in.size(); ++i) {
        put_in[i] = i;
    }
    NALVO_EXPECT_EQ(torn.load(), 0u);
    NALVO_EXPECT_EQ(all, put_in);
}

// Floating-point fetch_add and fetch_sub are compare-exchange loops: a loop
// that gave up after an exchange lost to another thread would drop that
// update. Every value here is an integer the type holds exactly, so the sums
// are exact. So many updates that the writers run at once for a good while
// even where other work shares the cores; such a fault then loses updates
// by the thousand (fewer updates passed now and then on two busy cores).
// TSan makes each update about ten times slower: a tenth takes as long.
#if defined(__SANITIZE_THREAD__)
constexpr std::uint64_t floating_updates_per_writer = 100000;
#else
constexpr std::uint64_t floating_updates_per_writer = 1000000;
#endif
static_assert(writer_count * floating_updates_per_writer < (1u << 24), "exact in float");

template <class T>
class FloatingContention : public ::testing::Test {};
NALVO_TYPED_TEST_SUITE(FloatingContention, floating_types, type_names);

NALVO_TYPED_TEST(FloatingContention, ConcurrentAddsThenSubtractsAllCount) {
    using T = TypeParam;
    watchdog const guard("floating-point fetch_add and fetch_sub", hang_limit);
    nalvo::atomic<T> object(T(0));
    T& storage = *reinterpret_cast<T*>(&object);
    // First every writer adds, then every writer subtracts: an add and a
    // subtraction lost together would cancel out.
    for (bool const adding : {true, false}) {
        SCOPED_TRACE(adding ? "fetch_add" : "fetch_sub");
        start_line start(writer_count);
        std::vector<std::thread> threads;
        for (int w = 0; w < writer_count; ++w) {
            threads.emplace_back([&, w] {
                start.arrive_and_wait();
                nalvo::atomic_ref<T> ref(storage);
                for (std::uint64_t i = 0; i < floating_updates_per_writer; ++i) {
                    if (w % 2 == 0 && adding) {
                        object.fetch_add(T(1));
                    } else if (w % 2 == 0) {
                        object.fetch_sub(T(1), std::memory_order_acq_rel);
                    } else if (adding) {
                        ref.fetch_add(T(1), std::memory_order_relaxed);
                    } else {
                        ref.fetch_sub(T(1));
                    }
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        T const expected = adding ? T(writer_count * floating_updates_per_writer) : T(0);
        NALVO_ASSERT_EQ(object.load(), expected);
    }
}

// Store buffering, the one reordering x86 makes: a store waits in its core's
// store buffer while a later load reads memory. One thread stores 1 to x,
// then loads y; the other stores 1 to y, then loads x. Where the order of
// the stores and loads is one total order (seq_cst operations, or relaxed
// ones with a seq_cst fence between), the store first in it is seen by the
// other thread's load, so both loads reading 0 is forbidden; an x86 store
// without a locked instruction or mfence after it lets both read 0 whenever
// the two sides run at once.
// store_buffering(reset, first, second) runs the rounds: reset() zeroes x
// and y, first() is one thread's store and load, second() the other's, each
// true when it saw the other's store. Rounds meet through hand-offs that
// sleep when the partner is not running, and stop at max_rounds, or once
// the budget is spent and at least min_rounds ran: bounded on a loaded
// machine, never fewer than min_rounds.
struct litmus_counts {
    int rounds = 0;
    int both_hidden = 0; // rounds in which neither side saw the other's store
    int overlapping = 0; // rounds in which both did: the sides ran at once
};

template <class Reset, class First, class Second>
litmus_counts store_buffering(Reset reset, First first, Second second) {
    watchdog const guard("store-buffering litmus", hang_limit);
    constexpr int max_rounds = 100000;
    constexpr int min_rounds = 2000;
    constexpr auto budget = std::chrono::seconds(10);
    bool second_saw = false; // written by the partner before a meeting, read after it
    std::atomic<bool> stop{false};
    // Each round the threads meet twice: to start, and once both are done.
    // The k-th meeting returns once both threads raised the count to 2k.
    progress meetings;
    auto const meet = [&meetings](int k) {
        meetings.add();
        meetings.await(2 * k);
    };
    // The last to arrive leaves a meeting first, the other some time after
    // it: a delay on one side, then the other, that changes from round to
    // round sweeps the two stores across each other.
    std::atomic<int> delay_sink{0};
    auto const delay = [&delay_sink](int round, int side) {
        int const loads = round % 2 == side ? (round / 2) % 256 : 0;
        for (int i = loads; i > 0; --i) { // up to a few hundred ns
            (void)delay_sink.load(std::memory_order_relaxed);
        }
    };
    std::thread partner([&] {
        for (int round = 1;; ++round) {
            meet(2 * round - 1);
            if (stop.load()) {
                return;
            }
            delay(round, 1);
            second_saw = second();
            meet(2 * round);
        }
    });
    auto const began = std::chrono::steady_clock::now();
    litmus_counts counts;
    int round = 1;
    for (; round <= max_rounds; ++round) {
        if (round > min_rounds && std::chrono::steady_clock::now() - began > budget) {
            break;
        }
        reset();
        meet(2 * round - 1);
        delay(round, 0);
        bool const first_saw = first();
        meet(2 * round);
        counts.both_hidden += (!first_saw && !second_saw) ? 1 : 0;
        counts.overlapping += (first_saw && second_saw) ? 1 : 0;
    }
    stop.store(true);
    meet(2 * round - 1);
    partner.join();
    counts.rounds = round - 1;
    return counts;
}

// seq_cst stores and loads: a seq_cst store is an xchg (or a mov and an
// mfence) for this reason; a plain mov (a release store) fails. x is
// reached through atomic<T>, y through atomic_ref<T>: a fault in either
// store shows.
template <class T>
class SeqCst : public ::testing::Test {};
NALVO_TYPED_TEST_SUITE(SeqCst, store_load_types, type_names);

NALVO_TYPED_TEST(SeqCst, StoreBufferingNeverHidesBothStores) {
    using T = TypeParam;
    using V = values<T>;
    T const zero = V::make(0);
    T const one = V::make(1);
    // x and y on cache lines of their own, as two unrelated variables.
    struct shared_lines {
        nalvo::atomic<T> x;
        char gap[128];
        alignas(nalvo::atomic_ref<T>::required_alignment) T y;
    } lines{};
    nalvo::atomic_ref<T> const y(lines.y);
    nalvo::atomic<T>& x = lines.x;
    litmus_counts const counts = store_buffering(
        [&] {
            x.store(zero, std::memory_order_relaxed);
            y.store(zero, std::memory_order_relaxed);
        },
        [&] {
            x.store(one);
            return y.load() == one;
        },
        [&] {
            y.store(one);
            return x.load() == one;
        });
    std::printf("[ litmus   ] %s: %d rounds, %d of them overlapping\n", V::name, counts.rounds, counts.overlapping);
    NALVO_EXPECT_EQ(counts.both_hidden, 0) << "in " << counts.rounds << " rounds";
}

// The front end's fences: relaxed stores and loads with
// atomic_thread_fence(seq_cst) between them keep the stores from hiding
// (a fence that only stops the compiler, as atomic_signal_fence does, or a
// weaker order, fails). Every other order of both fences compiles and runs.
// ThreadSanitizer does not model fences, and GCC rejects them there.
#if !defined(__SANITIZE_THREAD__)
TEST(Fences, SeqCstThreadFenceNeverHidesBothStores) {
    for (std::memory_order const order : all_orders) {
        nalvo::atomic_thread_fence(order);
        nalvo::atomic_signal_fence(order);
    }
    struct shared_lines {
        nalvo::atomic<int> x;
        char gap[128];
        nalvo::atomic<int> y;
    } lines{};
    litmus_counts const counts = store_buffering(
        [&] {
            lines.x.store(0, std::memory_order_relaxed);
            lines.y.store(0, std::memory_order_relaxed);
        },
        [&] {
            lines.x.store(1, std::memory_order_relaxed);
            nalvo::atomic_thread_fence(std::memory_order_seq_cst);
            return lines.y.load(std::memory_order_relaxed) == 1;
        },
        [&] {
            lines.y.store(1, std::memory_order_relaxed);
            nalvo::atomic_thread_fence(std::memory_order_seq_cst);
            return lines.x.load(std::memory_order_relaxed) == 1;
        });
    std::printf("[ litmus   ] fences: %d rounds, %d of them overlapping\n", counts.rounds, counts.overlapping);
    NALVO_EXPECT_EQ(counts.both_hidden, 0) << "in " << counts.rounds << " rounds";
}
#endif

// While the bucket that bucket_key names for the object's address is held,
// no pool operation on the object completes (atomic and atomic_ref alike);
// once it is released, they all do. A correct build can never fail this; a
// build that takes another lock, or none, fails it unless the thread is
// kept off the CPU for the whole pause.
template <class T>
class PoolBucket : public ::testing::Test {};
NALVO_TYPED_TEST_SUITE(PoolBucket, pool_types, type_names);

NALVO_TYPED_TEST(PoolBucket, OperationsWaitForTheBucketOfTheirAddress) {
    using T = TypeParam;
    using V = values<T>;
    watchdog const guard("bucket hold", hang_limit);
    nalvo::atomic<T> object(V::make(1));
    T& storage = *reinterpret_cast<T*>(&object);
    std::atomic<int> done{0};

    void* const bucket = detail::lock_pool::short_lock(detail::bucket_key(&storage));
    std::thread threads[] = {
        std::thread([&] {
            (void)object.load();
            done.fetch_add(1);
        }),
        std::thread([&] {
            nalvo::atomic_ref<T>(storage).store(V::make(2));
            done.fetch_add(1);
        }),
        std::thread([&] {
            T expected = V::make(1);
            (void)object.compare_exchange_strong(expected, V::make(3));
            done.fetch_add(1);
        }),
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int const done_while_held = done.load();
    detail::lock_pool::unlock(bucket);
    for (std::thread& t : threads) {
        t.join();
    }
    NALVO_EXPECT_EQ(done_while_held, 0);
    NALVO_EXPECT_EQ(done.load(), 3);
}

// Lock-free objects never take a bucket: holding theirs blocks nothing (a
// non-recursive bucket taken again by this thread would hang: the watchdog).
TEST(LockFree, OperationsTakeNoBucket) {
    watchdog const guard("lock-free under a held bucket", hang_limit);
    nalvo::atomic<pair16> wide(pair16{1, 2});
    nalvo::atomic<int> narrow(1);
    void* const wide_bucket = detail::lock_pool::short_lock(detail::bucket_key(&wide));
    wide.store(pair16{3, 4});
    pair16 expected{3, 4};
    NALVO_EXPECT_TRUE(wide.compare_exchange_strong(expected, pair16{5, 6}));
    detail::lock_pool::unlock(wide_bucket);
    void* const narrow_bucket = detail::lock_pool::short_lock(detail::bucket_key(&narrow));
    NALVO_EXPECT_EQ(narrow.fetch_add(2), 1);
    NALVO_EXPECT_EQ(narrow.exchange(7), 3);
    detail::lock_pool::unlock(narrow_bucket);
    NALVO_EXPECT_EQ(wide.load(), (pair16{5, 6}));
}

// atomic_flag as a spin lock: test_and_set acquires, clear releases, so the
// plain counter it guards counts every increment (and TSan sees no race).
TEST(Flag, SpinLockGuardsAPlainCounter) {
    watchdog const guard("flag spin lock", hang_limit);
    nalvo::atomic_flag flag;
    std::uint64_t counter = 0;
    start_line start(writer_count);
    std::vector<std::thread> threads;
    for (int w = 0; w < writer_count; ++w) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (std::uint64_t i = 0; i < updates_per_writer; ++i) {
                while (flag.test_and_set(std::memory_order_acquire)) {
                    std::this_thread::yield();
                }
                ++counter;
                flag.clear(std::memory_order_release);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    NALVO_EXPECT_EQ(counter, writer_count * updates_per_writer);
    NALVO_EXPECT_FALSE(flag.test());
}

// A 16-byte atomic publishes plain data like any other: its cmpxchg16b is
// inline assembly, which TSan cannot see, so the front end reports it as a
// release and an acquire. Without that, TSan calls this hand-over a race.
TEST(LockFree, SixteenByteStorePublishesPlainData) {
    watchdog const guard("16-byte hand-over", hang_limit);
    nalvo::atomic<pair16> published(pair16{0, 0});
    std::uint64_t payload[64] = {};
    std::thread writer([&] {
        for (std::uint64_t& word : payload) {
            word = 42;
        }
        published.store(pair16{1, 1});
    });
    while (published.load() == (pair16{0, 0})) {
        std::this_thread::yield();
    }
    std::uint64_t sum = 0;
    for (std::uint64_t word : payload) {
        sum += word;
    }
    writer.join();
    NALVO_EXPECT_EQ(sum, 64u * 42u);
}

} // namespace
} // namespace nalvo::test
