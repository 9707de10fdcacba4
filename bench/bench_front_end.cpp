// The front end against the toolchain's std::atomic and against the bare
// primitives under it: lock-free operations, pool-locked 32-byte values at 1
// and 8 threads, atomic<shared_ptr<int>> at 1 and 4 threads, and wait/notify
// (ping-pong round trips, untimed and timed, and notify with nobody waiting);
// C++26's store_add against fetch_add, fetch_max on double against a
// hand-written compare-exchange loop, and a consumer of a counter through
// wait_value against wait and load. Links the shipped libnalvo_atomic, as a
// user would.
#include <benchmark/benchmark.h>

#include <nalvo/atomic.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "support/ping_pong.hpp"
#include "support/statistics.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace pool = nalvo::atomics::detail::lock_pool;
namespace detail = nalvo::atomics::detail;

namespace {

constexpr auto seq_cst = std::memory_order_seq_cst;

struct big {
    std::uint64_t a, b, c, d;
};
static_assert(sizeof(big) == 32);
struct pair {
    std::uint64_t a, b;
};
static_assert(sizeof(pair) == 16);
// 8 bytes aligned to 1: an atomic_ref to it checks its alignment.
struct bytes8 {
    unsigned char b[8];
};

// ---- Lock-free operations: nalvo::atomic<T> against std::atomic<T> -----------

template <class Atomic>
void load(benchmark::State& state) {
    static Atomic object{7};
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.load(seq_cst));
    }
}
template <class Atomic, std::memory_order order = seq_cst>
void store(benchmark::State& state) {
    static Atomic object{};
    auto v = decltype(object.load()){};
    for (auto _ : state) {
        object.store(v, order);
        benchmark::DoNotOptimize(v);
    }
}
template <class Atomic>
void exchange(benchmark::State& state) {
    static Atomic object{7};
    decltype(object.load()) v = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v = object.exchange(v, seq_cst));
    }
}
template <class Atomic>
void fetch_add(benchmark::State& state) {
    static Atomic object{7};
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.fetch_add(1, seq_cst));
    }
}
// store_add (C++26) beside fetch_add above, whose result is used: integers
// take `lock add` where fetch_add takes `lock xadd`; long double (16 bytes,
// the widest type with an add: none is pool-locked) loops on cmpxchg16b
// either way.
template <class Atomic>
void store_add(benchmark::State& state) {
    static Atomic object{7};
    for (auto _ : state) {
        object.store_add(1, seq_cst);
        benchmark::ClobberMemory();
    }
}
template <class Atomic>
void compare_exchange(benchmark::State& state) {
    static Atomic object{7};
    auto expected = object.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.compare_exchange_strong(expected, expected + 1, seq_cst));
    }
}

// An atomic_ref made for each load, to an object whose address the compiler
// cannot see: nalvo's to bytes8 checks the alignment at construction (the
// others need none: their type's alignment is what the ref requires).
template <class Ref, class T>
void ref_load(benchmark::State& state) {
    alignas(8) static T object{};
    for (auto _ : state) {
        T* p = &object;
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(Ref(*p).load(seq_cst));
    }
}

// ---- 32 bytes: the pool against the bare bucket lock it is built on ---------

alignas(32) big raw_object{};

void big_bare_load(benchmark::State& state) {
    for (auto _ : state) {
        void* bucket = pool::short_lock(detail::bucket_key(&raw_object));
        big copy;
        std::memcpy(&copy, &raw_object, sizeof copy);
        pool::unlock(bucket);
        benchmark::DoNotOptimize(copy);
    }
}
void big_bare_store(benchmark::State& state) {
    big v{1, 2, 3, 4};
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        void* bucket = pool::short_lock(detail::bucket_key(&raw_object));
        std::memcpy(&raw_object, &v, sizeof v);
        pool::unlock(bucket);
    }
}
void big_bare_compare_exchange(benchmark::State& state) {
    big expected{};
    for (auto _ : state) {
        void* bucket = pool::short_lock(detail::bucket_key(&raw_object));
        bool const equal = std::memcmp(&raw_object, &expected, sizeof expected) == 0;
        big const next{expected.a + 1, 0, 0, 0};
        if (equal) {
            std::memcpy(&raw_object, &next, sizeof next);
        } else {
            std::memcpy(&expected, &raw_object, sizeof expected);
        }
        pool::unlock(bucket);
        benchmark::DoNotOptimize(equal);
        expected = next;
    }
}

