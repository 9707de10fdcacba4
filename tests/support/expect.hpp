// Expectations for the typed suites, whose every assertion is compiled once
// per type: GoogleTest's EXPECT_EQ builds its failure report (a string
// stream and its helpers) in place at each call, half of those suites'
// compile time. Here a call is the test and a branch to out-of-line code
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
    static constexpr kind non_fatal = ::testing::TestPartResult::kNonFatalFailure;

    [[gnu::noinline, gnu::cold]] failure(std::string* report, char const* file, int line,
                                         kind type = non_fatal) noexcept
        : report_(report), file_(file), line_(line), type_(type) {}
    [[gnu::noinline, gnu::cold]] failure(char const* expression, bool expected, char const* file, int line,
                                         kind type = non_fatal) noexcept
        : report_(new std::string(std::string("Value of: ") + expression + "\n  Actual: " +
                                  (expected ? "false" : "true") + "\nExpected: " + (expected ? "true" : "false"))),
          file_(file),
          line_(line),
          type_(type) {}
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
    return new std::string(std::string("Expected equality of these values:\n  ") + a_text + "\n    Which is: " +
                           ::testing::PrintToString(a) + "\n  " + b_text + "\n    Which is: " +
                           ::testing::PrintToString(b));
}

template <class A, class B>
[[gnu::noinline, gnu::cold]] std::string* describe_failed(A const& a, B const& b, char const* a_text,
                                                           char const* b_text, char const* op) {
    return new std::string(std::string("Expected: (") + a_text + ") " + op + " (" + b_text +
                           "), actual: " + ::testing::PrintToString(a) + " vs " + ::testing::PrintToString(b));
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

// The switch keeps an `else` after the macro from binding to its `if`.
#define NALVO_EXPECT_EQ(a, b)                                                                                     \
    switch (0)                                                                                                    \
    case 0:                                                                                                       \
    default:                                                                                                      \
        if (std::string* nalvo_report_ = ::nalvo::test::expect::unequal((a), (b), #a, #b); nalvo_report_ == nullptr) \
            ;                                                                                                     \
        else                                                                                                      \
            ::nalvo::test::expect::failure(nalvo_report_, __FILE__, __LINE__)

#define NALVO_EXPECT_BOOL_(condition, expected)                                                                   \
    switch (0)                                                                                                    \
    case 0:                                                                                                       \
    default:                                                                                                      \
        if (static_cast<bool>(condition) == (expected))                                                           \
            ;                                                                                                     \
        else                                                                                                      \
            ::nalvo::test::expect::failure(#condition, expected, __FILE__, __LINE__)
#define NALVO_EXPECT_TRUE(condition) NALVO_EXPECT_BOOL_(condition, true)
#define NALVO_EXPECT_FALSE(condition) NALVO_EXPECT_BOOL_(condition, false)

#define NALVO_EXPECT_CMP_(a, b, holds, op)                                                                        \
    switch (0)                                                                                                    \
    case 0:                                                                                                       \
    default:                                                                                                      \
        if (std::string* nalvo_report_ = ::nalvo::test::expect::fails(holds, (a), (b), #a, #b, op);              \
            nalvo_report_ == nullptr)                                                                             \
            ;                                                                                                     \
        else                                                                                                      \
            ::nalvo::test::expect::failure(nalvo_report_, __FILE__, __LINE__)
#define NALVO_EXPECT_GE(a, b) NALVO_EXPECT_CMP_(a, b, std::greater_equal<>{}, ">=")
#define NALVO_EXPECT_LT(a, b) NALVO_EXPECT_CMP_(a, b, std::less<>{}, "<")

#define NALVO_ASSERT_BOOL_(condition, expected)                                                                   \
    switch (0)                                                                                                    \
    case 0:                                                                                                       \
    default:                                                                                                      \
        if (static_cast<bool>(condition) == (expected))                                                           \
            ;                                                                                                     \
        else                                                                                                      \
            return ::nalvo::test::expect::returning{} =                                                           \
                       ::nalvo::test::expect::failure(#condition, expected, __FILE__, __LINE__,                   \
                                                      ::testing::TestPartResult::kFatalFailure)
#define NALVO_ASSERT_TRUE(condition) NALVO_ASSERT_BOOL_(condition, true)
#define NALVO_ASSERT_FALSE(condition) NALVO_ASSERT_BOOL_(condition, false)
#define NALVO_ASSERT_EQ(a, b)                                                                                     \
    switch (0)                                                                                                    \
    case 0:                                                                                                       \
    default:                                                                                                      \
        if (std::string* nalvo_report_ = ::nalvo::test::expect::unequal((a), (b), #a, #b); nalvo_report_ == nullptr) \
            ;                                                                                                     \
        else                                                                                                      \
            return ::nalvo::test::expect::returning{} =                                                           \
                       ::nalvo::test::expect::failure(nalvo_report_, __FILE__, __LINE__,                          \
                                                      ::testing::TestPartResult::kFatalFailure)
