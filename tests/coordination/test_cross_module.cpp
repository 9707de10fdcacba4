// Hand-offs through each coordination type between the program and a
// partner library, each side compiled into its own module: a waiter asleep
// in one module must be woken by the other's release, count_down or
// arrival, in both directions, untimed and timed. The toolchain's std::
// types lose these wakes (docs/coordination.md); nalvo's must lose none.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "hand_off.hpp"
#include "sleeping_waiter.hpp"
#include "support/expect.hpp"
#include "support/watchdog.hpp"

namespace nc = nalvo::test::coordination;
namespace nt = nalvo::test;

namespace {

bool program_wait(nc::kind k, void* object, nc::how h) { return nc::wait_side(k, object, h); }
void program_wake(nc::kind k, void* object) { nc::wake_side(k, object); }
constexpr nc::module_sides program{"program", &program_wait, &program_wake};

// One object of each type, for the sleeping rounds; the latch is made anew
// for each round (it is single use).
struct objects {
    nc::counting counting{0};
    nc::binary binary{0};
    std::optional<nc::latch> latch;
    nc::barrier barrier{2};

    void* fresh(nc::kind k) {
        switch (k) {
        case nc::kind::counting_semaphore: return &counting;
        case nc::kind::binary_semaphore: return &binary;
        case nc::kind::latch: latch.emplace(1); return &*latch;
        case nc::kind::barrier: return &barrier;
        }
        return nullptr;
    }
};

using param = std::tuple<nc::kind, nc::how, bool>; // the type, the wait, whether the program waits

class CrossModule : public ::testing::TestWithParam<param> {
protected:
    nc::kind kind() const { return std::get<0>(GetParam()); }
    nc::how how() const { return std::get<1>(GetParam()); }
    nc::module_sides const& waiter() const { return std::get<2>(GetParam()) ? program : *coordination_partner(); }
    nc::module_sides const& waker() const { return std::get<2>(GetParam()) ? *coordination_partner() : program; }
};

// Rounds in which the waiter has surely gone to sleep (counted in as a
// sleeper, then a pause) before the other module lets it go. A lost wake
// fails the round within seconds.
TEST_P(CrossModule, SleepingWaiterIsWokenFromTheOtherModule) {
    nt::watchdog const guard(nt::current_test_name() + ": cross-module hand-offs to a sleeping waiter", nt::hang_limit);
    objects o;
    constexpr int rounds = 12;
    for (int r = 0; r < rounds; ++r) {
        void* const object = o.fresh(kind());
        std::atomic<int> result{-1};
        std::thread sleeper([&] { result = waiter().wait(kind(), object, how()) ? 1 : 0; });
        nc::await_sleeping(object, result);
        ASSERT_EQ(result.load(), -1) << "round " << r << ": the waiter returned before it was let go";
        waker().wake(kind(), object);
        nc::expect_woken(result, "round " + std::to_string(r) + ": " + waker().name + "'s wake of a waiter asleep in " +
                                     waiter().name);
        sleeper.join();
        EXPECT_EQ(result.load(), 1) << "round " << r << ": a timed wait reported a time-out";
    }
}

// Ping-pong: each module's thread waits and wakes through its own code
// only, so every hand-off crosses modules, asleep or still spinning.
TEST_P(CrossModule, PingPongBetweenModules) {
    if (std::get<2>(GetParam())) {
        GTEST_SKIP() << "both directions are in each round: the case where the library waits covers it";
    }
    nt::watchdog const guard(nt::current_test_name() + ": cross-module ping-pong", nt::hang_limit);
    constexpr int rounds = 2000;
    nc::kind const k = kind();
    nc::how const h = how();
    nc::module_sides const& library = *coordination_partner();
    std::atomic<int> timeouts{0};
    auto counted = [&](bool woken) {
        if (!woken) {
            timeouts.fetch_add(1);
        }
    };
    if (k == nc::kind::barrier) {
        // Both sides arrive and wait in every phase.
        nc::barrier b{2};
        std::thread partner([&] {
            for (int i = 0; i < rounds; ++i) {
                counted(library.wait(k, &b, h));
            }
        });
        for (int i = 0; i < rounds; ++i) {
            counted(program.wait(k, &b, h));
        }
        partner.join();
    } else if (k == nc::kind::latch) {
        // Two fresh latches a round, one for each direction.
        std::vector<std::optional<nc::latch>> ping(rounds), pong(rounds);
        for (int i = 0; i < rounds; ++i) {
            ping[static_cast<std::size_t>(i)].emplace(1);
            pong[static_cast<std::size_t>(i)].emplace(1);
        }
        std::thread partner([&] {
            for (std::size_t i = 0; i < rounds; ++i) {
                counted(library.wait(k, &*ping[i], h));
                library.wake(k, &*pong[i]);
            }
        });
        for (std::size_t i = 0; i < rounds; ++i) {
            program.wake(k, &*ping[i]);
            counted(program.wait(k, &*pong[i], h));
        }
        partner.join();
    } else {
        objects ping, pong;
        std::thread partner([&] {
            for (int i = 0; i < rounds; ++i) {
                counted(library.wait(k, ping.fresh(k), h));
                library.wake(k, pong.fresh(k));
            }
        });
        for (int i = 0; i < rounds; ++i) {
            program.wake(k, ping.fresh(k));
            counted(program.wait(k, pong.fresh(k), h));
        }
        partner.join();
    }
    EXPECT_EQ(timeouts.load(), 0) << "a timed wait with a far deadline reported a time-out";
}

std::string case_name(::testing::TestParamInfo<param> const& info) {
    return nc::name_of(std::get<0>(info.param)) + "_" + nc::name_of(std::get<1>(info.param)) +
           (std::get<2>(info.param) ? "_program_waits" : "_library_waits");
}

INSTANTIATE_TEST_SUITE_P(EveryType, CrossModule,
                         ::testing::Combine(::testing::Values(nc::kind::counting_semaphore, nc::kind::binary_semaphore,
                                                              nc::kind::latch, nc::kind::barrier),
                                            ::testing::Values(nc::how::untimed, nc::how::for_steady,
                                                              nc::how::until_system),
                                            ::testing::Bool()),
                         case_name);

} // namespace
