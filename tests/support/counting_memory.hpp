// Test build substitute for the platform layer's memory functions: counts
// every allocation and release, and fails the next one of a kind on demand.
#pragma once

#include <atomic>

namespace nalvo::test {

struct memory_counters {
    std::atomic<long> list_allocations{0};
    std::atomic<long> list_releases{0};
    std::atomic<long> wait_state_allocations{0};
    std::atomic<long> wait_state_releases{0};
    std::atomic<bool> fail_next_list{false};
    std::atomic<bool> fail_next_wait_state{false};

    long allocations() const { return list_allocations.load() + wait_state_allocations.load(); }
    long releases() const { return list_releases.load() + wait_state_releases.load(); }
};

extern memory_counters memory;

} // namespace nalvo::test
