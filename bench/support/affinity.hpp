// CPU placement for benchmarks whose figures depend on it: the two sides of
// a ping-pong go to two distinct CPUs, so that every round trip crosses
// between cores the same way instead of wherever the scheduler puts them.
#pragma once

#include <cstdint>
#include <string>

namespace nalvo::bench {

// Two distinct CPUs of the process's allowed set, or none (first < 0) when
// only one is allowed. Chosen once, before anything is pinned.
struct cpu_pair {
    int first = -1;
    int second = -1;
};
cpu_pair ping_pong_cpus() noexcept;

// "pinned to CPUs a,b", or why the sides run unpinned: for a benchmark's label.
std::string describe(cpu_pair cpus);

// Pins the calling thread to `cpu` for its lifetime and then restores the
// thread's previous affinity. Does nothing for cpu < 0.
class pinned_thread {
public:
    explicit pinned_thread(int cpu) noexcept;
    ~pinned_thread();
    pinned_thread(pinned_thread const&) = delete;
    pinned_thread& operator=(pinned_thread const&) = delete;

private:
    bool pinned_ = false;
    std::uint64_t previous_[16] = {}; // the previous mask, up to 1024 CPUs
};

} // namespace nalvo::bench
