// Atomics used by other units' start-up code keep every update made there:
// they are initialised at compile time, before any start-up code runs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "front_end/startup_order.hpp"

namespace nalvo::test::startup {

namespace {

TEST(StartupOrder, UpdatesMadeByStartupCodeOfOtherUnitsAreKept) {
    ASSERT_EQ(early_registered + late_registered, 2) << "both units' start-up code ran";
    EXPECT_EQ(count.load(), initial_count + 2);
    std::set<std::string> names;
    for (plugin const* p = plugins.load(); p != nullptr; p = p->next) {
        names.insert(p->name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"early", "late"}));
    EXPECT_EQ(total.load(), initial_total + 2.0);
    EXPECT_EQ(pair.load(), (pair16{initial_pair + 2, initial_pair + 2}));
    EXPECT_EQ(quad.load(), (quad32{initial_quad + 2, initial_quad + 2, initial_quad + 2, initial_quad + 2}));
}

} // namespace
} // namespace nalvo::test::startup
