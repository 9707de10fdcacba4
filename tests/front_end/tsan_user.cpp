// A program built with ThreadSanitizer against the ordinary library, whose
// lock TSan cannot see: data handed over through pool-locked objects, by
// compare-exchange and by wait/notify, must not be reported as a race.
// ThreadSanitizer ends the program with a failure status if it reports one.
#include <nalvo/atomic.hpp>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct ledger {
    std::uint64_t count, a, b, c; // 32 bytes: the lock pool
};

struct parcel {
    std::uint64_t id, pad[3];
};

} // namespace

int main() {
    // Compare-exchange increments from several threads, each also writing
    // plain data that the next owner of the token reads.
    nalvo::atomic<ledger> book{ledger{0, 0, 0, 0}};
    std::uint64_t notes[4] = {};
    constexpr int threads = 4;
    constexpr std::uint64_t rounds = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (std::uint64_t i = 0; i < rounds; ++i) {
                ledger seen = book.load();
                // Take the token: count even means free; odd means owned.
                while ((seen.count & 1) != 0 ||
                       !book.compare_exchange_weak(seen, ledger{seen.count + 1, seen.a, seen.b, seen.c})) {
                    seen = book.load();
                }
                notes[t] += notes[(t + 1) % threads] + 1; // plain data, owned by the token holder
                seen.count += 1;
                book.store(ledger{seen.count + 1, seen.a + 1, seen.b, seen.c});
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }

    // A hand-over through wait/notify on a pool-locked object.
    nalvo::atomic<parcel> box{parcel{0, {}}};
    std::uint64_t payload = 0;
    std::thread consumer([&] {
        box.wait(parcel{0, {}});
        std::printf("payload %llu\n", static_cast<unsigned long long>(payload));
    });
    payload = 42;
    box.store(parcel{1, {}});
    box.notify_one();
    consumer.join();

    ledger const end = book.load();
    return end.a == threads * rounds ? 0 : 1;
}
