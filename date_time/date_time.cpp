// Placeholder: the library's only export, which does nothing.
#include "nalvo/date_time.hpp"

namespace nalvo::gregorian {

void date_time_dummy_exported_function() noexcept {}

} // namespace nalvo::gregorian
