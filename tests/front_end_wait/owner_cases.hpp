// The wait suites' cases over atomic<shared_ptr<int>> and atomic<weak_ptr<int>>
// (the interface of wait_cases.hpp). Their values share what a wait that
// compared only half of the rule would take for equality: v(1) stores v(0)'s
// pointer with another control block, v(2) shares v(0)'s control block with
// another pointer, so a wait comparing pointers only sleeps through the
// store of v(1), one comparing control blocks only through that of v(2).
#pragma once

#include <nalvo/atomic.hpp>

#include <memory>
#include <utility>

namespace nalvo::test::wait_cases {

template <class P>
struct owner_case {
    static constexpr char const* name =
        nalvo::atomics::detail::shared_owner<P> ? "atomic_shared_ptr" : "atomic_weak_ptr";
    using value = P;
    using waited = P; // the pool's wait lists, as for any 16-byte object waited on there
    struct object {
        nalvo::atomic<P> a;
        explicit object(P v) : a(std::move(v)) {}
    };
    // Owners that live as long as the process: a weak value never expires.
    static value v(int n) {
        struct owners {
            std::shared_ptr<std::pair<int, int>> pair = std::make_shared<std::pair<int, int>>(0, 0);
            std::shared_ptr<int> other = std::make_shared<int>(0);
            std::shared_ptr<int> values[3] = {std::shared_ptr<int>(pair, &pair->first),
                                              std::shared_ptr<int>(other, &pair->first),
                                              std::shared_ptr<int>(pair, &pair->second)};
        };
        static owners const all;
        return value(all.values[n]);
    }
    static void const volatile* address(object const& o) { return &o.a; }
    static void wait(object const& o, value old) { o.a.wait(std::move(old)); }
    template <class D>
    static bool wait_for(object const& o, value old, D rel) {
        return o.a.wait_for(std::move(old), rel);
    }
    template <class T>
    static bool wait_until(object const& o, value old, T abs) {
        return o.a.wait_until(std::move(old), abs, std::memory_order_acquire);
    }
    static void store(object& o, value v) { o.a.store(std::move(v)); }
    static void notify_one(object& o) { o.a.notify_one(); }
    static void notify_all(object& o) { o.a.notify_all(); }
};

} // namespace nalvo::test::wait_cases
