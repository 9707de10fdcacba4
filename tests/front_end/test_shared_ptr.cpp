// nalvo::atomic<std::shared_ptr<T>> and nalvo::atomic<std::weak_ptr<T>>:
// C++20's members and their equivalence rule (a table of values that share
// a pointer, a control block, both or neither), the reference counts each
// operation leaves, releases that run user code (a deleter, an allocator)
// which takes the same bucket (a release under the lock deadlocks into the
// watchdog), and four threads exchanging and compare-exchanging counted
// objects, each destroyed once.
// The waits run in the wait suites (front_end_wait/owner_cases.hpp).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <nalvo/atomic.hpp>

#include "support/watchdog.hpp"

namespace nt = nalvo::test;
using namespace std::chrono_literals;

namespace {

using shared = std::shared_ptr<int>;
using weak = std::weak_ptr<int>;

// Constant initialisation, checked by the compiler.
constinit nalvo::atomic<shared> constant_default;
constinit nalvo::atomic<shared> constant_null{nullptr};
constinit nalvo::atomic<weak> constant_weak;

template <class P>
constexpr bool interface_as_std() {
    using A = nalvo::atomic<P>;
    static_assert(std::is_same_v<typename A::value_type, P>);
    static_assert(!A::is_always_lock_free);
    static_assert(!std::is_copy_constructible_v<A> && !std::is_copy_assignable_v<A>);
    static_assert(std::is_nothrow_default_constructible_v<A> && std::is_nothrow_constructible_v<A, P>);
    static_assert(noexcept(std::declval<A&>().load())&& noexcept(std::declval<A&>().store(P{}))&& noexcept(
        std::declval<A&>().exchange(P{}))&& noexcept(std::declval<A&>() = P{}));
    static_assert(std::is_convertible_v<A const&, P>);
    static_assert(std::is_same_v<decltype(std::declval<A&>() = P{}), void>);
    return true;
}
static_assert(interface_as_std<shared>() && interface_as_std<weak>());
static_assert(std::is_nothrow_constructible_v<nalvo::atomic<shared>, std::nullptr_t>);
static_assert(!std::is_constructible_v<nalvo::atomic<weak>, std::nullptr_t>);
// A look-alike with a const value is not one: std rejects atomic<T const> too.
static_assert(!nalvo::atomics::detail::owning_pointer<shared const>);
static_assert(!nalvo::atomics::detail::owning_pointer<int*>);
static_assert(nalvo::update_mechanism_of<shared> == nalvo::update_mechanism::lock_pool &&
              nalvo::update_mechanism_of<weak> == nalvo::update_mechanism::lock_pool &&
              !nalvo::waits_on_address_where_available<shared>);

// What the equivalence rule says, written through the public interface:
// the same stored pointer and the same control block (or both empty).
bool same_owner(shared const& a, shared const& b) { return !a.owner_before(b) && !b.owner_before(a); }
bool same_owner(weak const& a, weak const& b) { return !a.owner_before(b) && !b.owner_before(a); }
bool same_as(shared const& a, shared const& b) { return a.get() == b.get() && same_owner(a, b); }
// A weak_ptr's stored pointer shows only through lock(), while it lives.
bool same_as(weak const& a, weak const& b) { return same_owner(a, b) && a.lock().get() == b.lock().get(); }

// Values to compare, and the owners that keep them alive.
struct owners {
    shared one = std::make_shared<int>(1);
    shared two = std::make_shared<int>(2);
    std::shared_ptr<std::pair<int, int>> pair = std::make_shared<std::pair<int, int>>(3, 4);
    shared first{pair, &pair->first};
    shared second{pair, &pair->second};
    shared one_in_twos_block{two, one.get()};           // one's pointer, two's control block
    shared null_with_block{static_cast<int*>(nullptr)}; // owns nothing, has a control block
    shared one_without_block{shared(), one.get()};      // one's pointer, no control block
    weak expired_a = std::make_shared<int>(5);
    weak expired_b = std::make_shared<int>(6);
};

template <class P>
struct equivalence_case {
    char const* name;
    P held;
    P compared;
    bool equivalent;
};

template <class P>
std::vector<equivalence_case<P>> equivalence_cases(owners const& o) {
    std::vector<equivalence_case<P>> cases{
        {"a copy", o.one, shared(o.one), true},
        {"another object", o.one, o.two, false},
        {"the same pointer in another control block", o.one, o.one_in_twos_block, false},
        {"the same control block with another pointer", o.first, o.second, false},
        {"both empty", shared(), shared(), true},
        {"empty and a null pointer with a control block", shared(), o.null_with_block, false},
        {"the same pointer without a control block", o.one_without_block, shared(shared(), o.one.get()), true},
        {"a pointer with and without a control block", o.one, o.one_without_block, false},
    };
    if constexpr (std::is_same_v<P, weak>) {
        cases.push_back({"the same expired owner", o.expired_a, o.expired_a, true});
        // lock() makes both empty: only the control blocks tell them apart.
        cases.push_back({"two expired owners", o.expired_a, o.expired_b, false});
    }
    return cases;
}

// The four compare-exchange forms. The weak ones may fail spuriously,
// leaving `expected` equivalent: they retry until a verdict.
template <class P>
using exchange_form = std::function<bool(nalvo::atomic<P>&, P&, P)>;
template <class P>
std::vector<std::pair<char const*, exchange_form<P>>> exchange_forms() {
    constexpr auto acq_rel = std::memory_order_acq_rel;
    constexpr auto acquire = std::memory_order_acquire;
    return {
        {"strong", [](nalvo::atomic<P>& a, P& e, P d) { return a.compare_exchange_strong(e, std::move(d)); }},
        {"strong(success, failure)",
         [=](nalvo::atomic<P>& a, P& e, P d) { return a.compare_exchange_strong(e, std::move(d), acq_rel, acquire); }},
        {"weak",
         [](nalvo::atomic<P>& a, P& e, P d) {
             P const before = e;
             while (!a.compare_exchange_weak(e, d)) {
                 if (!same_as(e, before)) {
                     return false;
                 }
             }
             return true;
         }},
        {"weak(success, failure)",
         [=](nalvo::atomic<P>& a, P& e, P d) {
             P const before = e;
             while (!a.compare_exchange_weak(e, d, acq_rel, acquire)) {
                 if (!same_as(e, before)) {
                     return false;
                 }
             }
             return true;
         }},
    };
}

template <class P>
class AtomicOwner : public ::testing::Test {};
using owner_types = ::testing::Types<shared, weak>;
struct owner_names {
    template <class P>
    static std::string GetName(int) {
        return std::is_same_v<P, shared> ? "shared_ptr" : "weak_ptr";
    }
};
TYPED_TEST_SUITE(AtomicOwner, owner_types, owner_names);

// Each compare-exchange form, and the waits, on every pair of the table: an
// equivalent `expected` is replaced; any other is given the value held; a
// wait on an equivalent `old` times out, on any other it returns at once.
TYPED_TEST(AtomicOwner, CompareExchangeAndWaitFollowTheEquivalenceRule) {
    using P = TypeParam;
    nt::watchdog const guard("equivalence rule", nt::hang_limit);
    owners const o;
    shared const replacement = std::make_shared<int>(7);
    for (auto const& c : equivalence_cases<P>(o)) {
        for (auto const& [form, exchange] : exchange_forms<P>()) {
            SCOPED_TRACE(std::string(c.name) + ", " + form);
            nalvo::atomic<P> a(c.held);
            P expected = c.compared;
            EXPECT_EQ(exchange(a, expected, P(replacement)), c.equivalent);
            if (c.equivalent) {
                EXPECT_TRUE(same_as(a.load(), P(replacement)));
                EXPECT_TRUE(same_as(expected, c.compared)) << "a successful exchange changed expected";
            } else {
                EXPECT_TRUE(same_as(a.load(), c.held)) << "a failed exchange changed the value";
                EXPECT_TRUE(same_as(expected, c.held)) << "expected was not given the value held";
            }
        }
        SCOPED_TRACE(c.name);
        nalvo::atomic<P> const a(c.held);
        EXPECT_EQ(a.wait_for(c.compared, 0ms), !c.equivalent);
        EXPECT_EQ(a.wait_for(c.compared, 5ms), !c.equivalent);
        EXPECT_EQ(a.wait_until(c.compared, std::chrono::steady_clock::now() + 5ms), !c.equivalent);
        if (!c.equivalent) {
            a.wait(c.compared); // returns at once
        }
    }
}

// The members beside compare-exchange, and the counts they leave: under
// the lock only the copies that load and a failed compare-exchange return
// add one; nothing is leaked or released twice.
TYPED_TEST(AtomicOwner, MembersMoveValuesAndLeaveTheCountsRight) {
    using P = TypeParam;
    constexpr bool is_shared = std::is_same_v<P, shared>;
    constexpr long held = is_shared ? 1 : 0; // what the atomic's hold adds to use_count()
    shared const x = std::make_shared<int>(1);
    shared const y = std::make_shared<int>(2);
    shared const z = std::make_shared<int>(3);

    nalvo::atomic<P> a;
    EXPECT_FALSE(a.is_lock_free());
    EXPECT_FALSE(nalvo::atomic_is_lock_free(&a));
    EXPECT_EQ(nalvo::wait_mechanism_of<P>(), nalvo::wait_mechanism::wait_lists);
    EXPECT_TRUE(same_as(a.load(), P()));
    a.store(P(x));
    EXPECT_EQ(x.use_count(), 1 + held);
    EXPECT_TRUE(same_as(a.load(std::memory_order_acquire), P(x)));
    EXPECT_TRUE(same_as(static_cast<P>(a), P(x)));
    a = P(y);
    EXPECT_EQ(x.use_count(), 1) << "the value a store replaced was not released";
    EXPECT_EQ(y.use_count(), 1 + held);
    P const before = a.exchange(P(z), std::memory_order_acq_rel);
    EXPECT_TRUE(same_as(before, P(y)));
    EXPECT_EQ(y.use_count(), 1 + held) << "held by `before` alone";
    EXPECT_EQ(z.use_count(), 1 + held);

    P expected(x);
    EXPECT_FALSE(a.compare_exchange_strong(expected, P(y)));
    EXPECT_TRUE(same_as(expected, P(z)));
    EXPECT_EQ(z.use_count(), 1 + 2 * held) << "the value held and its copy in expected";
    EXPECT_EQ(x.use_count(), 1) << "expected's value before was not released";
    EXPECT_TRUE(a.compare_exchange_strong(expected, P(y)));
    expected = P();
    EXPECT_EQ(z.use_count(), 1) << "the value a compare-exchange replaced was not released";

    nalvo::atomic_store(&a, P(x));
    EXPECT_TRUE(same_as(nalvo::atomic_load(&a), P(x)));
    EXPECT_TRUE(same_as(nalvo::atomic_exchange(&a, P()), P(x)));
    EXPECT_EQ(x.use_count(), 1);
    if constexpr (is_shared) {
        a = x;
        a = nullptr;
        EXPECT_EQ(a.load(), nullptr);
        EXPECT_EQ(x.use_count(), 1);
        nalvo::atomic<shared> const from_null(nullptr);
        EXPECT_EQ(from_null.load(), nullptr);
    }
    {
        nalvo::atomic<P> const holding{P(y)};
        EXPECT_EQ(y.use_count(), 1 + 2 * held);
    }
    EXPECT_EQ(y.use_count(), 1 + held) << "the destructor did not release the value";
    EXPECT_TRUE(same_as(constant_default.load(), shared()) && same_as(constant_null.load(), shared()) &&
                same_as(constant_weak.load(), weak()));
}

// ---- Releases outside the lock ---------------------------------------------

struct quad {
    std::uint64_t a, b, c, d;
};

// An atomic<shared_ptr>, an atomic<weak_ptr> and a pool-locked atomic in one
// cache line: one bucket.
struct alignas(64) same_bucket {
    nalvo::atomic<shared> pointer;
    nalvo::atomic<weak> observer;
    nalvo::atomic<quad> neighbour;

