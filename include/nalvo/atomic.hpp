// nalvo::atomic<T>, nalvo::atomic_ref<T> and nalvo::atomic_flag: drop-ins for
// their std:: namesakes, for any trivially copyable T, compiled into the
// program; link nalvo::atomic (libnalvo_atomic) for the process-wide parts.
//
// How T is made atomic follows one rule (nalvo/atomic/lock_free_rule.hpp):
//  - sizes 1, 2, 4, 8 and 16 are lock-free, stored aligned to their size; 16
//    bytes through cmpxchg16b, with plain vector loads and stores where the
//    processor makes them atomic (AVX), else a 16-byte load writes too;
//  - every other size is guarded by a bucket of libnalvo_atomic's lock pool,
//    picked by a fixed function of the object's address (nalvo/atomic/bucket_key.hpp):
//    one lock table for the whole process, whichever module touches the object.
// wait / notify, wait_for / wait_until use the system's WaitOnAddress for
// lock-free objects of up to 8 bytes where it exists, and the pool's wait
// lists otherwise, through one wait protocol (nalvo/atomic/wait.hpp).
// nalvo/atomic/mechanism.hpp tells a program which applies to a type.
// Nothing here allocates, and nothing here holds state: whatever is
// process-wide lives in the DLL.
#pragma once

#include "nalvo/atomic/compiler_requirements.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "nalvo/atomic/atomic_flag.hpp"
#include "nalvo/atomic/atomic_ref.hpp"
#include "nalvo/atomic/atomic_shared_ptr.hpp"
#include "nalvo/atomic/atomic_value.hpp"
#include "nalvo/atomic/free_functions.hpp"
#include "nalvo/atomic/mechanism.hpp"
#include "nalvo/atomic_runtime.hpp"

namespace nalvo {

// The standard's memory orders, under our names too.
using std::kill_dependency;
using std::memory_order;
using std::memory_order_acq_rel;
using std::memory_order_acquire;
using std::memory_order_consume;
using std::memory_order_relaxed;
using std::memory_order_release;
using std::memory_order_seq_cst;

// The standard's aliases.
using atomic_bool = atomic<bool>;
using atomic_char = atomic<char>;
using atomic_schar = atomic<signed char>;
using atomic_uchar = atomic<unsigned char>;
using atomic_short = atomic<short>;
using atomic_ushort = atomic<unsigned short>;
using atomic_int = atomic<int>;
using atomic_uint = atomic<unsigned int>;
using atomic_long = atomic<long>;
using atomic_ulong = atomic<unsigned long>;
using atomic_llong = atomic<long long>;
using atomic_ullong = atomic<unsigned long long>;
using atomic_char8_t = atomic<char8_t>;
using atomic_char16_t = atomic<char16_t>;
using atomic_char32_t = atomic<char32_t>;
using atomic_wchar_t = atomic<wchar_t>;
using atomic_int8_t = atomic<std::int8_t>;
using atomic_uint8_t = atomic<std::uint8_t>;
using atomic_int16_t = atomic<std::int16_t>;
using atomic_uint16_t = atomic<std::uint16_t>;
using atomic_int32_t = atomic<std::int32_t>;
using atomic_uint32_t = atomic<std::uint32_t>;
using atomic_int64_t = atomic<std::int64_t>;
using atomic_uint64_t = atomic<std::uint64_t>;
using atomic_int_least8_t = atomic<std::int_least8_t>;
using atomic_uint_least8_t = atomic<std::uint_least8_t>;
using atomic_int_least16_t = atomic<std::int_least16_t>;
using atomic_uint_least16_t = atomic<std::uint_least16_t>;
using atomic_int_least32_t = atomic<std::int_least32_t>;
using atomic_uint_least32_t = atomic<std::uint_least32_t>;
using atomic_int_least64_t = atomic<std::int_least64_t>;
using atomic_uint_least64_t = atomic<std::uint_least64_t>;
using atomic_int_fast8_t = atomic<std::int_fast8_t>;
using atomic_uint_fast8_t = atomic<std::uint_fast8_t>;
using atomic_int_fast16_t = atomic<std::int_fast16_t>;
using atomic_uint_fast16_t = atomic<std::uint_fast16_t>;
using atomic_int_fast32_t = atomic<std::int_fast32_t>;
using atomic_uint_fast32_t = atomic<std::uint_fast32_t>;
using atomic_int_fast64_t = atomic<std::int_fast64_t>;
using atomic_uint_fast64_t = atomic<std::uint_fast64_t>;
using atomic_intptr_t = atomic<std::intptr_t>;
using atomic_uintptr_t = atomic<std::uintptr_t>;
using atomic_size_t = atomic<std::size_t>;
using atomic_ptrdiff_t = atomic<std::ptrdiff_t>;
using atomic_intmax_t = atomic<std::intmax_t>;
using atomic_uintmax_t = atomic<std::uintmax_t>;
// Lock-free and, where the system allows, waited on natively.
using atomic_signed_lock_free = atomic<std::int64_t>;
using atomic_unsigned_lock_free = atomic<std::uint64_t>;

} // namespace nalvo
