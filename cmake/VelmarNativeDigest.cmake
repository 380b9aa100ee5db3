# The reference a foreign build checks its results against: velmar_digest of
# an x86-64 Linux build of the same sources. That is VELMAR_NATIVE_DIGEST
# when set (scripts/test.sh passes the linux preset's), else the program of
# a native build inside this build tree (target velmar_native_digest, made
# before each target named after the variable), so that the comparison never
# depends on another preset having been built.
#
#   velmar_native_digest(<variable> [<target>...])
#
# sets <variable> to the reference program's path.
set(VELMAR_NATIVE_DIGEST "" CACHE FILEPATH
    "velmar_digest of an x86-64 Linux build of these sources (empty: build one here)")

function(velmar_native_digest variable)
  if(VELMAR_NATIVE_DIGEST)
    set(${variable} ${VELMAR_NATIVE_DIGEST} PARENT_SCOPE)
    return()
  endif()
  include(ExternalProject)
  ExternalProject_Add(velmar_native_digest
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/native
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVELMAR_BUILD_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target velmar_digest
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  foreach(target ${ARGN})
    add_dependencies(${target} velmar_native_digest)
  endforeach()
  set(${variable} ${CMAKE_BINARY_DIR}/native/tests/velmar_digest PARENT_SCOPE)
endfunction()
