// What the demo's EXE and its two DLLs share: atomic objects that all three
// modules read and write through nalvo::atomic, each module with its own
// compiled copy of the front end, all guarded by libnalvo_atomic's one pool.
#pragma once

#include <nalvo/atomic.hpp>

#include <cstdint>

#if defined(_WIN32)
#define DEMO_EXPORT extern "C" __declspec(dllexport)
#define DEMO_IMPORT extern "C" __declspec(dllimport)
#else
#define DEMO_EXPORT extern "C" __attribute__((visibility("default")))
#define DEMO_IMPORT extern "C"
#endif

namespace demo {

// Too wide for one atomic instruction: kept under a bucket of the pool.
struct ledger {
    std::uint64_t deposits;
    std::uint64_t withdrawals;
    std::int64_t balance; // always deposits - withdrawals
    std::uint64_t operations;
};
static_assert(sizeof(ledger) == 32);

// A unit of work handed from the EXE to the auditor DLL.
struct job {
    std::uint64_t sequence; // 0: none yet; stop_sequence: stop
    std::uint64_t first;
    std::uint64_t count;
    std::uint64_t reserved;
};
static_assert(sizeof(job) == 32);
inline constexpr std::uint64_t stop_sequence = ~std::uint64_t{0};

struct shared_state {
    nalvo::atomic<ledger> account{};
    nalvo::atomic<long long> updates{0};
    nalvo::atomic<job> mailbox{};             // EXE -> auditor: the next job
    nalvo::atomic<std::uint32_t> answered{0}; // auditor -> EXE: sequence of the last job done
    nalvo::atomic<std::uint64_t> answer{0};   // the sum the auditor computed for it
    nalvo::atomic<std::uint64_t> torn{0};     // inconsistent ledgers the auditor saw
};

// One ledger update, as every module makes it: a compare-exchange loop on
// the whole 32-byte value, plus a lock-free count.
inline void apply(shared_state& s, std::uint64_t amount, bool withdraw) {
    ledger seen = s.account.load(std::memory_order_relaxed);
    ledger next;
    do {
        next = seen;
        if (withdraw) {
            next.withdrawals += amount;
            next.balance -= static_cast<std::int64_t>(amount);
        } else {
            next.deposits += amount;
            next.balance += static_cast<std::int64_t>(amount);
        }
        ++next.operations;
    } while (!s.account.compare_exchange_weak(seen, next));
    s.updates.fetch_add(1, std::memory_order_relaxed);
}

inline std::uint64_t amount_of(int worker, int i) { return static_cast<std::uint64_t>(worker + i % 7 + 1); }
inline bool is_withdrawal(int worker, int i) { return (worker + i) % 3 == 0; }

} // namespace demo
