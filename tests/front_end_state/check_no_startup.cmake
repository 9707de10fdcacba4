# cmake -DNM=<nm> -DCXXFILT=<c++filt> -DOBJECT=<object file> -P check_no_startup.cmake
# Fails if the object has a start-up function or a guard variable: then some
# atomic in it is initialised when the program starts, after code in other
# units may already have used it; or if a const atomic is in a read-only
# section, where a 16-byte load without AVX (a cmpxchg16b, which writes) faults.
include(${CMAKE_CURRENT_LIST_DIR}/nm_symbols.cmake)
# _GLOBAL__sub_I_*: the unit's start-up function; _ZGV*: a guard variable.
check_symbols(OBJECT ${OBJECT}
  COUNT "^. .*constant_" AT_LEAST 17 COUNTED "of the unit's atomics"
  FLAG "^. .*(_GLOBAL__sub_I|_ZGV|__static_initialization)"
  FLAGGED "atomics initialised at start-up instead of at compile time"
  PASSED "all constant-initialised")
# R / r: a read-only data section (.rodata; .rdata on Windows).
check_symbols(OBJECT ${OBJECT}
  COUNT "^. .*constant_const_" AT_LEAST 3 COUNTED "const atomics"
  FLAG "^[Rr] .*constant_const_"
  FLAGGED "const atomics in a read-only section"
  PASSED "all in writable sections")
