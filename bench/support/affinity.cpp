/*
 * Picks two CPUs, from an environment variable or else from the current affinity mask, and keeps
 * that pair for the rest of the process. Each side of a benchmark then narrows its own thread to
 * one of them through a scoped object, which holds the old mask until its destructor puts it back.
 * If the mask cannot be changed, the thread simply runs on unpinned.
 */
#include "affinity.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

namespace nalvo::bench {

namespace {

std::vector<int> allowed_cpus() {
    std::vector<int> cpus;
#if defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
        for (int cpu = 0; cpu < 64; ++cpu) {
            if ((process >> cpu) & 1U) {
                cpus.push_back(cpu);
            }
        }
    }
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed query leaves the list empty, which choose() treats like a single CPU: no pair.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(static_cast<int>(cpu));
            }
        }
    }
#endif
    return cpus;
}

cpu_pair choose() {
    std::vector<int> const cpus = allowed_cpus();
    // NALVO_BENCH_CPUS=a,b names the pair, to repeat a run on the same cores.
    if (char const* named = std::getenv("NALVO_BENCH_CPUS")) {
        char* end = nullptr;
        long const a = std::strtol(named, &end, 10);
        if (end != named && *end == ',') {
            long const b = std::strtol(end + 1, nullptr, 10);
            // A value such as "4" or "4,4" is passed over, and the automatic choice below applies.
            if (a != b && a >= 0 && b >= 0 && a < 1024 && b < 1024) {
                return {static_cast<int>(a), static_cast<int>(b)};
            }
        }
    }
    if (cpus.size() < 2) {
        return {};
    }
    // With three or more, leave out the lowest: CPU 0 usually takes most
    // of the machine's interrupts.
    std::size_t const skip = cpus.size() >= 3 ? 1 : 0;
    // Allowed CPUs 0,1,2,3 give 1,2; with just 0,1 nothing is skipped.
    return {cpus[skip], cpus[skip + 1]};
}

} // namespace

cpu_pair ping_pong_cpus() noexcept {
    // Cached because a later query from an already pinned thread would see one CPU and find no
    // pair.
    static cpu_pair const chosen = choose();
    return chosen;
}

std::string describe(cpu_pair cpus) {
    if (cpus.first < 0) {
        return "unpinned: only one CPU allowed";
    }
    return "pinned to CPUs " + std::to_string(cpus.first) + "," + std::to_string(cpus.second);
}

pinned_thread::pinned_thread(int cpu) noexcept {
    if (cpu < 0) {
        return;
    }
#if defined(_WIN32)
    if (cpu >= 64) {
        return;
    }
    DWORD_PTR const previous = SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << cpu);
    if (previous != 0) {
        previous_[0] = previous;
        pinned_ = true;
    }
#else
    if (cpu >= CPU_SETSIZE) {
        return;
    }
    // 16 words of 64 bits are 128 bytes; the memcpy calls rely on the mask fitting.
    static_assert(sizeof previous_ >= sizeof(cpu_set_t));
    cpu_set_t old;
    CPU_ZERO(&old);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(cpu), &one);
    // pid 0: the calling thread only.
    if (sched_getaffinity(0, sizeof old, &old) == 0 && sched_setaffinity(0, sizeof one, &one) == 0) {
        std::memcpy(previous_, &old, sizeof old);
        pinned_ = true;
    }
#endif
}

// Must run on the thread that was pinned, since the calls act on the calling thread.
pinned_thread::~pinned_thread() {
    if (!pinned_) {
        return;
    }
#if defined(_WIN32)
    SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(previous_[0]));
#else
    cpu_set_t old;
    std::memcpy(&old, previous_, sizeof old);
    sched_setaffinity(0, sizeof old, &old);
#endif
}

} // namespace nalvo::bench
