// Compiled, never run: one unit that instantiates every path of the public
// headers (lock-free 1, 2, 4, 8 and 16 bytes, pool-locked sizes; integral,
// floating and pointer members; atomic_ref; atomic_flag; wait / notify; the
// free functions), so that the strict-warning builds see all of their code.
#include <nalvo/atomic.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace nalvo::test::strict {

// Two eight-byte members give 16 bytes without padding but an alignment of only 8, so the object
// itself does not promise a 16-byte boundary.
struct pair16 {
    std::uint64_t low, high;
};
// Three bytes with alignment 1: the size is no power of two, so no single load or store of a
// machine word fits it.
struct bytes3 {
    unsigned char a, b, c;
};
struct triple {
    std::uint64_t a, b, c;
};
struct block64 {
    std::uint32_t words[16];
};
#if __has_builtin(__builtin_clear_padding)
// With a four-byte int, three padding bytes follow `tag`. Two equal values can differ there, which
// matters to a compare-exchange that compares whole bytes.
struct padded8 {
    char tag;
    int value;
};
// Padding sits in two places: with the usual 64-bit layout, 1 + 7 padding + 8 + 2 + 6 padding = 24
// bytes. So both a gap between members and a tail are covered.
struct padded24 {
    char tag;
    long long value;
    short low;
};
#endif

// `Atomic` is deduced apart from `T`, so one body serves both `atomic<T>` and `atomic_ref<T>`. A
// call added here must therefore exist in both. The compare-exchange calls come with no order, one
// order and two orders; with one, the failure order is left to the library.
template <class T, class Atomic>
void generic_members(Atomic& a, T x, T y) {
    (void)a.is_lock_free();
    a.store(x);
    a.store(y, memory_order_release);
    T v = a.load();
    v = a.load(memory_order_acquire);
    v = a;
    v = a.exchange(x);
    v = a.exchange(y, memory_order_acq_rel);
    (void)a.compare_exchange_weak(v, x);
    (void)a.compare_exchange_strong(v, y);
    (void)a.compare_exchange_weak(v, x, memory_order_acq_rel);
    (void)a.compare_exchange_strong(v, y, memory_order_release);
    (void)a.compare_exchange_weak(v, x, memory_order_seq_cst, memory_order_relaxed);
    (void)a.compare_exchange_strong(v, y, memory_order_acquire, memory_order_acquire);
    // No other thread would ever change the object, so if this were run while `a` still held `v`,
    // the wait would not end. The timed calls below vary the duration's representation (integral,
    // floating) and the clock (steady, system), since each is a different template argument.
    a.wait(v);
    a.wait(v, memory_order_relaxed);
    (void)a.wait_for(v, std::chrono::milliseconds(1));
    (void)a.wait_for(v, std::chrono::duration<double>(0.001), memory_order_acquire);
    (void)a.wait_until(v, std::chrono::steady_clock::now());
    (void)a.wait_until(v, std::chrono::system_clock::now(), memory_order_relaxed);
    a.notify_one();
    a.notify_all();
}

// The volatile overloads of a lock-free atomic (a pool-locked one's are
// deprecated, and warn by design).
template <class T>
void volatile_members(atomic<T> volatile& a, T x, T y) {
    (void)a.is_lock_free();
    a.store(x);
    T v = a.load(memory_order_acquire);
    v = a;
    v = a.exchange(y);
    (void)a.compare_exchange_weak(v, x);
    (void)a.compare_exchange_strong(v, y, memory_order_acq_rel, memory_order_acquire);
    a.wait(v);
    a.notify_one();
    a.notify_all();
    (void)a.wait_for(v, std::chrono::milliseconds(1));
    (void)a.wait_until(v, std::chrono::steady_clock::now(), memory_order_acquire);
    (void)atomic_wait_for(&a, v, std::chrono::milliseconds(1));
    // Using the assignment's result also compiles its conversion back to `T`.
    v = (a = x);
    atomic_store(&a, y);
    v = atomic_load(&a);
    (void)v;
}

