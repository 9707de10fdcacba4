// Compiled, never run: instantiates every member of the coordination
// headers (semaphores, latch, barrier with and without a completion
// function; untimed and timed on several clocks; with the precondition
// checks on), so that the strict-warning builds see all of their code, and
// the check for state in the headers all of their instantiations.
#define NALVO_ASSERTIONS
#include <nalvo/barrier.hpp>
#include <nalvo/latch.hpp>
#include <nalvo/semaphore.hpp>

#include <chrono>
#include <cstddef>

// Outside namespace nalvo: tests/front_end_state checks this unit's object for
// writable data in namespace nalvo (which the headers must not create).
namespace coordination_globals {
constinit nalvo::counting_semaphore<> global_semaphore{0};
constinit nalvo::binary_semaphore global_binary{1};
constinit nalvo::latch global_latch{1};
constinit nalvo::barrier<> global_barrier{2};
} // namespace coordination_globals

namespace nalvo::test::strict {

using namespace coordination_globals;

struct completion {
    int* runs;
    void operator()() noexcept { ++*runs; }
};

template <class Semaphore>
bool every_semaphore_member(Semaphore& s) {
    s.release();
    s.release(2);
    s.acquire();
    bool ok = s.try_acquire();
    ok = s.try_acquire_for(std::chrono::milliseconds(1)) && ok;
    ok = s.try_acquire_for(std::chrono::duration<double>(0.5)) && ok;
    ok = s.try_acquire_until(std::chrono::steady_clock::now()) && ok;
    ok = s.try_acquire_until(std::chrono::system_clock::now()) && ok;
    ok = s.try_acquire_until(std::chrono::file_clock::now()) && ok;
    return ok && Semaphore::max() > 0;
}

template <class Barrier>
bool every_barrier_member(Barrier& b) {
    auto token = b.arrive();
    bool ok = b.try_wait_for(token, std::chrono::microseconds(3));
    ok = b.try_wait_until(token, std::chrono::system_clock::now()) && ok;
    ok = b.try_wait_until(token, std::chrono::file_clock::now()) && ok;
    b.wait(std::move(token));
    (void)b.arrive(2);
    b.arrive_and_wait();
    b.arrive_and_drop();
    return ok && Barrier::max() > 0;
}

bool every_path() {
    counting_semaphore<8> counting{3};
    bool ok = every_semaphore_member(counting) && every_semaphore_member(global_semaphore);
    ok = every_semaphore_member(global_binary) && ok;

    latch l{4};
    l.count_down();
    l.count_down(2);
    ok = l.try_wait() && ok;
    ok = l.try_wait_for(std::chrono::seconds(1)) && ok;
    ok = l.try_wait_until(std::chrono::steady_clock::now()) && ok;
    ok = l.try_wait_until(std::chrono::file_clock::now()) && ok;
    l.arrive_and_wait();
    global_latch.wait();
    ok = latch::max() > 0 && ok;

    int runs = 0;
    barrier<completion> with_completion{3, completion{&runs}};
    ok = every_barrier_member(with_completion) && every_barrier_member(global_barrier) && ok;
    return ok && runs > 0;
}

} // namespace nalvo::test::strict

bool (*volatile nalvo_strict_coordination_entry)() = &nalvo::test::strict::every_path;
