// One run: hand_off.exe TYPE same|cross asleep|running N WATCHDOG_S
// The program's thread waits N times; the waking thread runs the program's
// own loop (same) or the DLL's (cross). Exit 0 once all N passed; exit 2,
// with "hung", at the first hand-off that does not pass within WATCHDOG_S
// seconds (a lost wake: the waker has done its part).
#include "hand_off.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s TYPE(0-%d) same|cross asleep|running N WATCHDOG_S\n", argv[0],
                     lost_wakes::type_count - 1);
        return 64;
    }
    int const t = std::atoi(argv[1]);
    bool const cross = std::strcmp(argv[2], "cross") == 0;
    bool const asleep = std::strcmp(argv[3], "asleep") == 0;
    int const n = std::atoi(argv[4]);
    int const limit_s = std::atoi(argv[5]);
    auto const kind = static_cast<lost_wakes::type>(t);
    auto* const s = new lost_wakes::shared(n); // never freed: a hung run ends with its threads still in it

    std::thread waiter([s, kind] {
        for (int i = 0; i < s->n; ++i) {
            lost_wakes::wait_side(kind, *s, i);
            s->passed.store(i + 1);
        }
    });
    std::thread waker([s, t, kind, cross, asleep] {
        if (cross) {
            lost_wakes_wake_all(t, s, asleep);
        } else {
            lost_wakes::wake_all(kind, *s, asleep);
        }
    });
    // The watchdog: the count of passed hand-offs must move within the limit.
    int seen = -1;
    auto last_change = std::chrono::steady_clock::now();
    while (s->passed.load() < n) {
        int const now = s->passed.load();
        if (now != seen) {
            seen = now;
            last_change = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - last_change > std::chrono::seconds(limit_s)) {
            std::printf("hung at hand-off %d of %d\n", now, n);
            std::fflush(stdout);
            std::_Exit(2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waiter.join();
    waker.join();
    std::printf("ok: %d hand-offs\n", n);
    return 0;
}
