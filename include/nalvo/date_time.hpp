// libnalvo_date_time: a placeholder library with one export.
#pragma once

#include "nalvo/export.hpp"

#if defined(NALVO_DATE_TIME_STATIC)
#define NALVO_DATE_TIME_API
#elif defined(NALVO_DATE_TIME_BUILDING)
#define NALVO_DATE_TIME_API NALVO_EXPORT_
#else
#define NALVO_DATE_TIME_API NALVO_IMPORT_
#endif

namespace nalvo::gregorian {

// Does nothing and returns at once; safe from any thread.
NALVO_DATE_TIME_API void date_time_dummy_exported_function() noexcept;

} // namespace nalvo::gregorian