nalvo::atomic<big> big_nalvo{};

void big_nalvo_load(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(big_nalvo.load());
    }
}
void big_nalvo_store(benchmark::State& state) {
    big v{1, 2, 3, 4};
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        big_nalvo.store(v);
    }
}
void big_nalvo_compare_exchange(benchmark::State& state) {
    big expected = big_nalvo.load();
    for (auto _ : state) {
        big const next{expected.a + 1, 0, 0, 0};
        benchmark::DoNotOptimize(big_nalvo.compare_exchange_strong(expected, next));
        expected = next;
    }
}

// ---- 32 bytes at 1 and 8 threads: nalvo against the toolchain's libatomic ----

// Each iteration: `threads` threads each add 1 to one shared 32-byte value
// `per_thread` times by compare-exchange. Items: increments.
template <class Atomic>
void big_increments(benchmark::State& state) {
    int const threads = static_cast<int>(state.range(0));
    constexpr int per_thread = 20000;
    static Atomic shared{};
    for (auto _ : state) {
        std::vector<std::thread> team;
        for (int t = 0; t < threads; ++t) {
            team.emplace_back([] {
                big seen = shared.load(std::memory_order_relaxed);
                for (int i = 0; i < per_thread; ++i) {
                    while (!shared.compare_exchange_weak(seen, big{seen.a + 1, seen.b, seen.c, seen.d + 1})) {
                    }
                }
            });
        }
        for (std::thread& t : team) {
            t.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * threads * per_thread);
}

// ---- fetch_max on double: the member against a hand-written loop --------------

// state.range(0) threads each raise one shared double `per_thread` times,
// with offers that always exceed what they raised before, so every call
// writes (interleaved with the other threads' offers). Items: fetch_max calls.
struct member_max {
    static void raise(nalvo::atomic<double>& a, double offer) { a.fetch_max(offer, std::memory_order_relaxed); }
};
struct loop_max {
    static void raise(nalvo::atomic<double>& a, double offer) {
        double seen = a.load(std::memory_order_relaxed);
        while (seen < offer && !a.compare_exchange_weak(seen, offer, std::memory_order_relaxed)) {
        }
    }
};
// The same loop as a read-modify-write, as fetch_max is: it writes also
// where the offer is below the value, so each call takes its place in the
// object's modification order.
struct loop_max_writing {
    static void raise(nalvo::atomic<double>& a, double offer) {
        double seen = a.load(std::memory_order_relaxed);
        while (!a.compare_exchange_weak(seen, seen < offer ? offer : seen, std::memory_order_relaxed)) {
        }
    }
};
template <class Way>
void double_fetch_max(benchmark::State& state) {
    int const threads = static_cast<int>(state.range(0));
    constexpr int per_thread = 200000;
    static nalvo::atomic<double> highest{0.0};
    for (auto _ : state) {
        highest.store(0.0);
        std::vector<std::thread> team;
        for (int t = 0; t < threads; ++t) {
            team.emplace_back([t, threads] {
                for (int i = 0; i < per_thread; ++i) {
                    Way::raise(highest, static_cast<double>(i * threads + t));
                }
            });
        }
        for (std::thread& t : team) {
            t.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * threads * per_thread);
}

// ---- A consumer of a counter: wait_value against wait and load ------------------

// A producer counts to `count`, notifying after each step; the consumer
// follows it to the end, waiting from the value it saw last. Counters:
// wakes per step of the count (the consumer's waits that returned), and the
// loads the consumer issues per wake beside its waits (wait + load: one;
// wait_value: none, the wait hands back the value it read). Items: steps.
template <bool ValueWait>
void counter_consumer(benchmark::State& state) {
    constexpr int count = 20000;
    static nalvo::atomic<int> counter{0};
    long wakes = 0;
    long loads = 0;
    for (auto _ : state) {
        counter.store(0);
        std::thread producer([] {
            for (int i = 0; i < count; ++i) {
                counter.fetch_add(1, std::memory_order_release);
                counter.notify_one();
            }
        });
        int seen = 0;
        while (seen < count) {
            if constexpr (ValueWait) {
                seen = counter.wait_value(seen, std::memory_order_acquire);
            } else {
                counter.wait(seen, std::memory_order_acquire);
                seen = counter.load(std::memory_order_acquire);
                ++loads;
            }
            ++wakes;
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["wakes_per_step"] = static_cast<double>(wakes) / static_cast<double>(state.iterations() * count);
    state.counters["loads_per_wake"] = static_cast<double>(loads) / static_cast<double>(wakes);
}

// ---- Ping-pong round trips, the two sides on distinct cores -------------------

// One round trip per iteration through `Channel`, whose pass(mine, next)
// waits for `mine` and then hands the turn over; the sides on two CPUs, or
// both on one.
template <class Channel, nalvo::bench::sides_on placement = nalvo::bench::sides_on::two_cpus>
void ping_pong(benchmark::State& state) {
    static Channel channel;
    channel.reset();
    {
        nalvo::bench::ping_pong_sides const sides(state, placement);
        std::thread pong([cpu = sides.partner_cpu()] {
            nalvo::bench::pinned_thread const pin(cpu);
            while (channel.pass(1, 0)) {
            }
        });
        for (auto _ : state) {
            channel.pass(0, 1);
        }
        channel.stop();
        pong.join();
    }
    state.counters["stalls"] = static_cast<double>(channel.stalls());
}

// Turn values: 0 ping's move, 1 pong's, 2 stop. Each side spends
// `answer_spins` waiters' spins (their pauses, then their yields) before it
// hands the turn over. ValueWait: each side takes the turn from wait_value,
// in place of a wait and a load.
template <int answer_spins, bool ValueWait = false>
struct nalvo_int_channel_answering_after {
    nalvo::atomic<int> turn{0};
    void reset() { turn.store(0); }
    bool pass(int mine, int next) {
        for (int t = turn.load(); t != mine;) {
            if (t == 2) {
                return false;
            }
            if constexpr (ValueWait) {
                t = turn.wait_value(t);
            } else {
                turn.wait(t);
                t = turn.load();
            }
        }
        for (int spin = 0; spin < answer_spins; ++spin) {
            for (int i = 0; i < nalvo::atomics::detail::wait_spin_pauses; ++i) {
                nalvo::atomics::detail::spin_pause();
            }
            for (int i = 0; i < nalvo::atomics::detail::wait_spin_yields; ++i) {
                nalvo::atomics::detail::yield_processor();
            }
        }
        turn.store(next);
        turn.notify_one();
        return true;
    }
    void stop() {
        for (int t = turn.load(); t != 0; t = turn.load()) {
            turn.wait(t);
        }
        turn.store(2);
        turn.notify_all();
    }
    long stalls() const { return 0; }
};
using nalvo_int_channel = nalvo_int_channel_answering_after<0>;
// Answers after two spins: each wait's spin ends first, so
// every round trip is two sleeps and two wakes (and two waiter flushes
// where waiters flush the notifiers' stores).
using nalvo_sleeping_int_channel = nalvo_int_channel_answering_after<2>;
// The same two through wait_value: one load fewer per wake.
using nalvo_value_int_channel = nalvo_int_channel_answering_after<0, true>;
using nalvo_sleeping_value_int_channel = nalvo_int_channel_answering_after<2, true>;

// A struct channel: the turn is the first word. 32 bytes wait on the pool's
// wait lists; 16 bytes are lock-free (cmpxchg16b) and wait there too.
template <class T>
struct nalvo_struct_channel {
    nalvo::atomic<T> turn{};
    static T as_value(int t) {
        T v{};
        v.a = static_cast<std::uint64_t>(t);
        return v;
    }
    void reset() { turn.store(as_value(0)); }
    bool pass(int mine, int next) {
        for (T t = turn.load(); t.a != static_cast<std::uint64_t>(mine); t = turn.load()) {
            if (t.a == 2) {
                return false;
            }
            turn.wait(t);
        }
        turn.store(as_value(next));
        turn.notify_one();
        return true;
    }
    void stop() {
        for (T t = turn.load(); t.a != 0; t = turn.load()) {
            turn.wait(t);
        }
        turn.store(as_value(2));
        turn.notify_all();
    }
    long stalls() const { return 0; }
};
using nalvo_big_channel = nalvo_struct_channel<big>;
using nalvo_pair_channel = nalvo_struct_channel<pair>;

// The same hand-over through wait_for with a deadline that never comes: the
// cost of the timed form beside the untimed channels above, same type.
template <class T>
struct nalvo_timed_channel {
    nalvo::atomic<T> turn{};
    static T as_value(int t) {
        if constexpr (std::is_same_v<T, big>) {
            return big{static_cast<std::uint64_t>(t), 0, 0, 0};
        } else {
            return t;
        }
    }
    static int as_int(T v) {
        if constexpr (std::is_same_v<T, big>) {
            return static_cast<int>(v.a);
        } else {
            return v;
        }
    }
    void reset() { turn.store(as_value(0)); }
    bool pass(int mine, int next) {
        for (T t = turn.load(); as_int(t) != mine; t = turn.load()) {
            if (as_int(t) == 2) {
                return false;
            }
            turn.wait_for(t, std::chrono::hours(1));
        }
        turn.store(as_value(next));
        turn.notify_one();
        return true;
    }
    void stop() {
        for (T t = turn.load(); as_int(t) != 0; t = turn.load()) {
            turn.wait_for(t, std::chrono::hours(1));
        }
        turn.store(as_value(2));
        turn.notify_all();
    }
    long stalls() const { return 0; }
};

// The toolchain's std::atomic wait. libstdc++ 12 can lose a wake (seen under
// Wine), which would hang the run: a monitor notifies again when a round
// makes no progress for 100 ms, and counts it as a stall.
template <class T>
struct std_channel {
    std::atomic<T> turn{};
    std::atomic<long> rounds{0};
    std::atomic<long> stalled{0};
    std::atomic<bool> monitoring{false};
    std::thread monitor;

    static T as_value(int t) {
        if constexpr (std::is_same_v<T, big>) {
            return big{static_cast<std::uint64_t>(t), 0, 0, 0};
        } else {
            return t;
        }
    }
    static int as_int(T v) {
        if constexpr (std::is_same_v<T, big>) {
            return static_cast<int>(v.a);
        } else {
            return v;
        }
    }
    void reset() {
        turn.store(as_value(0));
        stalled.store(0);
        monitoring.store(true);
        monitor = std::thread([this] {
            long last = -1;
            while (monitoring.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                long const now = rounds.load();
                if (now == last && monitoring.load()) {
                    stalled.fetch_add(1);
                    turn.notify_all();
                }
                last = now;
            }
        });
    }
    bool pass(int mine, int next) {
        for (T t = turn.load(); as_int(t) != mine; t = turn.load()) {
            if (as_int(t) == 2) {
                return false;
            }
            turn.wait(t);
        }
        rounds.fetch_add(1, std::memory_order_relaxed);
        turn.store(as_value(next));
        turn.notify_one();
        return true;
    }
    void stop() {
        for (T t = turn.load(); as_int(t) != 0; t = turn.load()) {
            turn.wait(t);
        }
        turn.store(as_value(2));
        turn.notify_all();
        monitoring.store(false);
        monitor.join();
    }
    long stalls() const { return stalled.load(); }
};

// The system's own condition variable and lock, by hand.
struct raw_condition_channel {
#if defined(_WIN32)
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE cond = CONDITION_VARIABLE_INIT;
    void acquire() { AcquireSRWLockExclusive(&lock); }
    void release() { ReleaseSRWLockExclusive(&lock); }
    void sleep() { SleepConditionVariableSRW(&cond, &lock, INFINITE, 0); }
    void wake_one() { WakeConditionVariable(&cond); }
    void wake_all() { WakeAllConditionVariable(&cond); }
#else
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    void acquire() { pthread_mutex_lock(&lock); }
    void release() { pthread_mutex_unlock(&lock); }
    void sleep() { pthread_cond_wait(&cond, &lock); }
    void wake_one() { pthread_cond_signal(&cond); }
    void wake_all() { pthread_cond_broadcast(&cond); }
#endif
    int turn = 0; // guarded by the lock

    void reset() { turn = 0; }
    bool pass(int mine, int next) {
        acquire();
        while (turn != mine && turn != 2) {
            sleep();
        }
        bool const go = turn != 2;
        if (go) {
            turn = next;
            wake_one();
        }
        release();
        return go;
    }
    void stop() {
        acquire();
        while (turn != 0) {
            sleep();
        }
        turn = 2;
        wake_all();
        release();
    }
    long stalls() const { return 0; }
};

#if defined(_WIN32)
// WaitOnAddress by hand, as a program that calls the system directly would.
struct wait_on_address_channel {
    volatile int turn = 0;
    void reset() { turn = 0; }
    bool pass(int mine, int next) {
        for (int t = turn; t != mine; t = turn) {
            if (t == 2) {
                return false;
            }
            WaitOnAddress(&turn, &t, sizeof t, INFINITE);
        }
        turn = next;
        WakeByAddressSingle(const_cast<int*>(&turn));
        return true;
    }
    void stop() {
        for (int t = turn; t != 0; t = turn) {
            WaitOnAddress(&turn, &t, sizeof t, INFINITE);
        }
        turn = 2;
        WakeByAddressAll(const_cast<int*>(&turn));
    }
    long stalls() const { return 0; }
};
#endif

// ---- notify with nobody waiting -------------------------------------------------

// nalvo::atomic<T> for struct types, std::atomic<int> as the baseline.
template <class Atomic>
void notify_one_nobody_waiting(benchmark::State& state) {
    static Atomic object{};
    for (auto _ : state) {
        object.notify_one();
    }
}
template <class Atomic>
void notify_all_nobody_waiting(benchmark::State& state) {
    static Atomic object{};
    for (auto _ : state) {
        object.notify_all();
    }
}

// ---- 16-byte loads, alone and with other readers of the same object ------------

// Loads per thread; state.range(0) threads read one object at once (the
// others are started for the measurement and run until it ends).
template <class Atomic>
void shared_loads(benchmark::State& state) {
    static Atomic object{};
    static std::atomic<bool> stop{false};
    int const others = static_cast<int>(state.range(0)) - 1;
    std::vector<std::thread> readers;
    stop.store(false);
    for (int t = 0; t < others; ++t) {
        readers.emplace_back([] {
            while (!stop.load(std::memory_order_relaxed)) {
                benchmark::DoNotOptimize(object.load(std::memory_order_acquire));
            }
        });
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.load(std::memory_order_acquire));
    }
    stop.store(true);
    for (std::thread& t : readers) {
        t.join();
    }
}

// ---- atomic<shared_ptr<int>>: nalvo against the toolchain's std:: ------------

// Each runs on as many threads as the benchmark says, on one shared object.
// The counts' own atomic increments and decrements are part of every figure.
void one_and_four_threads(benchmark::internal::Benchmark* b) {
    b->Threads(1)->Threads(4)->UseRealTime();
    nalvo::bench::p90(b);
}
template <class Atomic>
Atomic& shared_object() {
    static Atomic object{std::make_shared<int>(1)};
    return object;
}
template <class Atomic>
void shared_ptr_load(benchmark::State& state) {
    Atomic& object = shared_object<Atomic>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.load(seq_cst));
    }
}
template <class Atomic>
void shared_ptr_store(benchmark::State& state) {
    Atomic& object = shared_object<Atomic>();
    std::shared_ptr<int> const mine = std::make_shared<int>(2);
    for (auto _ : state) {
        object.store(mine, seq_cst);
    }
}
// Swings the object between two values of this thread's; with company, a
// compare-exchange fails when another thread moved first (items: successes).
template <class Atomic>
void shared_ptr_compare_exchange(benchmark::State& state) {
    Atomic& object = shared_object<Atomic>();
    std::shared_ptr<int> const values[2] = {std::make_shared<int>(3), std::make_shared<int>(4)};
    std::shared_ptr<int> expected = object.load();
    std::int64_t successes = 0;
    for (auto _ : state) {
        std::shared_ptr<int> const& next = values[expected == values[0] ? 1 : 0];
        if (object.compare_exchange_strong(expected, next, seq_cst)) {
            expected = next;
            ++successes;
        }
    }
    state.SetItemsProcessed(successes);
}

void bucket_lock_unlock(benchmark::State& state) {
    for (auto _ : state) {
        pool::unlock(pool::short_lock(detail::bucket_key(&raw_object)));
    }
}

#if defined(_WIN32)
void native_wake_single(benchmark::State& state) {
    static int object = 0;
    for (auto _ : state) {
        WakeByAddressSingle(&object);
    }
}
#endif

} // namespace

