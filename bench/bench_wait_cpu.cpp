// CPU time that a thread burns in wait() while nobody notifies it for a
// second: the bounded spin, then nothing until the wake. One line per
// mechanism; the figures are the waiting thread's own CPU time.
// Then the cost of a time-out: 200 wait_for(100 ms) that expire, per
// mechanism, beside 200 sleep_for(100 ms): CPU burned per expiry and how
// late each returns (median and 99th percentile), all run side by side.
#include <nalvo/atomic.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// The calling thread's CPU time in microseconds, from Linux's scheduler
// statistics (nanoseconds; under Wine reached through the drive that maps the
// Unix root, where GetThreadTimes would count 10 ms ticks). The file stays
// open and unbuffered, so a reading costs one read call.
class thread_clock {
public:
    thread_clock() : file_(std::fopen(path, "r")) {
        if (file_ != nullptr) {
            std::setvbuf(file_, nullptr, _IONBF, 0);
        }
    }
    thread_clock(thread_clock const&) = delete;
    thread_clock& operator=(thread_clock const&) = delete;
    ~thread_clock() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    bool ok() const { return file_ != nullptr; }
    double now_us() {
        unsigned long long ns = 0;
        std::rewind(file_);
        return std::fscanf(file_, "%llu", &ns) == 1 ? static_cast<double>(ns) / 1e3 : -1.0;
    }

private:
#if defined(_WIN32)
    static constexpr char const* path = "Z:\\proc\\thread-self\\schedstat";
#else
    static constexpr char const* path = "/proc/thread-self/schedstat";
#endif
    std::FILE* file_;
};

struct big {
    std::uint64_t a, b, c, d;
};

template <class T>
void measure(char const* name, T initial, T changed) {
    static nalvo::atomic<T> object;
    object.store(initial);
    double burned = 0;
    std::thread waiter([&] {
        thread_clock clock;
        if (!clock.ok()) {
            burned = -1;
            return;
        }
        // What a reading itself costs, taken off the result.
        double const first = clock.now_us();
        double const cost = clock.now_us() - first;
        double const before = clock.now_us();
        object.wait(initial);
        burned = clock.now_us() - before - cost;
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    object.store(changed);
    object.notify_one();
    waiter.join();
    if (burned < 0) {
        std::printf("%-40s no per-thread CPU clock here\n", name);
    } else {
        std::printf("%-40s %8.1f us of CPU in a 1 s wait\n", name, burned);
    }
}

// ---- The cost of a time-out ----------------------------------------------------

constexpr int expiries = 200;
constexpr std::chrono::milliseconds expiry_wait{100};

// Median and 99th percentile (nearest rank) of `values`.
struct spread {
    double median;
    double p99;
};
spread spread_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto const at = [&](double q) {
        return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
    };
    return {at(0.5), at(0.99)};
}

struct expiry_figures {
    std::vector<double> cpu_us;
    std::vector<double> late_us; // return time - (start + 100 ms)
    int early = 0;               // returns before the deadline: must stay 0
    int wrong = 0;               // wait_for returned true: must stay 0
    bool no_clock = false;
};

// `wait()` returns false on a time-out; it runs `expiries` times on this thread.
template <class Wait>
void time_expiries(expiry_figures& out, Wait wait) {
    thread_clock clock;
    if (!clock.ok()) {
        out.no_clock = true;
        return;
    }
    double const first = clock.now_us();
    double const cost = clock.now_us() - first;
    for (int i = 0; i < expiries; ++i) {
        double const cpu_before = clock.now_us();
        auto const start = std::chrono::steady_clock::now();
        bool const changed = wait();
        auto const end = std::chrono::steady_clock::now();
        out.cpu_us.push_back(clock.now_us() - cpu_before - cost);
        auto const late = std::chrono::duration<double, std::micro>(end - (start + expiry_wait)).count();
        out.late_us.push_back(late);
        out.early += late < 0 ? 1 : 0;
        out.wrong += changed ? 1 : 0;
    }
}

void report_expiries(char const* name, expiry_figures const& f) {
    if (f.no_clock) {
        std::printf("%-40s no per-thread CPU clock here\n", name);
        return;
    }
    spread const cpu = spread_of(f.cpu_us);
    spread const late = spread_of(f.late_us);
    std::printf("%-44s CPU %6.1f us (p99 %6.1f); late %7.1f us (p99 %7.1f); early %d, not timed out %d\n", name,
                cpu.median, cpu.p99, late.median, late.p99, f.early, f.wrong);
}

void measure_expiries(bool native) {
    static nalvo::atomic<int> small{0};
    static nalvo::atomic<big> large{};
    expiry_figures slept, on_small, on_large;
    std::thread sleeper([&] {
        time_expiries(slept, [] {
            std::this_thread::sleep_for(expiry_wait);
            return false;
        });
    });
    std::thread small_waiter([&] { time_expiries(on_small, [] { return small.wait_for(0, expiry_wait); }); });
    std::thread large_waiter([&] { time_expiries(on_large, [] { return large.wait_for(big{}, expiry_wait); }); });
    sleeper.join();
    small_waiter.join();
    large_waiter.join();
    std::printf("per expiry of a 100 ms wait, %d each, side by side:\n", expiries);
    report_expiries("baseline: std::this_thread::sleep_for", slept);
    report_expiries(native ? "atomic<int>::wait_for (WaitOnAddress)" : "atomic<int>::wait_for (pool wait list)",
                    on_small);
    report_expiries("atomic<32-byte>::wait_for (pool wait list)", on_large);
}

} // namespace

// The floor: the same reading around a plain one-second sleep.
void measure_sleep() {
    double burned = 0;
    std::thread sleeper([&] {
        thread_clock clock;
        double const first = clock.now_us();
        double const cost = clock.now_us() - first;
        double const before = clock.now_us();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        burned = clock.now_us() - before - cost;
    });
    sleeper.join();
    std::printf("%-40s %8.1f us of CPU in a 1 s sleep\n", "baseline: std::this_thread::sleep_for", burned);
}

int main() {
    measure_sleep();
    bool const native = nalvo::atomics::detail::native_wait_function() != nullptr;
    measure<int>(native ? "atomic<int> (WaitOnAddress)" : "atomic<int> (pool wait list)", 0, 1);
    measure<big>("atomic<32-byte struct> (pool wait list)", big{}, big{1, 0, 0, 0});
    measure_expiries(native);
    return 0;
}
