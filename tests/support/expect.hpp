// Expectations for the typed suites, whose every assertion is compiled once
// per type: GoogleTest's EXPECT_EQ builds its failure report (a string
// stream and its helpers) in place at each call, a large part of those
// suites' compile time. Here a call is the test and a branch to out-of-line code
// (one copy per type); the report is GoogleTest's: a non-fatal failure at the
// caller's file and line, with both expressions, both values and whatever
// the caller streams after the macro.
//
//   NALVO_EXPECT_EQ(a.load(), v) << "order " << int(order);
//   NALVO_EXPECT_TRUE(exchanged);  NALVO_EXPECT_FALSE(exchanged);
//   NALVO_EXPECT_GE(elapsed, 30ms);  NALVO_EXPECT_LT(woken, several);
// The NALVO_ASSERT_ forms (TRUE, FALSE, EQ) report a fatal failure and
// return from the calling function, as ASSERT_ does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace nalvo::test::expect {

// One failed expectation, reported when it is destroyed: after the notes
// streamed into it.
class failure {
public:
    using kind = ::testing::TestPartResult::Type;

    [[gnu::noinline, gnu::cold]] failure(std::string* report, char const* file, int line, kind type) noexcept
        : report_(report), file_(file), line_(line), type_(type) {}
    failure(failure const&) = delete;
    failure& operator=(failure const&) = delete;
    [[gnu::noinline, gnu::cold]] ~failure() {
        ::testing::internal::AssertHelper(type_, file_, line_, report_->c_str()) = ::testing::Message() << notes_;
        delete report_;
    }

    template <class Note>
    [[gnu::noinline, gnu::cold]] failure& operator<<(Note const& note) noexcept {
        notes_ += (::testing::Message() << note).GetString();
        return *this;
    }
    [[gnu::noinline, gnu::cold]] failure& operator<<(char const* note) noexcept {
        notes_ += note;
        return *this;
    }

private:
    std::string* report_;
    std::string notes_;
    char const* file_;
    int line_;
    kind type_;
};

// `return returning{} = failure(...) << notes;` reports, then returns from a
// void function.
struct returning {
    void operator=(failure const&) const noexcept {}
};

template <class A, class B>
[[gnu::noinline, gnu::cold]] std::string* describe_unequal(A const& a, B const& b, char const* a_text,
                                                           char const* b_text) {
    return new std::string(std::string("Expected equality of these values:\n  ") + a_text +
                           "\n    Which is: " + ::testing::PrintToString(a) + "\n  " + b_text +
                           "\n    Which is: " + ::testing::PrintToString(b));
}

template <class A, class B>
[[gnu::noinline, gnu::cold]] std::string* describe_failed(A const& a, B const& b, char const* a_text,
                                                          char const* b_text, char const* op) {
    return new std::string(std::string("Expected: (") + a_text + ") " + op + " (" + b_text +
                           "), actual: " + ::testing::PrintToString(a) + " vs " + ::testing::PrintToString(b));
}

[[gnu::noinline, gnu::cold]] inline std::string* describe_bool(char const* text, bool expected) {
    return new std::string(std::string("Value of: ") + text + "\n  Actual: " + (expected ? "false" : "true") +
                           "\nExpected: " + (expected ? "true" : "false"));
}

// Null when value == expected; otherwise the report.
inline std::string* mismatch(bool value, bool expected, char const* text) {
    if (value == expected) [[likely]] {
        return nullptr;
    }
    return expect::describe_bool(text, expected);
}

// Null when a == b; otherwise the report.
template <class A, class B>
std::string* unequal(A const& a, B const& b, char const* a_text, char const* b_text) {
    if (a == b) [[likely]] {
        return nullptr;
    }
    return expect::describe_unequal(a, b, a_text, b_text);
}

// Null when holds(a, b); otherwise the report.
template <class Holds, class A, class B>
std::string* fails(Holds holds, A const& a, B const& b, char const* a_text, char const* b_text, char const* op) {
    if (holds(a, b)) [[likely]] {
        return nullptr;
    }
    return expect::describe_failed(a, b, a_text, b_text, op);
}

} // namespace nalvo::test::expect

// One check: `report` is null when it holds. A fatal form gives `prefix`
// `return ::nalvo::test::expect::returning{} =`, others leave it empty. The
// switch keeps an `else` after the macro from binding to its `if`.
#define NALVO_CHECK_(report, type, prefix)                                   \
    switch (0)                                                               \
    case 0:                                                                  \
    default:                                                                 \
        if (std::string* nalvo_report_ = (report); nalvo_report_ == nullptr) \
            ;                                                                \
        else                                                                 \
            prefix ::nalvo::test::expect::failure(nalvo_report_, __FILE__, __LINE__, type)
#define NALVO_EXPECT_(report) NALVO_CHECK_(report, ::testing::TestPartResult::kNonFatalFailure, )
#define NALVO_ASSERT_(report) \
    NALVO_CHECK_(report, ::testing::TestPartResult::kFatalFailure, return ::nalvo::test::expect::returning{} =)

#define NALVO_EXPECT_EQ(a, b) NALVO_EXPECT_(::nalvo::test::expect::unequal((a), (b), #a, #b))
#define NALVO_EXPECT_TRUE(c) NALVO_EXPECT_(::nalvo::test::expect::mismatch(static_cast<bool>(c), true, #c))
#define NALVO_EXPECT_FALSE(c) NALVO_EXPECT_(::nalvo::test::expect::mismatch(static_cast<bool>(c), false, #c))
#define NALVO_EXPECT_GE(a, b) \
    NALVO_EXPECT_(::nalvo::test::expect::fails(std::greater_equal<>{}, (a), (b), #a, #b, ">="))
#define NALVO_EXPECT_LT(a, b) NALVO_EXPECT_(::nalvo::test::expect::fails(std::less<>{}, (a), (b), #a, #b, "<"))
#define NALVO_ASSERT_EQ(a, b) NALVO_ASSERT_(::nalvo::test::expect::unequal((a), (b), #a, #b))
#define NALVO_ASSERT_TRUE(c) NALVO_ASSERT_(::nalvo::test::expect::mismatch(static_cast<bool>(c), true, #c))
#define NALVO_ASSERT_FALSE(c) NALVO_ASSERT_(::nalvo::test::expect::mismatch(static_cast<bool>(c), false, #c))
