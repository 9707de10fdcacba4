# cmake -DNM=<nm> -DCXXFILT=<c++filt> -DOBJECT=<object file> -P check_no_state.cmake
# Fails if the object defines any writable data in namespace nalvo: an inline
# variable or a function-local static in a header is one copy per module, and
# process-wide state must live in the DLL.
include(${CMAKE_CURRENT_LIST_DIR}/nm_symbols.cmake)
# Symbol types: B/b bss, D/d data, G/g S/s small data, u unique (ELF inline
# variables and statics), V/v weak objects; T/t code.
check_symbols(OBJECT ${OBJECT}
  COUNT "^[Tt] .*5nalvo" AT_LEAST 1 COUNTED "front-end functions"
  FLAG "^[BbDdGgSsuVv] .*5nalvo"
  FLAGGED "the front end put writable data in the module"
  PASSED "no writable nalvo data")