// `x` serves as addend, bit mask and bound alike, so `T` needs both arithmetic and bitwise
// members. Assigning every result to a `T` matters for narrow types: if a `short` operation
// returned `int`, the assignment would narrow, which a strict build can report.
template <class T, class Atomic>
void integral_members(Atomic& a, T x) {
    T v = a.fetch_add(x);
    v = a.fetch_sub(x, memory_order_relaxed);
    v = a.fetch_and(x);
    v = a.fetch_or(x, memory_order_release);
    v = a.fetch_xor(x);
    v = a++;
    v = a--;
    v = ++a;
    v = --a;
    v = (a += x);
    v = (a -= x);
    v = (a &= x);
    v = (a |= x);
    v = (a ^= x);
    v = a.fetch_max(x);
    v = a.fetch_min(x, memory_order_relaxed);
    (void)v;
}

// Only addition and subtraction are used here, in fetch and compound form; the bitwise, increment
// and max/min calls of the integral list are left out.
template <class T, class Atomic>
void floating_members(Atomic& a, T x) {
    T v = a.fetch_add(x);
    v = a.fetch_sub(x, memory_order_relaxed);
    v = (a += x);
    v = (a -= x);
    (void)v;
}

// `T` is the pointer type itself, while the step is a signed count of elements, not of bytes.
template <class T, class Atomic>
void pointer_members(Atomic& a, std::ptrdiff_t n) {
    T v = a.fetch_add(n);
    v = a.fetch_sub(n, memory_order_relaxed);
    v = a++;
    v = a--;
    v = ++a;
    v = --a;
    v = (a += n);
    v = (a -= n);
    // Max and min compare addresses, so they take a pointer, here the last result, and not the
    // offset `n`.
    v = a.fetch_max(v);
    v = a.fetch_min(v, memory_order_relaxed);
    (void)v;
}

// The parameter is `atomic<T>` and not a deduced type because these functions take the address of
// an atomic object; `atomic_ref` does not go through here. The expected value is passed by address
// too, unlike in the member forms.
template <class T>
void free_functions(atomic<T>& a, T x, T y) {
    (void)atomic_is_lock_free(&a);
    atomic_init(&a, x);
    atomic_store(&a, y);
    atomic_store_explicit(&a, x, memory_order_release);
    T v = atomic_load(&a);
    v = atomic_load_explicit(&a, memory_order_acquire);
    v = atomic_exchange(&a, y);
    v = atomic_exchange_explicit(&a, x, memory_order_acq_rel);
    (void)atomic_compare_exchange_weak(&a, &v, y);
    (void)atomic_compare_exchange_strong(&a, &v, x);
    (void)atomic_compare_exchange_weak_explicit(&a, &v, y, memory_order_seq_cst, memory_order_relaxed);
    (void)atomic_compare_exchange_strong_explicit(&a, &v, x, memory_order_acq_rel, memory_order_acquire);
    atomic_wait(&a, v);
    atomic_wait_explicit(&a, v, memory_order_acquire);
    atomic_notify_one(&a);
    atomic_notify_all(&a);
}

template <class T>
void integral_free_functions(atomic<T>& a, T x) {
    T v = atomic_fetch_add(&a, x);
    v = atomic_fetch_add_explicit(&a, x, memory_order_relaxed);
    v = atomic_fetch_sub(&a, x);
    v = atomic_fetch_sub_explicit(&a, x, memory_order_relaxed);
    v = atomic_fetch_and(&a, x);
    v = atomic_fetch_and_explicit(&a, x, memory_order_relaxed);
    v = atomic_fetch_or(&a, x);
    v = atomic_fetch_or_explicit(&a, x, memory_order_relaxed);
    v = atomic_fetch_xor(&a, x);
    v = atomic_fetch_xor_explicit(&a, x, memory_order_relaxed);
    v = atomic_fetch_max(&a, x);
    v = atomic_fetch_max_explicit(&a, x, memory_order_relaxed);
    v = atomic_fetch_min(&a, x);
    v = atomic_fetch_min_explicit(&a, x, memory_order_relaxed);
    (void)v;
}

