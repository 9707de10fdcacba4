// CPU time that a thread burns in wait() while nobody notifies it for a
// second: the bounded spin, then nothing until the wake. One line per
// mechanism; the figures are the waiting thread's own CPU time.
#include <nalvo/atomic.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>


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
    return 0;
}
