# velmar.dll: the library objects, an entry point of our own, the export
# table from velmar.def and the resources from velmar.rc, linked without any
# C or C++ runtime, import or default library.

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # lld-link would otherwise embed a manifest of its own next to ours.
  string(REPLACE "/MANIFEST:EMBED" "/MANIFEST:NO" CMAKE_CXX_CREATE_SHARED_LIBRARY
         "${CMAKE_CXX_CREATE_SHARED_LIBRARY}")
endif()

# Compile flags for Windows builds of the library sources: no stack probe
# calls (their helpers live in the runtime), and unwind data for every
# function, which the x64 system unwinder needs to walk through our frames
# (clang leaves it out under -ffreestanding).
set(VELMAR_WINDOWS_FLAGS -mno-stack-arg-probe -fasynchronous-unwind-tables)

# The system Python, which has pefile (another python3 may come first on
# PATH).
set(VELMAR_PE_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with the pefile module")

function(velmar_windows_dll target objects_of)
  set(source_dir ${PROJECT_SOURCE_DIR}/src/previewer)
  target_sources(${target} PRIVATE ${source_dir}/dllmain.cpp
                                   ${source_dir}/velmar.def ${source_dir}/velmar.rc)
  target_compile_options(${objects_of} PRIVATE ${VELMAR_WINDOWS_FLAGS})
  target_compile_options(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:${VELMAR_FREESTANDING_FLAGS};${VELMAR_WINDOWS_FLAGS}>")
  target_compile_definitions(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:RC>:VELMAR_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};VELMAR_VERSION_MINOR=${PROJECT_VERSION_MINOR};VELMAR_VERSION_PATCH=${PROJECT_VERSION_PATCH}>")
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME velmar)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${source_dir}/velmar.def ${source_dir}/velmar.manifest)

  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_link_options(${target} PRIVATE
      LINKER:/entry:velmar_dll_entry LINKER:/subsystem:windows
      LINKER:/nodefaultlib LINKER:/dynamicbase LINKER:/highentropyva
      LINKER:/nxcompat LINKER:/largeaddressaware LINKER:/guard:no)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${VELMAR_PE_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/pe_rebase_exports.py
              $<TARGET_FILE:${target}>
      COMMENT "Rebasing the export ordinals of ${target} to 1" VERBATIM)
  else()
    target_link_options(${target} PRIVATE -nostdlib
      LINKER:--entry,velmar_dll_entry LINKER:--subsystem,windows
      LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat
      LINKER:--exclude-all-symbols
      LINKER:--disable-auto-import LINKER:--disable-runtime-pseudo-reloc)
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING)
  # Windows programs of this build run under Wine, in a prefix of the build
  # tree's own: ctest runs test programs through the emulator, and the
  # velmar_wine fixture creates the prefix first and stops its server last.
  set(VELMAR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(VELMAR_WINE_RUN ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMAR_WINE_RUN} ${VELMAR_WINE_PREFIX})
endif()

# Makes TESTS run after the Wine prefix is ready.
function(velmar_wine_tests)
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED velmar_wine)
endfunction()

# Windows looks for a program's DLLs beside it first: keeps a copy of the
# loaded library next to TARGET, refreshed on every build.
function(velmar_library_beside target)
  add_custom_target(${target}_library ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELMAR_LOADED_LIBRARY}
            $<TARGET_FILE_DIR:${target}>/velmar.dll
    COMMENT "Placing velmar.dll beside ${target}" VERBATIM)
  add_dependencies(${target}_library velmar ${target})
endfunction()