// Every member of atomic<shared_ptr<T>> and atomic<weak_ptr<T>>, and the
// free functions over them.
template <class P>
void owner_members(P x, P y) {
    static_assert(!atomic<P>::is_always_lock_free);
    atomic<P> a{x};
    atomic<P> empty;
    bool b = a.is_lock_free() || empty.is_lock_free();
    a.store(y);
    a.store(x, memory_order_release);
    a = y;
    P v = a.load();
    v = a.load(memory_order_acquire);
    v = a;
    v = a.exchange(x);
    v = a.exchange(y, memory_order_acq_rel);
    b = a.compare_exchange_weak(v, x) || a.compare_exchange_weak(v, y, memory_order_acq_rel, memory_order_acquire);
    b = a.compare_exchange_strong(v, x) || a.compare_exchange_strong(v, y, memory_order_release, memory_order_relaxed);
    a.wait(x);
    a.wait(x, memory_order_acquire);
    a.notify_one();
    a.notify_all();
    b = a.wait_for(v, std::chrono::milliseconds(1)) || a.wait_for(v, std::chrono::seconds(1), memory_order_relaxed);
    b = a.wait_until(v, std::chrono::steady_clock::now()) ||
        a.wait_until(v, std::chrono::system_clock::now(), memory_order_acquire);
    atomic_store(&a, x);
    v = atomic_load(&a);
    v = atomic_exchange(&a, y);
    b = atomic_compare_exchange_strong(&a, &v, x) || atomic_is_lock_free(&a);
    atomic_wait(&a, y);
    atomic_notify_all(&a);
    (void)b;
}

// Every member of atomic<T> and atomic_ref<T>, and the free functions.
template <class T>
void every_member(T x, T y) {
    // The `if constexpr` on lock-freedom below asks `atomic<T>` only, yet its block also
    // instantiates `atomic_ref<T volatile>`. This equality is what lets one test stand for both.
    static_assert(atomic<T>::is_always_lock_free == atomic_ref<T>::is_always_lock_free);
    atomic<T> a{x};
    atomic<T> value_initialised;
    // The alignment a reference needs can exceed the type's own. For example, `pair16` is aligned
    // to 8, while cmpxchg16b on x86-64 faults on an operand that is off a 16-byte boundary.
    alignas(atomic_ref<T>::required_alignment) T plain = y;
    atomic_ref<T> r(plain);
    // The copy refers to the same `plain`. Being const, it accepts only members that are
    // const-qualified.
    atomic_ref<T> const copy(r);
    (void)copy.load();
    (void)copy.address();
    // A reference to a const type can only observe, so it is given loads, waits and notifications
    // but no store or exchange.
    atomic_ref<T const> reader(plain);
    (void)reader.load(memory_order_acquire);
    T const seen = reader;
    (void)reader.wait_for(seen, std::chrono::milliseconds(1));
    reader.notify_all();
    (void)(update_mechanism_of<T> == update_mechanism::lock_free);
    (void)(wait_mechanism_of<T>() == wait_mechanism::address_wait);
    (void)lock_pool_bucket(&a);
    generic_members<T>(a, x, y);
    // This object has the same type as `a`, so the call reuses the instantiation above; what it
    // adds is the default constructor.
    generic_members<T>(value_initialised, x, y);
    generic_members<T>(r, x, y);
    free_functions<T>(a, x, y);
    (void)atomic_wait_for(&a, x, std::chrono::milliseconds(1));
    (void)atomic_wait_until_explicit(&a, x, std::chrono::steady_clock::now(), memory_order_acquire);
    // The condition has to be `constexpr`: a plain `if` would still instantiate the volatile
    // overloads for types such as `block64` and bring their deprecation warnings into the build.
    if constexpr (atomic<T>::is_always_lock_free) {
        atomic<T> volatile va{x};
        volatile_members<T>(va, x, y);
        T volatile vplain = x;
        atomic_ref<T volatile> vr(vplain);
        vr.store(y);
        (void)vr.wait_for(x, std::chrono::milliseconds(1));
    }
    T stored = (a = y);
    stored = (r = x);
    (void)stored;
    // `bool` counts as integral for the type trait but has no arithmetic members, so it is
    // excluded and gets the generic calls only.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        integral_members<T>(a, x);
        integral_members<T>(r, x);
        integral_free_functions<T>(a, x);
        // This volatile object is not behind the lock-free test above. An integral type that is
        // pool-locked would instantiate the deprecated overloads here.
        atomic<T> volatile vi{x};
        T v = vi.fetch_add(x);
        v = (vi += x);
        v = ++vi;
        (void)v;
    } else if constexpr (std::is_floating_point_v<T>) {
        floating_members<T>(a, x);
        floating_members<T>(r, x);
    } else if constexpr (std::is_pointer_v<T> && std::is_object_v<std::remove_pointer_t<T>>) {
        // `void*` never reaches this branch, because `void` is not an object type and has no size
        // to step by.
        pointer_members<T>(a, 1);
        pointer_members<T>(r, 1);
        T v = atomic_fetch_add(&a, 1);
        v = atomic_fetch_sub_explicit(&a, 1, memory_order_relaxed);
        (void)v;
    }
}