BENCHMARK(load<std::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(load<nalvo::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(store<std::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(store<nalvo::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(exchange<std::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(exchange<nalvo::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(fetch_add<std::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(fetch_add<nalvo::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(store_add<nalvo::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(fetch_add<nalvo::atomic<long double>>)->Apply(nalvo::bench::p90);
BENCHMARK(store_add<nalvo::atomic<long double>>)->Apply(nalvo::bench::p90);
BENCHMARK(compare_exchange<std::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(compare_exchange<nalvo::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(load<std::atomic<long long>>)->Apply(nalvo::bench::p90);
BENCHMARK(load<nalvo::atomic<long long>>)->Apply(nalvo::bench::p90);
BENCHMARK(store<std::atomic<long long>>)->Apply(nalvo::bench::p90);
BENCHMARK(store<nalvo::atomic<long long>>)->Apply(nalvo::bench::p90);
// 16 bytes: against libatomic's (std::atomic), and release against 8 bytes.
BENCHMARK(store<std::atomic<pair>>)->Apply(nalvo::bench::p90);
BENCHMARK(store<nalvo::atomic<pair>>)->Apply(nalvo::bench::p90);
BENCHMARK(store<std::atomic<long long>, std::memory_order_release>)->Apply(nalvo::bench::p90);
BENCHMARK(store<nalvo::atomic<long long>, std::memory_order_release>)->Apply(nalvo::bench::p90);
BENCHMARK(store<std::atomic<pair>, std::memory_order_release>)->Apply(nalvo::bench::p90);
BENCHMARK(store<nalvo::atomic<pair>, std::memory_order_release>)->Apply(nalvo::bench::p90);
BENCHMARK(fetch_add<std::atomic<long long>>)->Apply(nalvo::bench::p90);
BENCHMARK(fetch_add<nalvo::atomic<long long>>)->Apply(nalvo::bench::p90);
BENCHMARK(compare_exchange<std::atomic<long long>>)->Apply(nalvo::bench::p90);
BENCHMARK(compare_exchange<nalvo::atomic<long long>>)->Apply(nalvo::bench::p90);

BENCHMARK(ref_load<std::atomic_ref<std::uint64_t>, std::uint64_t>)->Apply(nalvo::bench::p90);
BENCHMARK(ref_load<nalvo::atomic_ref<std::uint64_t>, std::uint64_t>)->Apply(nalvo::bench::p90);
BENCHMARK(ref_load<std::atomic_ref<bytes8>, bytes8>)->Apply(nalvo::bench::p90);
BENCHMARK(ref_load<nalvo::atomic_ref<bytes8>, bytes8>)->Apply(nalvo::bench::p90);

BENCHMARK(big_bare_load)->Apply(nalvo::bench::p90);
BENCHMARK(big_nalvo_load)->Apply(nalvo::bench::p90);
BENCHMARK(big_bare_store)->Apply(nalvo::bench::p90);
BENCHMARK(big_nalvo_store)->Apply(nalvo::bench::p90);
BENCHMARK(big_bare_compare_exchange)->Apply(nalvo::bench::p90);
BENCHMARK(big_nalvo_compare_exchange)->Apply(nalvo::bench::p90);

BENCHMARK(big_increments<std::atomic<big>>)->RangeMultiplier(2)->Range(1, 8)->UseRealTime()->Apply(nalvo::bench::p90);
BENCHMARK(big_increments<nalvo::atomic<big>>)->RangeMultiplier(2)->Range(1, 8)->UseRealTime()->Apply(nalvo::bench::p90);

BENCHMARK(shared_ptr_load<std::atomic<std::shared_ptr<int>>>)->Apply(one_and_four_threads);
BENCHMARK(shared_ptr_load<nalvo::atomic<std::shared_ptr<int>>>)->Apply(one_and_four_threads);
BENCHMARK(shared_ptr_store<std::atomic<std::shared_ptr<int>>>)->Apply(one_and_four_threads);
BENCHMARK(shared_ptr_store<nalvo::atomic<std::shared_ptr<int>>>)->Apply(one_and_four_threads);
BENCHMARK(shared_ptr_compare_exchange<std::atomic<std::shared_ptr<int>>>)->Apply(one_and_four_threads);
BENCHMARK(shared_ptr_compare_exchange<nalvo::atomic<std::shared_ptr<int>>>)->Apply(one_and_four_threads);

BENCHMARK(double_fetch_max<loop_max>)->Arg(1)->Arg(4)->UseRealTime()->Apply(nalvo::bench::p90);
BENCHMARK(double_fetch_max<loop_max_writing>)->Arg(1)->Arg(4)->UseRealTime()->Apply(nalvo::bench::p90);
BENCHMARK(double_fetch_max<member_max>)->Arg(1)->Arg(4)->UseRealTime()->Apply(nalvo::bench::p90);
BENCHMARK(counter_consumer<false>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(counter_consumer<true>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);

BENCHMARK(ping_pong<nalvo_int_channel>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<nalvo_value_int_channel>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<nalvo_sleeping_int_channel>)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<nalvo_sleeping_value_int_channel>)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<nalvo_timed_channel<int>>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<std_channel<int>>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<raw_condition_channel>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<nalvo_int_channel, nalvo::bench::sides_on::one_cpu>)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<std_channel<int>, nalvo::bench::sides_on::one_cpu>)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(nalvo::bench::p90);
#if defined(_WIN32)
BENCHMARK(ping_pong<wait_on_address_channel>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
#endif
BENCHMARK(ping_pong<nalvo_pair_channel>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<nalvo_big_channel>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<nalvo_timed_channel<big>>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);
BENCHMARK(ping_pong<std_channel<big>>)->UseRealTime()->Unit(benchmark::kMicrosecond)->Apply(nalvo::bench::p90);

BENCHMARK(notify_one_nobody_waiting<std::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(notify_one_nobody_waiting<nalvo::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(notify_one_nobody_waiting<nalvo::atomic<pair>>)->Apply(nalvo::bench::p90);
BENCHMARK(notify_one_nobody_waiting<nalvo::atomic<big>>)->Apply(nalvo::bench::p90);
BENCHMARK(notify_all_nobody_waiting<std::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(notify_all_nobody_waiting<nalvo::atomic<int>>)->Apply(nalvo::bench::p90);
BENCHMARK(notify_all_nobody_waiting<nalvo::atomic<pair>>)->Apply(nalvo::bench::p90);
BENCHMARK(notify_all_nobody_waiting<nalvo::atomic<big>>)->Apply(nalvo::bench::p90);
BENCHMARK(shared_loads<nalvo::atomic<std::uint64_t>>)->DenseRange(1, 4)->Apply(nalvo::bench::p90);
BENCHMARK(shared_loads<nalvo::atomic<pair>>)->DenseRange(1, 4)->Apply(nalvo::bench::p90);
BENCHMARK(bucket_lock_unlock)->Apply(nalvo::bench::p90);
#if defined(_WIN32)
BENCHMARK(native_wake_single)->Apply(nalvo::bench::p90);
#endif

BENCHMARK_MAIN();
