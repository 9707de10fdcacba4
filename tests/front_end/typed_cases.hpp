// The front-end suites' view of the value table (support/value_table.hpp):
// how a test reaches an object, and the lists of cases drawn from the table.
#pragma once

#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include "support/typed_test.hpp"
#include "support/value_table.hpp"

#include <string>
#include <type_traits>

namespace nalvo::test {

// How a test reaches the object: an atomic<T>, or an atomic_ref<T> to a
// plain T. storage() is the object's bytes either way.
template <class T>
struct via_atomic {
    static constexpr char const* name = "atomic";
    static constexpr bool is_ref = false;
    explicit via_atomic(T initial) : object(initial) {}
    nalvo::atomic<T>& get() { return object; }
    T* storage() { return reinterpret_cast<T*>(&object); }
    nalvo::atomic<T> object;
};
template <class T>
struct via_ref {
    static constexpr char const* name = "atomic_ref";
    static constexpr bool is_ref = true;
    explicit via_ref(T initial) : object(initial), ref(object) {}
    nalvo::atomic_ref<T>& get() { return ref; }
    T* storage() { return &object; }
    alignas(nalvo::atomic_ref<T>::required_alignment) T object;
    nalvo::atomic_ref<T> ref;
};
static_assert(sizeof(nalvo::atomic<quad32>) == sizeof(quad32) && std::is_standard_layout_v<nalvo::atomic<quad32>>,
              "storage() reads an atomic's value at offset 0");

template <class T, template <class> class Access>
struct access_case {
    using value_type = T;
    using holder = Access<T>;
};

// Test names: "<type>_<access>".
struct case_names {
    template <class Case>
    static std::string GetName(int) {
        return typed::joined(values<typename Case::value_type>::name, Case::holder::name);
    }
};
struct type_names {
    template <class T>
    static std::string GetName(int) {
        return values<T>::name;
    }
};

// Each type of a list through atomic<T>, then through atomic_ref<T>.
template <class List>
struct each_access;
template <class... T>
struct each_access<type_list<T...>> {
    using type = joined<::testing::Types, type_list<access_case<T, via_atomic>, access_case<T, via_ref>>...>;
};

template <unsigned Suite, value_kind Kind>
struct of_kind {
    template <class T>
    struct keep : std::bool_constant<(values<T>::suites & Suite) != 0 && values<T>::kind == Kind> {};
};
template <class T>
struct pool_type : std::bool_constant<(values<T>::suites & suite::types) != 0 && !values<T>::lock_free> {};

using all_types = select<in_suite<suite::types>::keep, ::testing::Types>;
using all_cases = each_access<select<in_suite<suite::cases>::keep>>::type;
using integer_cases = each_access<select<of_kind<suite::cases, value_kind::integral>::keep>>::type;
using floating_cases = each_access<select<of_kind<suite::cases, value_kind::floating>::keep>>::type;
using pointer_cases = each_access<select<of_kind<suite::cases, value_kind::pointer>::keep>>::type;
using padded_cases = each_access<select<padded_type>>::type;
using pool_types = select<pool_type, ::testing::Types>;
using floating_types = select<of_kind<suite::types, value_kind::floating>::keep, ::testing::Types>;
// Objects of 1, 4 and 8 bytes, whose seq_cst stores the builtins compile,
// and of 16, whose seq_cst store is a vector store and a fence of our own
// where the processor has AVX (a cmpxchg16b elsewhere).
using store_load_types = ::testing::Types<char, int, long long, pair16>;

} // namespace nalvo::test
