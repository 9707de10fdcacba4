// Hand-offs from a waking thread to a waiting one through each coordination
// type, the toolchain's std:: ones and nalvo's, on objects that the program
// owns. scripts/std_lost_wakes.sh builds this twice: into the program, and
// into a DLL whose own copy of every inline function (libstdc++'s waiter
// table among them) wakes from there.
#pragma once

#include <nalvo/atomic.hpp>
#include <nalvo/barrier.hpp>
#include <nalvo/latch.hpp>
#include <nalvo/semaphore.hpp>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <latch>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

namespace lost_wakes {

enum class type : int {
    std_counting_semaphore,
    std_binary_semaphore,
    std_latch,
    std_barrier,
    std_atomic_int,
    nalvo_counting_semaphore,
    nalvo_binary_semaphore,
    nalvo_latch,
    nalvo_barrier,
    nalvo_atomic_int,
    nalvo_atomic_32_bytes,
};
inline constexpr char const* type_names[] = {
    "std::counting_semaphore",   "std::binary_semaphore",   "std::latch",   "std::barrier",   "std::atomic<int>",
    "nalvo::counting_semaphore", "nalvo::binary_semaphore", "nalvo::latch", "nalvo::barrier", "nalvo::atomic<int>",
    "nalvo::atomic<32 bytes>",
};
inline constexpr int type_count = sizeof(type_names) / sizeof(type_names[0]);

struct quad {
    std::uint64_t a, b, c, d;
};

// What one run hands over: hand-off i lets the waiter pass its i-th wait.
struct shared {
    explicit shared(int hand_offs) : n(hand_offs) {
        for (int i = 0; i < n; ++i) {
            std_latches.push_back(std::make_unique<std::latch>(1));
            nalvo_latches.push_back(std::make_unique<nalvo::latch>(1));
        }
    }
    int const n;
    // Hand-offs the waiter has passed; the waker waits for i here (polling,
    // no atomic wait) before it lets the waiter pass its i-th wait.
    std::atomic<int> passed{0};
    std::counting_semaphore<> std_counting{0};
    std::binary_semaphore std_binary{0};
    std::vector<std::unique_ptr<std::latch>> std_latches;
    std::barrier<> std_barrier{2};
    std::atomic<int> std_value{0};
    nalvo::counting_semaphore<> nalvo_counting{0};
    nalvo::binary_semaphore nalvo_binary{0};
    std::vector<std::unique_ptr<nalvo::latch>> nalvo_latches;
    nalvo::barrier<> nalvo_barrier{2};
    nalvo::atomic<int> nalvo_value{0};
    nalvo::atomic<quad> nalvo_quad{quad{0, 0, 0, 0}};
};

// The waiter's i-th wait: acquire, wait, arrive_and_wait, or wait on i.
inline void wait_side(type t, shared& s, int i) {
    auto const u = static_cast<std::size_t>(i);
    switch (t) {
    case type::std_counting_semaphore: s.std_counting.acquire(); break;
    case type::std_binary_semaphore: s.std_binary.acquire(); break;
    case type::std_latch: s.std_latches[u]->wait(); break;
    case type::std_barrier: s.std_barrier.arrive_and_wait(); break;
    case type::std_atomic_int: s.std_value.wait(i); break;
    case type::nalvo_counting_semaphore: s.nalvo_counting.acquire(); break;
    case type::nalvo_binary_semaphore: s.nalvo_binary.acquire(); break;
    case type::nalvo_latch: s.nalvo_latches[u]->wait(); break;
    case type::nalvo_barrier: s.nalvo_barrier.arrive_and_wait(); break;
    case type::nalvo_atomic_int: s.nalvo_value.wait(i); break;
    case type::nalvo_atomic_32_bytes: s.nalvo_quad.wait(quad{static_cast<std::uint64_t>(i), 0, 0, 0}); break;
    }
}

// The waker's i-th wake: release, count_down, arrive, or store i + 1 and notify.
inline void wake_side(type t, shared& s, int i) {
    auto const u = static_cast<std::size_t>(i);
    switch (t) {
    case type::std_counting_semaphore: s.std_counting.release(); break;
    case type::std_binary_semaphore: s.std_binary.release(); break;
    case type::std_latch: s.std_latches[u]->count_down(); break;
    case type::std_barrier: (void)s.std_barrier.arrive(); break;
    case type::std_atomic_int:
        s.std_value.store(i + 1);
        s.std_value.notify_one();
        break;
    case type::nalvo_counting_semaphore: s.nalvo_counting.release(); break;
    case type::nalvo_binary_semaphore: s.nalvo_binary.release(); break;
    case type::nalvo_latch: s.nalvo_latches[u]->count_down(); break;
    case type::nalvo_barrier: (void)s.nalvo_barrier.arrive(); break;
    case type::nalvo_atomic_int:
        s.nalvo_value.store(i + 1);
        s.nalvo_value.notify_one();
        break;
    case type::nalvo_atomic_32_bytes:
        s.nalvo_quad.store(quad{static_cast<std::uint64_t>(i) + 1, 0, 0, 0});
        s.nalvo_quad.notify_one();
        break;
    }
}

// The waking thread's loop: each wake once the waiter has passed the one
// before; with `asleep`, 2 ms after that, so that the waiter has surely
// gone to sleep (it spins for microseconds).
inline void wake_all(type t, shared& s, bool asleep) {
    for (int i = 0; i < s.n; ++i) {
        while (s.passed.load() != i) {
            std::this_thread::yield();
        }
        if (asleep) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        wake_side(t, s, i);
    }
}

} // namespace lost_wakes

// The DLL's waking loop (waker.cpp, built with LOST_WAKES_DLL).
#if defined(LOST_WAKES_DLL)
#define LOST_WAKES_API __declspec(dllexport)
#else
#define LOST_WAKES_API __declspec(dllimport)
#endif
extern "C" LOST_WAKES_API void lost_wakes_wake_all(int t, lost_wakes::shared* s, bool asleep);