    // What the user code below does: run under the bucket's lock, it would
    // wait for that lock for ever (it is not recursive).
    void use_every_object() {
        (void)pointer.load();
        (void)observer.load();
        neighbour.store(quad{1, 2, 3, 4});
    }
};

// A value whose deleter uses the bucket's objects when the last shared_ptr
// goes.
shared reentrant_value(same_bucket& s, int& released) {
    return shared(new int(1), [&s, &released](int* p) {
        s.use_every_object();
        delete p;
        ++released;
    });
}

// An allocator that uses the bucket's objects when it frees: the control
// block of allocate_shared goes through it when the last weak_ptr goes.
template <class T>
struct reentrant_allocator {
    using value_type = T;
    same_bucket* s;
    int* released;
    reentrant_allocator(same_bucket* b, int* r) : s(b), released(r) {}
    template <class U>
    reentrant_allocator(reentrant_allocator<U> const& other) : s(other.s), released(other.released) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) {
        s->use_every_object();
        std::allocator<T>().deallocate(p, n);
        ++*released;
    }
    template <class U>
    bool operator==(reentrant_allocator<U> const& other) const {
        return s == other.s;
    }
};
// An expired weak_ptr, the last reference to its control block.
weak reentrant_value_weak(same_bucket& s, int& released) {
    return weak(std::allocate_shared<int>(reentrant_allocator<int>(&s, &released), 1));
}

