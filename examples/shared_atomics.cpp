// The demo: an EXE and two DLLs it loads share atomic objects through
// nalvo::atomic. Threads of the EXE and of the teller DLL update one 32-byte
// ledger and one counter; the EXE hands jobs to a thread of the auditor DLL
// and waits for each answer, both sides sleeping until notified: the auditor
// in wait(), the EXE in wait_for() with a deadline, reporting any that expires.
// It prints how each object is made atomic and what it checked.
#include "shared_state.hpp"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

DEMO_IMPORT void teller_work(demo::shared_state* state, int worker, int operations);
DEMO_IMPORT void auditor_serve(demo::shared_state* state);

namespace {

constexpr int threads_per_module = 4;
constexpr int operations_per_thread = 20000;
constexpr std::uint32_t jobs = 2000;
// How long the EXE waits for one answer before it reports the deadline as
// missed (and waits on): far longer than an answer takes.
constexpr std::chrono::seconds answer_deadline{5};

// How the front end treats an object of type T at this address.
template <class T>
void describe(char const* name, nalvo::atomic<T> const& object) {
    char how[96];
    if (nalvo::update_mechanism_of<T> == nalvo::update_mechanism::lock_free) {
        std::snprintf(how, sizeof how, "lock-free");
    } else {
        std::snprintf(how, sizeof how, "locked in pool bucket %u", nalvo::lock_pool_bucket(&object));
    }
    char const* waits = "the pool's wait lists";
    if (nalvo::wait_mechanism_of<T>() == nalvo::wait_mechanism::address_wait) {
        waits = "WaitOnAddress";
    } else if (nalvo::waits_on_address_where_available<T>) {
        waits = "the pool's wait lists (no WaitOnAddress here)";
    }
    std::printf("  %-9s %2zu bytes  %-28s wait/notify on %s\n", name, sizeof(T), how, waits);
}

} // namespace

int main() {
    static demo::shared_state state;
    std::puts("objects shared by the EXE, teller and auditor modules:");
    describe("account", state.account);
    describe("updates", state.updates);
    describe("mailbox", state.mailbox);
    describe("answered", state.answered);

    // Nobody answers before the first job: a short timed wait runs out.
    auto const before = std::chrono::steady_clock::now();
    bool const answered_early = state.answered.wait_for(0, std::chrono::milliseconds(20));
    auto const waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before);
    std::printf("a 20 ms wait_for on answered before any job: %s after %.1f ms\n",
                answered_early ? "WOKE" : "timed out", waited.count());
    bool const timeout_right = !answered_early && waited >= std::chrono::milliseconds(20);

    std::thread auditor(auditor_serve, &state);
    std::vector<std::thread> workers;
    for (int w = 0; w < threads_per_module; ++w) {
        workers.emplace_back(teller_work, &state, w, operations_per_thread); // code in the teller DLL
        workers.emplace_back([w] {                                           // code in this EXE
            for (int i = 0; i < operations_per_thread; ++i) {
                demo::apply(state, demo::amount_of(w, i), demo::is_withdrawal(w, i));
            }
        });
    }

    // Meanwhile, hand jobs to the auditor one at a time.
    bool answers_right = true;
    int deadlines_missed = 0;
    for (std::uint32_t seq = 1; seq <= jobs; ++seq) {
        demo::job const posted{seq, seq * 10ULL, 1 + seq % 50, 0};
        state.mailbox.store(posted);
        state.mailbox.notify_one();
        for (std::uint32_t done = state.answered.load(); done != seq; done = state.answered.load()) {
            if (!state.answered.wait_for(done, answer_deadline)) {
                ++deadlines_missed; // still unanswered after 5 s: say so, and wait on
            }
        }
        std::uint64_t const n = posted.count;
        answers_right = answers_right && state.answer.load() == n * posted.first + n * (n - 1) / 2;
    }
    state.mailbox.store(demo::job{demo::stop_sequence, 0, 0, 0});
    state.mailbox.notify_one();
    auditor.join();
    for (std::thread& t : workers) {
        t.join();
    }

    demo::ledger const end = state.account.load();
    long long const expected = 2LL * threads_per_module * operations_per_thread;
    bool const ledger_right = end.balance == static_cast<std::int64_t>(end.deposits - end.withdrawals) &&
                              end.operations == static_cast<std::uint64_t>(expected);
    bool const count_right = state.updates.load() == expected;
    bool const no_torn = state.torn.load() == 0;

    std::printf("%d threads (%d in the EXE, %d in the teller DLL) made %llu compare-exchange updates of the ledger\n",
                2 * threads_per_module, threads_per_module, threads_per_module,
                static_cast<unsigned long long>(end.operations));
    std::printf("  ledger: deposits %llu - withdrawals %llu = balance %lld: %s\n",
                static_cast<unsigned long long>(end.deposits), static_cast<unsigned long long>(end.withdrawals),
                static_cast<long long>(end.balance), ledger_right ? "consistent, no update lost" : "WRONG");
    std::printf("  counter: %lld of %lld fetch_adds: %s\n", state.updates.load(), expected,
                count_right ? "exact" : "WRONG");
    std::printf("%u jobs handed EXE -> auditor DLL (wait on the mailbox) and back (wait_for on answered): %s\n", jobs,
                answers_right ? "every answer right" : "WRONG ANSWERS");
    std::printf("  answers that took longer than the %lld s deadline: %d\n",
                static_cast<long long>(answer_deadline.count()), deadlines_missed);
    std::printf("  the auditor's %u ledger snapshots: %s\n", jobs, no_torn ? "none torn" : "TORN VALUES SEEN");
    bool const ok = ledger_right && count_right && answers_right && no_torn && timeout_right;
    std::printf("result: %s\n", ok ? "correct" : "WRONG");
    return ok ? 0 : 1;
}
