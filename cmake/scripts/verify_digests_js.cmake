# cmake -DHEADER=tools/verify_digests.h -DOUTPUT=verify-digests.mjs -P verify_digests_js.cmake
# The digests that `velmar verify` expects, as an ES module for
# velmar-verify.mjs: the same tables, read from the C++ header, as BigInts.
file(READ ${HEADER} header)
set(tables "")
foreach(index RANGE 1 6)
  if(NOT header MATCHES "kMcafunc${index}Digests\\[\\] = {([^}]*)}")
    message(FATAL_ERROR "${HEADER}: no table kMcafunc${index}Digests")
  endif()
  string(REGEX MATCHALL "0x[0-9a-f]+" words "${CMAKE_MATCH_1}")
  list(LENGTH words count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${HEADER}: kMcafunc${index}Digests is empty")
  endif()
  list(TRANSFORM words APPEND "n")
  list(JOIN words ",\n    " body)
  string(APPEND tables "  mcafunc${index}: [\n    ${body},\n  ],\n")
endforeach()
file(WRITE ${OUTPUT} "// Generated from tools/verify_digests.h by cmake/scripts/verify_digests_js.cmake.
export const digests = {
${tables}};
")
