# The reference a foreign build checks its results against: velmar_digest of
# an x86-64 Linux build of the same sources. That is VELMAR_NATIVE_DIGEST
# when set (scripts/test.sh passes the linux preset's), else the program of
# a native build inside this build tree (target velmar_native_digest, made
# before each target named after the variable), so that the comparison never
# depends on another preset having been built.
#
#   velmar_native_digest(<variable> [TOOL <tool-variable>] [<target>...])
#
# sets <variable> to the reference program's path, and with TOOL
# <tool-variable> to the velmar tool of the same build (VELMAR_NATIVE_TOOL
# with VELMAR_NATIVE_DIGEST; the build here makes both unless both are set).
set(VELMAR_NATIVE_DIGEST "" CACHE FILEPATH
    "velmar_digest of an x86-64 Linux build of these sources (empty: build one here)")
set(VELMAR_NATIVE_TOOL "" CACHE FILEPATH
    "the velmar tool of the build of VELMAR_NATIVE_DIGEST (empty: build one here)")

function(velmar_native_digest variable)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TOOL" "")
  if(VELMAR_NATIVE_DIGEST AND (NOT arg_TOOL OR VELMAR_NATIVE_TOOL))
    set(${variable} ${VELMAR_NATIVE_DIGEST} PARENT_SCOPE)
    if(arg_TOOL)
      set(${arg_TOOL} ${VELMAR_NATIVE_TOOL} PARENT_SCOPE)
    endif()
    return()
  endif()
  set(targets velmar_digest)
  if(arg_TOOL)
    list(APPEND targets velmar_cli)
  endif()
  include(ExternalProject)
  ExternalProject_Add(velmar_native_digest
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/native
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVELMAR_BUILD_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${targets}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    add_dependencies(${target} velmar_native_digest)
  endforeach()
  set(${variable} ${CMAKE_BINARY_DIR}/native/tests/velmar_digest PARENT_SCOPE)
  if(arg_TOOL)
    set(${arg_TOOL} ${CMAKE_BINARY_DIR}/native/tools/velmar PARENT_SCOPE)
  endif()
endfunction()
