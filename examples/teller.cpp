// The teller DLL: its threads update the EXE's ledger with its own compiled
// copy of nalvo::atomic.
#include "shared_state.hpp"

DEMO_EXPORT void teller_work(demo::shared_state* state, int worker, int operations) {
    for (int i = 0; i < operations; ++i) {
        demo::apply(*state, demo::amount_of(worker, i), demo::is_withdrawal(worker, i));
    }
}
