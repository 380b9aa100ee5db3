# velmar.dll: the library objects, an entry point of our own, the export
# table from velmar.def and the resources from velmar.rc, linked without any
# C or C++ runtime, import or default library.

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # lld-link would otherwise embed a manifest of its own next to ours.
  string(REPLACE "/MANIFEST:EMBED" "/MANIFEST:NO" CMAKE_CXX_CREATE_SHARED_LIBRARY
         "${CMAKE_CXX_CREATE_SHARED_LIBRARY}")
  # lld-link names the PDB after the DLL, beside it. CMake's absolute /pdb
  # path would be recorded in the PDB and so change the PDB's identity,
  # which the DLL carries, with the build folder.
  string(REPLACE " -Xlinker /pdb:<TARGET_PDB>" "" CMAKE_CXX_CREATE_SHARED_LIBRARY
         "${CMAKE_CXX_CREATE_SHARED_LIBRARY}")
  # The DLL's compile and link commands name the sources through the link
  # velmar-source in the build tree, by a relative path (relative_source.sh),
  # and the include directories on the command line, where it can rewrite
  # them, rather than in a response file.
  file(CREATE_LINK ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/velmar-source SYMBOLIC)
  set(VELMAR_RELATIVE_SOURCE ${PROJECT_SOURCE_DIR}/cmake/scripts/relative_source.sh
      ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  set(CMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES OFF)
endif()

# Compile flags for Windows builds of the library sources: no stack probe
# calls (their helpers live in the runtime), unwind data for every
# function, which the x64 system unwinder needs to walk through our frames
# (clang leaves it out under -ffreestanding), and debug information (DWARF
# from mingw-w64, CodeView from clang), which ends up in a separate file
# beside the DLL, never in the DLL itself.
set(VELMAR_WINDOWS_FLAGS -mno-stack-arg-probe -fasynchronous-unwind-tables -g)

# GNU ld's default PE script ends .idata with an empty import descriptor of
# its own, which leaves an import directory (and a writable .idata section)
# in a DLL that imports nothing. The DLL is linked with that script minus
# the terminator, so that an empty .idata is dropped.
function(velmar_mingw_dll_script out)
  execute_process(COMMAND ${CMAKE_LINKER} --verbose
                  OUTPUT_VARIABLE output RESULT_VARIABLE result)
  string(REGEX MATCH "\n=+\n(.*)\n=+\n" script "${output}")
  set(script "${CMAKE_MATCH_1}")
  set(terminator "LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);")
  string(FIND "${script}" "${terminator}" at)
  if(NOT result EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "${CMAKE_LINKER} --verbose gave no PE script with an import terminator")
  endif()
  string(REPLACE "${terminator}" "" script "${script}")
  # Rewritten only when it changes, as the DLL is relinked when it does.
  file(WRITE ${out}.new "${script}\n")
  configure_file(${out}.new ${out} COPYONLY)
  file(REMOVE ${out}.new)
endfunction()

# GNU ld stamps PE images with the link time unless told not to; without
# it every build of the same sources gives the same DLL and programs.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_link_options(LINKER:--no-insert-timestamp)
endif()

# The system Python, which has pefile (another python3 may come first on
# PATH). The post-link edits below run it with -B, so that importing
# pe_image.py writes no byte-code cache into the source tree.
set(VELMAR_PE_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with the pefile module")

function(velmar_windows_dll target objects_of)
  set(source_dir ${PROJECT_SOURCE_DIR}/src/boundary)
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
      LINKER:/nxcompat LINKER:/largeaddressaware LINKER:/guard:no
      # Same bytes from every build of the same sources: a content hash for
      # the timestamp and the PDB's identity, and the PDB named without its
      # directory.
      LINKER:/Brepro LINKER:/debug LINKER:/pdbaltpath:%_PDB%
      LINKER:/pdbsourcepath:/velmar)
    set_target_properties(${target} ${objects_of} PROPERTIES
      CXX_COMPILER_LAUNCHER "${VELMAR_RELATIVE_SOURCE}"
      CXX_LINKER_LAUNCHER "${VELMAR_RELATIVE_SOURCE}")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${VELMAR_PE_PYTHON} -B ${PROJECT_SOURCE_DIR}/cmake/scripts/pe_rebase_exports.py
              $<TARGET_FILE:${target}>
      COMMENT "Rebasing the export ordinals of ${target} to 1" VERBATIM)
  else()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.ld)
    velmar_mingw_dll_script(${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    target_link_options(${target} PRIVATE -nostdlib LINKER:-T,${script}
      LINKER:--entry,velmar_dll_entry LINKER:--subsystem,windows:6.0
      LINKER:--major-os-version,6 LINKER:--minor-os-version,0
      LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat
      LINKER:--exclude-all-symbols
      LINKER:--disable-auto-import LINKER:--disable-runtime-pseudo-reloc)
    # The debug information and symbol table move to velmar.dll.debug; the
    # DLL keeps only a link to it (file name and CRC-32). objcopy stamps
    # the image it writes with SOURCE_DATE_EPOCH, else with the time. Then
    # the resources become read-only, as no flag given to ld or objcopy
    # can make them.
    set(dll $<TARGET_FILE:${target}>)
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${objcopy} --only-keep-debug ${dll} ${dll}.debug
      COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${dll}.debug ${dll}
      COMMAND ${VELMAR_PE_PYTHON} -B ${PROJECT_SOURCE_DIR}/cmake/scripts/pe_readonly_resources.py ${dll}
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      COMMENT "Moving the debug information of ${target} to velmar.dll.debug" VERBATIM)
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
