// Start-up code that uses the atomics of startup_definitions.cpp (see startup_order.hpp).
#include "front_end/startup_order.hpp"

namespace nalvo::test::startup {

plugin early_plugin{"early", nullptr};
int const early_registered = register_at_startup(early_plugin);

} // namespace nalvo::test::startup