// Every operation that gives up a value's last reference: store, the
// assignments, exchange (the result dropped), a failed compare-exchange
// (expected held the last one). `last(s, released)` makes such a value.
template <class P>
void expect_releases_after_the_unlock(same_bucket& s, nalvo::atomic<P>& a, P (*last)(same_bucket&, int&)) {
    using operation = std::function<void(int&)>;
    std::vector<std::pair<char const*, operation>> operations{
        {"store",
         [&](int& released) {
             a.store(last(s, released));
             a.store(P());
         }},
        {"operator=",
         [&](int& released) {
             a = last(s, released);
             a = P();
         }},
        {"exchange",
         [&](int& released) {
             a.store(last(s, released));
             (void)a.exchange(P());
         }},
        {"a failed compare_exchange_strong",
         [&](int& released) {
             P expected = last(s, released);
             EXPECT_FALSE(a.compare_exchange_strong(expected, P()));
         }},
    };
    if constexpr (std::is_same_v<P, shared>) {
        operations.push_back({"operator=(nullptr)", [&](int& released) {
                                  a.store(last(s, released));
                                  a = nullptr;
                              }});
    }
    for (auto const& [name, run] : operations) {
        SCOPED_TRACE(name);
        a.store(P());
        int released = 0;
        run(released);
        EXPECT_EQ(released, 1);
    }
}

