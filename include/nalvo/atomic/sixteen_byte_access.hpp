// The 16-byte accesses that lock-free objects of that size are made of:
// `lock cmpxchg16b` for exchanges, and one aligned vector load or store
// where the processor makes it atomic (AVX), all in inline assembly, since
// the compiler's 16-byte builtins call libatomic (a lock table per module)
// or depend on -mcx16. Every function requires `object` aligned to 16 bytes.
#pragma once

#include <atomic>
#include <cstdint>

#include "nalvo/atomic/processor.hpp"
#include "nalvo/atomic/thread_sanitizer.hpp"
#include "nalvo/atomic_runtime.hpp"

namespace nalvo::atomics::detail {

// The bits of a 16-byte object, as the two halves that cmpxchg16b takes.
struct alignas(16) double_word {
    std::uint64_t low;
    std::uint64_t high;
};

// One `lock cmpxchg16b`: if *object equals `expected`, stores `desired` and
// returns true; otherwise loads *object into `expected` and returns false.
// A full barrier, so it serves every memory order.
inline bool compare_exchange_16(void* object, double_word& expected, double_word desired) noexcept {
    bool exchanged;
    detail::report_release(object);
    __asm__ __volatile__("lock cmpxchg16b %1"
                         : "=@ccz"(exchanged), "+m"(*static_cast<double_word*>(object)), "+a"(expected.low),
                           "+d"(expected.high)
                         : "b"(desired.low), "c"(desired.high)
                         : "memory");
    detail::report_acquire(object);
    return exchanged;
}

// Reads the two halves of a 16-byte object with plain 8-byte loads, which
// write nothing: the result may be torn, so it serves only as a hint (a
// waiter's spin, a first guess), never as a value.
template <class T>
inline double_word peek_16(T const* object) noexcept {
    static_assert(sizeof(T) == 16);
    auto const* const halves = reinterpret_cast<std::uint64_t const*>(object);
    return {__atomic_load_n(halves, __ATOMIC_RELAXED), __atomic_load_n(halves + 1, __ATOMIC_RELAXED)};
}

// Whether this process reads and writes 16-byte objects with one aligned
// vector access (the processor reports AVX) rather than cmpxchg16b. Chosen
// once by libnalvo_atomic, so that every module makes the same choice; then
// one predictable branch, laid out for the processors that have AVX. Both
// kinds of access are atomic on the same line, so a vector load in one
// module and a cmpxchg16b in another exclude each other either way.
inline bool vector_16_byte_access() noexcept {
    unsigned char const state = sixteen_byte_access.load(std::memory_order_relaxed);
    if (__builtin_expect(state == 1, 1)) {
        return true;
    }
    return (state > 1 ? choose_sixteen_byte_access() : state) == 1;
}

// GCC's vector type for one SSE register, without <immintrin.h>.
typedef long long vector_16 __attribute__((__vector_size__(16)));

// One aligned 16-byte load (acquire, as every x86 load) that writes
// nothing, so it reads read-only pages too. REQUIRES: vector_16_byte_access().
inline double_word vector_load_16(void const* object) noexcept {
    vector_16 v;
    __asm__ __volatile__("movdqa %1, %0" : "=x"(v) : "m"(*static_cast<double_word const*>(object)) : "memory");
    detail::report_acquire(object);
    return {static_cast<std::uint64_t>(v[0]), static_cast<std::uint64_t>(v[1])};
}

// One aligned 16-byte store (release, as every x86 store), followed by a full
// barrier where seq_cst asks for one. The halves are joined in a register
// (movq, punpcklqdq), not through memory: a 16-byte load of two 8-byte
// stores just made waits for them to leave the store buffer.
// REQUIRES: vector_16_byte_access().
inline void vector_store_16(void* object, double_word desired, std::memory_order order) noexcept {
    vector_16 v;
    vector_16 high;
    __asm__("movq %[low], %[v]\n\t"
            "movq %[high_half], %[high]\n\t"
            "punpcklqdq %[high], %[v]"
            : [v] "=&x"(v), [high] "=&x"(high)
            : [low] "r"(desired.low), [high_half] "r"(desired.high));
    detail::report_release(object);
    __asm__ __volatile__("movdqa %1, %0" : "=m"(*static_cast<double_word*>(object)) : "x"(v) : "memory");
    if (order == std::memory_order_seq_cst) {
        detail::full_barrier();
    }
}

} // namespace nalvo::atomics::detail
