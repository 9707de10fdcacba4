// The typed-test kit (typed_test.hpp, expect.hpp) calls GoogleTest's
// internals: this program fails if, against the GoogleTest it is built
// with, the kit stops registering its tests as TYPED_TEST does or stops
// reporting a failed expectation (file, line, both values, the notes).
// Its own tests are run with GoogleTest's printer off; some fail on purpose,
// and main judges what GoogleTest recorded.
#include "support/expect.hpp"
#include "support/typed_test.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

template <class T>
class Kit : public ::testing::Test {};

struct kit_names {
    template <class T>
    static std::string GetName(int index) {
        return nalvo::test::typed::joined(sizeof(T) == 1 ? "char" : "int", std::to_string(index));
    }
};
using kit_types = ::testing::Types<char, int>;
NALVO_TYPED_TEST_SUITE(Kit, kit_types, kit_names);

NALVO_TYPED_TEST(Kit, Passes) {
    NALVO_EXPECT_EQ(TypeParam{2}, TypeParam{2});
    NALVO_EXPECT_TRUE(sizeof(TypeParam) > 0);
}

int failing_line = 0;
NALVO_TYPED_TEST(Kit, FailsOnPurpose) {
    TypeParam const three{3};
    failing_line = __LINE__ + 1;
    NALVO_EXPECT_EQ(three, TypeParam{4}) << "note " << 7;
    NALVO_ASSERT_FALSE(true);
    ADD_FAILURE() << "NALVO_ASSERT_FALSE did not return";
}

struct recorded {
    std::string suite;
    std::string name;
    std::string type;
    bool passed;
    std::vector<::testing::TestPartResult> parts;
};

std::vector<recorded> record() {
    std::vector<recorded> tests;
    auto const& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        auto const& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            auto const& info = *suite.GetTestInfo(t);
            recorded r{info.test_suite_name(),
                       info.name(),
                       info.type_param() ? info.type_param() : "",
                       info.result()->Passed(),
                       {}};
            for (int p = 0; p < info.result()->total_part_count(); ++p) {
                r.parts.push_back(info.result()->GetTestPartResult(p));
            }
            tests.push_back(r);
        }
    }
    return tests;
}

int faults = 0;
void check(bool holds, std::string const& what) {
    if (!holds) {
        std::printf("kit fault: %s\n", what.c_str());
        ++faults;
    }
}

bool contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    // Fails by design (the FailsOnPurpose tests): judged below instead.
    [[maybe_unused]] int const failed = RUN_ALL_TESTS();

    std::vector<recorded> const tests = record();
    check(tests.size() == 4, "4 tests registered (2 tests x 2 types), found " + std::to_string(tests.size()));
    std::vector<std::string> const suites{"Kit/char_0", "Kit/char_0", "Kit/int_1", "Kit/int_1"};
    std::vector<std::string> const names{"Passes", "FailsOnPurpose", "Passes", "FailsOnPurpose"};
    for (std::size_t i = 0; i < tests.size() && i < 4; ++i) {
        recorded const& t = tests[i];
        std::string const id = t.suite + "." + t.name;
        // GoogleTest sorts by suite; within one, the order of writing.
        check(t.suite == suites[i] && t.name == names[i],
              "test " + std::to_string(i) + " is " + id + ", expected " + suites[i] + "." + names[i]);
        check(t.type == (i < 2 ? "char" : "int"), id + " has type parameter \"" + t.type + "\"");
        if (t.name == "Passes") {
            check(t.passed && t.parts.empty(), id + " did not pass cleanly");
            continue;
        }
        check(!t.passed, id + " passed, but must fail");
        check(t.parts.size() == 2, id + " reported " + std::to_string(t.parts.size()) + " failures, expected 2");
        if (t.parts.size() != 2) {
            continue;
        }
        ::testing::TestPartResult const& unequal = t.parts[0];
        std::string const message = unequal.message();
        check(unequal.nonfatally_failed(), id + ": NALVO_EXPECT_EQ's failure is not a non-fatal one");
        check(unequal.file_name() != nullptr && contains(unequal.file_name(), "test_kit.cpp") &&
                  unequal.line_number() == failing_line,
              id + ": NALVO_EXPECT_EQ's failure is not at its own file and line");
        check(contains(message, "three") && contains(message, "TypeParam{4}"), id + ": no expressions in: " + message);
        check(contains(message, i < 2 ? "'\\x3' (3)" : "3") && contains(message, i < 2 ? "'\\x4' (4)" : "4"),
              id + ": no values in: " + message);
        check(contains(message, "note 7"), id + ": the streamed note is missing from: " + message);
        check(t.parts[1].fatally_failed() && contains(t.parts[1].message(), "Value of: true"),
              id + ": NALVO_ASSERT_FALSE's failure is not a fatal one naming its expression");
    }
    if (faults == 0) {
        std::printf("the typed-test kit registers and reports as GoogleTest's own macros do\n");
    }
    return faults == 0 ? 0 : 1;
}