TEST(AtomicSharedPtrRelease, UserCodeThatTakesTheSameBucketRunsAfterTheUnlock) {
    nt::watchdog const guard("a release taking the same bucket", nt::hang_limit);
    same_bucket s;
    ASSERT_EQ(nalvo::lock_pool_bucket(&s.pointer), nalvo::lock_pool_bucket(&s.neighbour));
    ASSERT_EQ(nalvo::lock_pool_bucket(&s.observer), nalvo::lock_pool_bucket(&s.neighbour));
    {
        SCOPED_TRACE("shared_ptr, a deleter");
        expect_releases_after_the_unlock(s, s.pointer, &reentrant_value);
    }
    {
        SCOPED_TRACE("weak_ptr, an allocator's deallocate");
        expect_releases_after_the_unlock(s, s.observer, &reentrant_value_weak);
    }
}

// ---- Four threads, every object destroyed once ------------------------------

struct tracked {
    static constexpr std::uint64_t alive = 0x0A11'7E00'0A11'7E00;
    std::uint64_t magic = alive;
    std::size_t id;
    std::vector<std::atomic<int>>* destroyed;
    tracked(std::size_t i, std::vector<std::atomic<int>>* d) : id(i), destroyed(d) {}
    tracked(tracked const&) = delete;
    tracked& operator=(tracked const&) = delete;
    ~tracked() {
        magic = 0;
        (*destroyed)[id].fetch_add(1, std::memory_order_relaxed);
    }
};

TEST(AtomicSharedPtrStress, FourThreadsExchangeAndEveryObjectIsDestroyedOnce) {
    nt::watchdog const guard("shared_ptr stress", nt::hang_limit);
    constexpr int threads = 4;
    constexpr int iterations = 50000;
    constexpr std::size_t capacity = 2 * threads * static_cast<std::size_t>(iterations) + 1;
    std::vector<std::atomic<int>> destroyed(capacity);
    std::atomic<std::size_t> made{0};
    std::atomic<long> dead_seen{0};
    auto const make = [&] { return std::make_shared<tracked>(made.fetch_add(1), &destroyed); };
    auto const check = [&](std::shared_ptr<tracked> const& p) {
        if (p && p->magic != tracked::alive) {
            dead_seen.fetch_add(1);
        }
    };

    nalvo::atomic<std::shared_ptr<tracked>> object(make());
    nalvo::atomic<std::weak_ptr<tracked>> observer;
    std::vector<std::thread> team;
    std::atomic<int> ready{0};
    for (int t = 0; t < threads; ++t) {
        team.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) { // all at once: contention from the first operation
                std::this_thread::yield();
            }
            std::uint32_t random = 2463534242u + static_cast<std::uint32_t>(t);
            std::shared_ptr<tracked> stale = object.load();
            for (int i = 0; i < iterations; ++i) {
                random ^= random << 13, random ^= random >> 17, random ^= random << 5;
                switch (random % 5) {
                case 0: check(object.exchange(make())); break;
                case 1: { // an increment-style loop: succeeds once
                    std::shared_ptr<tracked> expected = object.load();
                    std::shared_ptr<tracked> const desired = make();
                    while (!object.compare_exchange_strong(expected, desired)) {
                        check(expected);
                    }
                    break;
                }
                case 2: // a stale guess: fails unless nobody moved, and refreshes it
                    if (!object.compare_exchange_weak(stale, make())) {
                        check(stale);
                    }
                    break;
                case 3: observer.store(object.load()); break;
                default: {
                    std::weak_ptr<tracked> seen = observer.load();
                    check(seen.lock());
                    (void)observer.compare_exchange_strong(seen, std::weak_ptr<tracked>(object.load()));
                    break;
                }
                }
            }
        });
    }
    for (std::thread& t : team) {
        t.join();
    }
    object.store(nullptr);
    observer.store({});

    EXPECT_EQ(dead_seen.load(), 0) << "values seen after their destruction";
    std::size_t const count = made.load();
    ASSERT_LE(count, capacity);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < capacity; ++i) {
        if (destroyed[i].load() != (i < count ? 1 : 0)) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << count << " objects made, destroyed other than once";
}

} // namespace