long long pointees[4];

} // namespace nalvo::test::strict

// Not static: the compiler must emit (and so check) every instantiation.
void nalvo_strict_every_path() {
    using namespace nalvo::test::strict;
    every_member<bool>(true, false);
    every_member<char>('a', 'b');
    every_member<signed char>(1, 2);
    every_member<unsigned char>(1, 2);
    every_member<char8_t>(u8'a', u8'b');
    every_member<short>(1, 2);
    every_member<unsigned short>(1, 2);
    every_member<char16_t>(u'a', u'b');
    every_member<wchar_t>(L'a', L'b');
    every_member<int>(1, 2);
    every_member<unsigned>(1, 2);
    every_member<char32_t>(U'a', U'b');
    every_member<long>(1, 2);
    every_member<unsigned long>(1, 2);
    every_member<long long>(1, 2);
    every_member<unsigned long long>(1, 2);
    every_member<float>(1.0f, 2.0f);
    every_member<double>(1.0, 2.0);
    every_member<long double>(1.0L, 2.0L);
    every_member<long long*>(&pointees[0], &pointees[1]);
    every_member<void*>(&pointees[0], &pointees[1]);
    every_member<pair16>({1, 2}, {3, 4});
    every_member<bytes3>({1, 2, 3}, {4, 5, 6});
    every_member<triple>({1, 2, 3}, {4, 5, 6});
    every_member<block64>({}, {{1}});
#if defined(__SIZEOF_INT128__) && !defined(__STRICT_ANSI__)
    // Integral in the GNU modes: the cmpxchg16b loops of the fetch operations.
    __extension__ typedef __int128 int128;
    __extension__ typedef unsigned __int128 uint128;
    every_member<int128>(1, 2);
    every_member<uint128>(1, 2);
#endif
#if __has_builtin(__builtin_clear_padding)
    every_member<padded8>({'a', 1}, {'b', 2});
    every_member<padded24>({'a', 1, 2}, {'b', 3, 4});
#endif
    owner_members<std::shared_ptr<int>>(std::make_shared<int>(1), nullptr);
    owner_members<std::weak_ptr<block64>>(std::make_shared<block64>(), {});
    nalvo::atomic<std::shared_ptr<int>> from_null{nullptr};
    from_null = nullptr;

    nalvo::atomic_flag flag;
    bool set = flag.test();
    set = flag.test(nalvo::memory_order_acquire);
    set = flag.test_and_set();
    set = flag.test_and_set(nalvo::memory_order_acq_rel);
    flag.clear();
    flag.clear(nalvo::memory_order_release);
    flag.wait(set);
    flag.wait(set, nalvo::memory_order_relaxed);
    flag.notify_one();
    flag.notify_all();
    set = flag.wait_for(set, std::chrono::milliseconds(1));
    set = flag.wait_until(set, std::chrono::steady_clock::now(), nalvo::memory_order_acquire);
    nalvo::atomic_flag volatile volatile_flag = ATOMIC_FLAG_INIT;
    set = volatile_flag.test_and_set();
    volatile_flag.wait(false);
    volatile_flag.notify_all();
    set = volatile_flag.wait_for(set, std::chrono::milliseconds(1));
    set = nalvo::atomic_flag_wait_until(&volatile_flag, set, std::chrono::steady_clock::now());
    set = nalvo::atomic_flag_test(&flag);
    set = nalvo::atomic_flag_test_explicit(&flag, nalvo::memory_order_acquire);
    set = nalvo::atomic_flag_test_and_set(&flag);
    set = nalvo::atomic_flag_test_and_set_explicit(&flag, nalvo::memory_order_acq_rel);
    nalvo::atomic_flag_clear(&flag);
    nalvo::atomic_flag_clear_explicit(&flag, nalvo::memory_order_release);
    nalvo::atomic_flag_wait(&flag, set);
    nalvo::atomic_flag_wait_explicit(&flag, set, nalvo::memory_order_acquire);
    nalvo::atomic_flag_notify_one(&flag);
    nalvo::atomic_flag_notify_all(&flag);
    nalvo::atomic_thread_fence(nalvo::memory_order_seq_cst);
    nalvo::atomic_signal_fence(nalvo::memory_order_seq_cst);
    (void)nalvo::kill_dependency(1);
}
