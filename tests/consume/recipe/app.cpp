// Two threads count on one nalvo::atomic<int>; main waits until both are done.
#include <nalvo/atomic.hpp>

#include <cstdio>
#include <thread>

int main() {
    nalvo::atomic<int> count{0};
    nalvo::atomic<int> done{0};
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            count.fetch_add(1);
        }
        done.fetch_add(1);
        done.notify_one();
    };
    std::thread first{work};
    std::thread second{work};
    for (int seen = done.load(); seen != 2; seen = done.load()) {
        done.wait(seen);
    }
    first.join();
    second.join();
    std::printf("count: %d\n", count.load());
    return count.load() == 200000 ? 0 : 1;
}
