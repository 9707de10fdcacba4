// The library of the cross-compiler scenario, built by the other compiler.
#include "front_end/other_compiler.hpp"

unsigned long long other_compiler_bucket_key(void const volatile* object) noexcept {
    return nalvo::atomics::detail::bucket_key(object);
}

// The caller must supply at least max_size (40) writable rows: the cast restores an array bound
// that the pointer does not carry, and rows[0] to rows[39] are filled unchecked.
void other_compiler_rule(nalvo::test::other_compiler::rule_row* rows) noexcept {
    nalvo::test::other_compiler::rule_rows(
        *reinterpret_cast<nalvo::test::other_compiler::rule_row(*)[nalvo::test::other_compiler::max_size]>(rows));
}

char const* other_compiler_name() noexcept {
#if defined(__clang__)
    // Clang defines __VERSION__ too, so __clang__ has to decide.
    return "Clang " __clang_version__;
#else
    return "GCC " __VERSION__;
#endif
}

NALVO_CROSS_MODULE_DECLARE(hammer_in_other_compiler) { nalvo::test::cross_module::hammer(*objects, iterations, *out); }
