// The cross-compiler scenario: a shared library compiled by the platform's
// other compiler (Clang for a GCC build, GCC for a Clang build) against the
// program's libnalvo_atomic. Both compilers must pick the same bucket for an
// address and make the same lock-free choice for every size, or the two
// modules would guard one object with different locks or different layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "front_end/cross_module.hpp"

namespace nalvo::test::other_compiler {

// sizeof(bytes<N>) == N, alignof 1, no padding.
template <std::size_t N>
struct bytes {
    unsigned char b[N];
};

// What one compiler makes of atomic<bytes<N>> and atomic_ref<bytes<N>>.
struct rule_row {
    std::uint64_t size;
    std::uint64_t always_lock_free;
    std::uint64_t ref_required_alignment;
    std::uint64_t atomic_size;
    std::uint64_t atomic_alignment;
};

inline constexpr std::size_t max_size = 40;

template <std::size_t... I>
void fill_rows(rule_row* rows, std::index_sequence<I...>) {
    ((rows[I] = rule_row{I + 1, nalvo::atomic<bytes<I + 1>>::is_always_lock_free,
                         nalvo::atomic_ref<bytes<I + 1>>::required_alignment, sizeof(nalvo::atomic<bytes<I + 1>>),
                         alignof(nalvo::atomic<bytes<I + 1>>)}),
     ...);
}

// Rows for sizes 1 to max_size, as this translation unit's compiler sees them.
inline void rule_rows(rule_row (&rows)[max_size]) { fill_rows(rows, std::make_index_sequence<max_size>{}); }

} // namespace nalvo::test::other_compiler

// The library's exports, computed with its compiler's copy of the front end.
extern "C" {
NALVO_CROSS_MODULE_API unsigned long long other_compiler_bucket_key(void const volatile* object) noexcept;
NALVO_CROSS_MODULE_API void other_compiler_rule(nalvo::test::other_compiler::rule_row* rows) noexcept;
NALVO_CROSS_MODULE_API char const* other_compiler_name() noexcept;
}
NALVO_CROSS_MODULE_DECLARE(hammer_in_other_compiler);
