// One hand-off through each coordination type: the waiting side blocks until
// the waking side lets it go. Compiled into every module that takes a side
// (the test program and the partner library each get their own copy), so a
// hand-off between two modules runs the two sides' code from two modules.
#pragma once

#include <nalvo/barrier.hpp>
#include <nalvo/latch.hpp>
#include <nalvo/semaphore.hpp>

#include <chrono>
#include <string>

namespace nalvo::test::coordination {

enum class kind : int { counting_semaphore, binary_semaphore, latch, barrier };
// How the waiting side waits: untimed, or timed with a far deadline
// (try_*_for on steady_clock, try_*_until on system_clock).
enum class how : int { untimed, for_steady, until_system };

// The objects' types: the barrier's phase has two participants, one per side.
using counting = nalvo::counting_semaphore<>;
using binary = nalvo::binary_semaphore;
using latch = nalvo::latch;
using barrier = nalvo::barrier<>;

inline constexpr std::chrono::hours far{1};

inline std::string name_of(kind k) {
    switch (k) {
    case kind::counting_semaphore: return "counting_semaphore";
    case kind::binary_semaphore: return "binary_semaphore";
    case kind::latch: return "latch";
    case kind::barrier: return "barrier";
    }
    return "?";
}
inline std::string name_of(how h) {
    switch (h) {
    case how::untimed: return "untimed";
    case how::for_steady: return "for_steady";
    case how::until_system: return "until_system";
    }
    return "?";
}

template <class Wait, class For, class Until>
bool timed_as(how h, Wait wait, For wait_for, Until wait_until) {
    switch (h) {
    case how::untimed: wait(); return true;
    case how::for_steady: return wait_for(far);
    case how::until_system: return wait_until(std::chrono::system_clock::now() + far);
    }
    return false;
}

// A semaphore's acquire, as `h` says.
template <class Semaphore>
bool acquire_as(how h, Semaphore& s) {
    return timed_as(
        h, [&] { s.acquire(); }, [&](auto rel) { return s.try_acquire_for(rel); },
        [&](auto abs) { return s.try_acquire_until(abs); });
}

// The waiting side on `object` (of kind k's type): acquire, wait, or
// arrive_and_wait. False when a timed wait reported a time-out.
inline bool wait_side(kind k, void* object, how h) {
    switch (k) {
    case kind::counting_semaphore: return acquire_as(h, *static_cast<counting*>(object));
    case kind::binary_semaphore: return acquire_as(h, *static_cast<binary*>(object));
    case kind::latch: {
        auto& l = *static_cast<latch*>(object);
        return timed_as(
            h, [&] { l.wait(); }, [&](auto rel) { return l.try_wait_for(rel); },
            [&](auto abs) { return l.try_wait_until(abs); });
    }
    case kind::barrier: {
        auto& b = *static_cast<barrier*>(object);
        barrier::arrival_token token = b.arrive();
        return timed_as(
            h, [&] { b.wait(std::move(token)); }, [&](auto rel) { return b.try_wait_for(token, rel); },
            [&](auto abs) { return b.try_wait_until(token, abs); });
    }
    }
    return false;
}

// The waking side: release(), count_down(), or the phase's other arrival.
inline void wake_side(kind k, void* object) {
    switch (k) {
    case kind::counting_semaphore: static_cast<counting*>(object)->release(); return;
    case kind::binary_semaphore: static_cast<binary*>(object)->release(); return;
    case kind::latch: static_cast<latch*>(object)->count_down(); return;
    case kind::barrier: (void)static_cast<barrier*>(object)->arrive(); return;
    }
}

// Either side, as one module offers them.
struct module_sides {
    char const* name;
    bool (*wait)(kind k, void* object, how h);
    void (*wake)(kind k, void* object);
};

} // namespace nalvo::test::coordination

// The partner library's sides (tests/coordination/partner.cpp, which
// defines NALVO_COORDINATION_PARTNER_BUILDING).
#if !defined(_WIN32)
#define NALVO_COORDINATION_PARTNER_API __attribute__((visibility("default")))
#elif defined(NALVO_COORDINATION_PARTNER_BUILDING)
#define NALVO_COORDINATION_PARTNER_API __declspec(dllexport)
#else
#define NALVO_COORDINATION_PARTNER_API __declspec(dllimport)
#endif
extern "C" NALVO_COORDINATION_PARTNER_API nalvo::test::coordination::module_sides const* coordination_partner();
