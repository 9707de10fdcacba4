// Instantiates every part of the front end, for types on each path, so that
// the check beside it can look for state the headers would put in a module.
#include <nalvo/atomic.hpp>

#include <cstdint>

namespace {

struct wide {
    std::uint64_t a[4];
};
struct alignas(16) pair {
    std::uint64_t a, b;
};

template <class T>
void use(T value) {
    nalvo::atomic<T> object{value};
    T expected = object.load();
    object.store(value);
    object.exchange(value);
    object.compare_exchange_strong(expected, value);
    object.compare_exchange_weak(expected, value);
    object.wait(value);
    object.notify_one();
    object.notify_all();
    T plain = value;
    nalvo::atomic_ref<T> ref(plain);
    ref.store(ref.load());
    ref.wait(value);
    ref.notify_all();
}

} // namespace

void instantiate_front_end() {
    use<int>(1);
    use<long long>(1);
    use<double>(1.0);
    use<pair>(pair{1, 2});
    use<wide>(wide{});
    nalvo::atomic<int> counter{0};
    counter.fetch_add(1);
    nalvo::atomic_flag flag;
    flag.test_and_set();
    flag.wait(false);
    flag.notify_one();
}
