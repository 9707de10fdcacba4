// Atomics that code in other units uses while the program starts: defined,
// with constant initialisers and without constinit, in startup_definitions.cpp;
// used by the start-up code of startup_early.cpp and startup_late.cpp, which
// the program links before and after it, so that whichever order the
// toolchain runs the units' start-up code in, one of them runs first.
#pragma once

#include <nalvo/atomic.hpp>

#include "support/value_table.hpp"

namespace nalvo::test::startup {

// A self-registering plugin: the common use of an atomic head pointer.
struct plugin {
    char const* name;
    plugin* next;
};

inline constexpr int initial_count = 100;
inline constexpr double initial_total = 0.5;
inline constexpr std::uint64_t initial_pair = 10;
inline constexpr std::uint64_t initial_quad = 20;

extern nalvo::atomic<int> count;       // lock-free, builtins
extern nalvo::atomic<plugin*> plugins; // lock-free, pointer
extern nalvo::atomic<double> total;    // lock-free, floating point
extern nalvo::atomic<pair16> pair;     // lock-free, cmpxchg16b
extern nalvo::atomic<quad32> quad;     // the lock pool

// Set by each using unit's start-up code: 1 once it ran.
extern int const early_registered;
extern int const late_registered;

// What each using unit's start-up code does, once.
inline int register_at_startup(plugin& self) {
    count.fetch_add(1);
    self.next = plugins.load();
    while (!plugins.compare_exchange_weak(self.next, &self)) {
    }
    total.fetch_add(1.0);
    pair16 p = pair.load();
    while (!pair.compare_exchange_weak(p, pair16{p.low + 1, p.high + 1})) {
    }
    quad32 q = quad.load();
    while (!quad.compare_exchange_weak(q, quad32{q.a + 1, q.b + 1, q.c + 1, q.d + 1})) {
    }
    return 1;
}

} // namespace nalvo::test::startup
