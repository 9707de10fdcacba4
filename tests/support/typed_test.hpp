// Typed tests whose registration is compiled once, not once per test and
// type. GoogleTest's TYPED_TEST registers each (test, type) pair through a
// function of its own that builds the names in place: in the front-end
// suites those functions were more code, and more compile time, than the
// test bodies. Here each pair costs a call with constants and a factory;
// the names are built out of line. Tests are named, ordered and reported as
// TYPED_TEST names them: "<Suite>/<case name>.<Test>", with the TypeParam.
//
//   NALVO_TYPED_TEST_SUITE(Operations, all_cases, case_names);
//   NALVO_TYPED_TEST(Operations, ExchangeReturnsThePreviousValue) { ... }
//
// As in TYPED_TEST, the body sees TypeParam and TestFixture, and reaches the
// fixture's members through this->.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace nalvo::test::typed {

using make_function = ::testing::Test* (*)();
using name_function = std::string (*)(int);

// Where a typed test is written.
struct site {
    char const* suite;
    char const* test;
    char const* file;
    int line;
};

// A factory that calls a function: one class for every typed test.
class factory final : public ::testing::internal::TestFactoryBase {
public:
    explicit factory(make_function make) : make_(make) {}
    ::testing::Test* CreateTest() override { return make_(); }

private:
    make_function make_;
};

// Registers one test of the case at `index` in its suite's list.
[[gnu::noinline]] inline void register_case(site const& at, int index, name_function name, std::type_info const& type,
                                            ::testing::internal::TypeId fixture,
                                            ::testing::internal::SetUpTestSuiteFunc set_up,
                                            ::testing::internal::TearDownTestSuiteFunc tear_down, make_function make) {
    std::string const suite = std::string(at.suite) + "/" + name(index);
    ::testing::internal::MakeAndRegisterTestInfo(suite.c_str(), at.test, ::testing::internal::GetTypeName(type).c_str(),
                                                 nullptr, ::testing::internal::CodeLocation(at.file, at.line), fixture,
                                                 set_up, tear_down, new factory(make));
}

// "<first>_<second>", for name generators: out of line, where GCC 12 cannot
// take the constant strings for a bounds fault (-Warray-bounds).
[[gnu::noinline]] inline std::string joined(std::string const& first, std::string const& second) {
    return first + "_" + second;
}

template <class Test>
::testing::Test* make() {
    return new Test;
}

template <class Names, class Case>
std::string name_of(int index) {
    return Names::template GetName<Case>(index);
}

// Registers the test for every case of the list, in order.
template <template <class> class Fixture, template <class> class Test, class Names, class... Cases>
bool register_cases(site const& at, ::testing::Types<Cases...>*) {
    int index = 0;
    (register_case(at, index++, &name_of<Names, Cases>, typeid(Cases), ::testing::internal::GetTypeId<Fixture<Cases>>(),
                   &Fixture<Cases>::SetUpTestSuite, &Fixture<Cases>::TearDownTestSuite, &make<Test<Cases>>),
     ...);
    return true;
}

} // namespace nalvo::test::typed

// The cases (a ::testing::Types list) and the name generator of a suite.
#define NALVO_TYPED_TEST_SUITE(Suite, Cases, Names) \
    using nalvo_typed_cases_##Suite = Cases;        \
    using nalvo_typed_names_##Suite = Names

// One test, instantiated and registered for every case of its suite.
#define NALVO_TYPED_TEST(Suite, Name)                                                                  \
    template <class nalvo_case_>                                                                       \
    class Suite##_##Name##_Test : public Suite<nalvo_case_> {                                          \
    private:                                                                                           \
        using TestFixture = Suite<nalvo_case_>;                                                        \
        using TypeParam = nalvo_case_;                                                                 \
        void TestBody() override;                                                                      \
    };                                                                                                 \
    [[maybe_unused]] bool const nalvo_typed_registered_##Suite##_##Name =                              \
        ::nalvo::test::typed::register_cases<Suite, Suite##_##Name##_Test, nalvo_typed_names_##Suite>( \
            ::nalvo::test::typed::site{#Suite, #Name, __FILE__, __LINE__},                             \
            static_cast<nalvo_typed_cases_##Suite*>(nullptr));                                         \
    template <class nalvo_case_>                                                                       \
    void Suite##_##Name##_Test<nalvo_case_>::TestBody()
