// Pins benchmark threads to chosen CPUs, so that the two sides of a
// ping-pong always run on distinct cores and the figures do not move with
// the scheduler's placement.
#pragma once

#include <cstddef>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#endif

namespace nalvo::bench {

// Two distinct CPUs that the calling thread may run on, or {-1, -1} if it may
// run on only one (then nothing is pinned).
inline std::pair<int, int> two_cpus() {
    int found[2] = {-1, -1};
    int n = 0;
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    for (int cpu = 0; cpu < 64 && n < 2; ++cpu) {
        if (process & (DWORD_PTR{1} << cpu)) {
            found[n++] = cpu;
        }
    }
#else
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && n < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            found[n++] = static_cast<int>(cpu);
        }
    }
#endif
    return n == 2 ? std::pair<int, int>{found[0], found[1]} : std::pair<int, int>{-1, -1};
}

// Pins the calling thread to `cpu` (-1: leaves it as it is) for the scope's
// lifetime, then gives it back the CPUs it had.
class pin_scope {
public:
    explicit pin_scope(int cpu) : pinned_(cpu >= 0) {
        if (!pinned_) {
            return;
        }
#if defined(_WIN32)
        saved_ = SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << cpu);
#else
        pthread_getaffinity_np(pthread_self(), sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<std::size_t>(cpu), &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
#endif
    }
    pin_scope(pin_scope const&) = delete;
    pin_scope& operator=(pin_scope const&) = delete;
    ~pin_scope() {
        if (!pinned_) {
            return;
        }
#if defined(_WIN32)
        SetThreadAffinityMask(GetCurrentThread(), saved_);
#else
        pthread_setaffinity_np(pthread_self(), sizeof saved_, &saved_);
#endif
    }

private:
    bool pinned_;
#if defined(_WIN32)
    DWORD_PTR saved_ = 0;
#else
    cpu_set_t saved_{};
#endif
};

} // namespace nalvo::bench
