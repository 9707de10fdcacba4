// The atomics of startup_order.hpp, written as existing code writes them.
#include "front_end/startup_order.hpp"

namespace nalvo::test::startup {

nalvo::atomic<int> count{initial_count};
nalvo::atomic<plugin*> plugins{nullptr};
nalvo::atomic<double> total{initial_total};
nalvo::atomic<pair16> pair{pair16{initial_pair, initial_pair}};
nalvo::atomic<quad32> quad{quad32{initial_quad, initial_quad, initial_quad, initial_quad}};

} // namespace nalvo::test::startup
