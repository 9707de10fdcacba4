// Start-up code that uses the atomics of startup_definitions.cpp (see startup_order.hpp).
#include "front_end/startup_order.hpp"

namespace nalvo::test::startup {

plugin late_plugin{"late", nullptr};
int const late_registered = register_at_startup(late_plugin);

} // namespace nalvo::test::startup
