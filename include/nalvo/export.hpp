// Export/import annotation shared by both libraries' public headers.
#pragma once

// NALVO_<LIB>_BUILDING: compiling that library as a shared library.
// NALVO_<LIB>_STATIC:   compiling or consuming a static build (white-box tests).
#if defined(_WIN32)
#define NALVO_EXPORT_ __declspec(dllexport)
#define NALVO_IMPORT_ __declspec(dllimport)
#else
#define NALVO_EXPORT_ __attribute__((visibility("default")))
#define NALVO_IMPORT_ __attribute__((visibility("default")))
#endif
