// Atomics of every kind in the type table, initialised from constant
// expressions without constinit, as existing code writes them: each must be
// constant-initialised, so this unit has no start-up function and no guard
// variable (check_no_startup.cmake).
#include <nalvo/atomic.hpp>

#include "support/value_table.hpp"

namespace nalvo::test {

long long target = 0;

nalvo::atomic<char> constant_char{'c'};
nalvo::atomic<short> constant_short{-2};
nalvo::atomic<int> constant_int{100};
nalvo::atomic<long long> constant_long_long{1LL << 40};
nalvo::atomic<pair16> constant_pair16{pair16{1, 2}};
nalvo::atomic<bytes3> constant_bytes3{bytes3{1, 2, 3}};
nalvo::atomic<words12> constant_words12{words12{1, 2, 3}};
nalvo::atomic<quad32> constant_quad32{quad32{1, 2, 3, 4}};
nalvo::atomic<block1k> constant_block1k{block1k{{1, 2, 3}}};
#if NALVO_TEST_PADDED_TYPES
nalvo::atomic<padded24> constant_padded24{padded24{'a', 2, 3}};
nalvo::atomic<padded8> constant_padded8{padded8{'b', 4}};
nalvo::atomic<padded16> constant_padded16{padded16{'c', 5}};
#endif
nalvo::atomic<float> constant_float{1.5f};
nalvo::atomic<double> constant_double{2.5};
nalvo::atomic<long double> constant_long_double{3.5L};
nalvo::atomic<long long*> constant_null{nullptr};
nalvo::atomic<long long*> constant_pointer{&target};
nalvo::atomic<quad32> constant_default;
nalvo::atomic_flag constant_flag;
nalvo::atomic_flag constant_flag_init = ATOMIC_FLAG_INIT;
nalvo::atomic constant_deduced{7};

// const atomics, constant-initialised too, and still in a writable section
// (check_no_startup.cmake): without AVX a 16-byte load writes. (extern: a
// const object has internal linkage, and an unused one would be dropped.)
extern nalvo::atomic<int> const constant_const_int;
extern nalvo::atomic<pair16> const constant_const_pair16;
extern nalvo::atomic<quad32> const constant_const_quad32;
nalvo::atomic<int> const constant_const_int{3};
nalvo::atomic<pair16> const constant_const_pair16{pair16{3, 4}};
nalvo::atomic<quad32> const constant_const_quad32{quad32{5, 6, 7, 8}};

// A block-scope static needs no guard when it is constant-initialised.
int bump_local_counter() {
    static nalvo::atomic<int> local{5};
    return local.fetch_add(1);
}

} // namespace nalvo::test
