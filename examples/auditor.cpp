// The auditor DLL: sleeps until the EXE posts a job (wait on a 32-byte
// mailbox), does it, checks a snapshot of the ledger the other modules are
// updating, and hands the answer back (store + notify_one on a 4-byte value).
#include "shared_state.hpp"

DEMO_EXPORT void auditor_serve(demo::shared_state* state) {
    std::uint64_t last = 0;
    for (;;) {
        demo::job posted = state->mailbox.load();
        while (posted.sequence == last) {
            state->mailbox.wait(posted); // sleeps; returns once the mailbox changed
            posted = state->mailbox.load();
        }
        if (posted.sequence == demo::stop_sequence) {
            return;
        }
        last = posted.sequence;

        std::uint64_t sum = 0;
        for (std::uint64_t k = 0; k < posted.count; ++k) {
            sum += posted.first + k;
        }
        demo::ledger const snapshot = state->account.load();
        if (snapshot.balance != static_cast<std::int64_t>(snapshot.deposits - snapshot.withdrawals)) {
            state->torn.fetch_add(1);
        }
        state->answer.store(sum);
        state->answered.store(static_cast<std::uint32_t>(last));
        state->answered.notify_one();
    }
}
