// nalvo::barrier<CompletionFunction>: C++20's reusable phase barrier on
// nalvo::atomic's waits, so that one barrier shared by an EXE and its DLLs
// never loses a wake, with timed waits besides; constant-initialisable
// (constinit globals are safe from start-up order). Header-only; link
// nalvo::atomic.
#pragma once

#include <nalvo/atomic.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "nalvo/coordination/common.hpp"

namespace nalvo {

namespace coordination::detail {

// The completion step of a barrier built without one: does nothing.
struct no_completion {
    constexpr void operator()() const noexcept {}
};

// The barrier's state word: the phase number in the high half (it wraps),
// the arrivals the current phase still expects in the low half. One word,
// so that an arrival learns its phase in the same read-modify-write that
// counts it.
inline constexpr int phase_shift = 32;
inline constexpr std::uint64_t remaining_mask = (std::uint64_t{1} << phase_shift) - 1;

} // namespace coordination::detail

// A barrier of `expected` participants for each phase: once they have all
// arrived, one of them (the last) runs the completion step, then the phase
// ends and every waiter of it returns. arrive_and_drop() takes a
// participant out for the phases after the current one. The counts, the
// phase and the completion function are the object's only state.
template <class CompletionFunction = coordination::detail::no_completion>
class barrier {
    static_assert(std::is_nothrow_invocable_v<CompletionFunction&>,
                  "nalvo::barrier's completion function must be invocable as an lvalue with no arguments, noexcept");
    static_assert(std::is_move_constructible_v<CompletionFunction> && std::is_destructible_v<CompletionFunction>,
                  "nalvo::barrier's completion function must be move-constructible and destructible");

public:
    // What arrive() returns: the phase it arrived in, for wait() and the
    // timed waits. Move-only, as C++20 allows no more.
    class arrival_token {
    public:
        arrival_token(arrival_token&&) noexcept = default;
        arrival_token& operator=(arrival_token&&) noexcept = default;

    private:
        friend barrier;
        constexpr explicit arrival_token(std::uint64_t phase) noexcept : phase_(phase) {}
        std::uint64_t phase_;
    };

    // The largest expected count: 2^32 - 1 (the low half of the state word).
    static constexpr std::ptrdiff_t max() noexcept {
        return static_cast<std::ptrdiff_t>(coordination::detail::remaining_mask);
    }

    // `expected` participants per phase, `completion` run once per phase;
    // requires 0 <= expected <= max() (checked under NALVO_ASSERTIONS).
    // Constant arguments give constant initialisation.
    constexpr explicit barrier(std::ptrdiff_t expected, CompletionFunction completion = CompletionFunction())
        : state_(static_cast<std::uint64_t>(expected) & coordination::detail::remaining_mask),
          expected_(expected),
          completion_(std::move(completion)) {
        coordination::detail::expect(expected >= 0 && expected <= max(), "nalvo::barrier",
                                     "the expected count is negative or past max()");
    }
    barrier(barrier const&) = delete;
    barrier& operator=(barrier const&) = delete;

    // Counts `update` arrivals in the current phase and returns its token;
    // the last arrival runs the completion step, ends the phase and wakes
    // every waiter of it (the others wake nobody: no system call). Requires
    // 0 < update <= the arrivals the phase still expects (checked under
    // NALVO_ASSERTIONS). Happens before the completion step, which happens
    // before the return of every wait on this phase.
    [[nodiscard]] arrival_token arrive(std::ptrdiff_t update = 1) noexcept {
        return arrival_token(count_arrivals(update, "nalvo::barrier::arrive"));
    }

    // Returns once the token's phase has ended, asleep until then (at once
    // if it has). The token must come from this barrier's current or
    // previous phase.
    void wait(arrival_token&& token) const noexcept {
        std::uint64_t state = state_.load(std::memory_order_acquire);
        (void)coordination::detail::await(state_, state, ended(token), coordination::detail::no_deadline{},
                                          std::memory_order_acquire);
    }

    // wait(arrive()).
    void arrive_and_wait() noexcept { wait(arrive()); }

    // Takes one participant out of every later phase, then arrives once in
    // the current one, without waiting.
    void arrive_and_drop() noexcept {
        // Relaxed: this arrival's read-modify-write of the state orders it
        // before the completing arrival's, which reads expected_ after.
        expected_.fetch_sub(1, std::memory_order_relaxed);
        (void)count_arrivals(1, "nalvo::barrier::arrive_and_drop");
    }

    // As wait(token), for at most `rel` from now on steady_clock (rounded
    // up, never down): true once the phase has ended, false once `rel` has
    // passed before that. The token stays usable. (Beyond C++20.)
    template <class Rep, class Period>
    bool try_wait_for(arrival_token const& token, std::chrono::duration<Rep, Period> const& rel) const noexcept {
        return try_wait_until(token, coordination::detail::steady_deadline_after(rel));
    }

    // As wait(token), until `abs` on Clock (any clock that atomic<T>::wait_until
    // takes), read again after each wake: true once the phase has ended,
    // false once the clock reads at or past `abs` before that. The token
    // stays usable. (Beyond C++20.)
    template <class Clock, class Duration>
    bool try_wait_until(arrival_token const& token,
                        std::chrono::time_point<Clock, Duration> const& abs) const noexcept {
        std::uint64_t state = state_.load(std::memory_order_acquire);
        return coordination::detail::await(state_, state, ended(token), abs, std::memory_order_acquire);
    }

private:
    static constexpr std::uint64_t phase_of(std::uint64_t state) noexcept {
        return state >> coordination::detail::phase_shift;
    }
    static constexpr std::uint64_t remaining_of(std::uint64_t state) noexcept {
        return state & coordination::detail::remaining_mask;
    }
    // The waits' test: the state shows a phase other than the token's.
    static auto ended(arrival_token const& token) noexcept {
        return [phase = token.phase_](std::uint64_t state) { return phase_of(state) != phase; };
    }

    // Counts `update` arrivals for `call`, completing the phase if they are
    // the last; returns the phase they arrived in.
    std::uint64_t count_arrivals(std::ptrdiff_t update, char const* call) noexcept {
        coordination::detail::expect(update > 0, call, "update is not positive");
        auto const arrivals = static_cast<std::uint64_t>(update);
        // Acq_rel: releases this participant's work to the completing
        // arrival, which acquires every earlier arrival's through the chain
        // of read-modify-writes on the one word.
        std::uint64_t const before = state_.fetch_sub(arrivals, std::memory_order_acq_rel);
        coordination::detail::expect(remaining_of(before) >= arrivals, call,
                                     "more arrivals than the phase still expects");
        std::uint64_t const phase = phase_of(before);
        if (remaining_of(before) == arrivals) {
            complete(phase);
        }
        return phase;
    }

    // The phase completion step, on the last arrival's thread: nobody else
    // touches the state until the phase number changes.
    void complete(std::uint64_t phase) noexcept {
        completion_();
        auto const next = static_cast<std::uint64_t>(expected_.load(std::memory_order_relaxed));
        // Release pairs with the waits' acquire loads: the completion step
        // happens before their return.
        state_.store(((phase + 1) << coordination::detail::phase_shift) | next, std::memory_order_release);
        state_.notify_all();
    }

    nalvo::atomic<std::uint64_t> state_;
    // The expected count of the phases to come (the initial one less the drops).
    nalvo::atomic<std::ptrdiff_t> expected_;
    CompletionFunction completion_;
};

} // namespace nalvo
