# cmake -DFROM=DIR -DTO=DIR -DLIBRARY=FILE -P copy_host_programs.cmake
# Stands in for the nested build of the tool and the test programs
# (VelmarHostBuild.cmake) when another build of the same sources with the
# same toolchain, FROM, has made them: copies every program of its tests/
# and tools/ to the same place under TO, where the nested build's tests look
# for them, and LIBRARY (the DLL under test) beside the tool, which loads
# the velmar.dll beside it. The test programs load $VELMAR_LIBRARY, which
# the tests of TO are given.
cmake_policy(VERSION 3.25)
foreach(folder tests tools)
  file(GLOB_RECURSE programs RELATIVE ${FROM} ${FROM}/${folder}/*.exe)
  list(FILTER programs EXCLUDE REGEX "/CMakeFiles/")
  if(NOT programs)
    message(FATAL_ERROR "${FROM}/${folder} holds no programs: is ${FROM} built?")
  endif()
  foreach(program IN LISTS programs)
    get_filename_component(folder_of ${TO}/${program} DIRECTORY)
    file(COPY ${FROM}/${program} DESTINATION ${folder_of})
  endforeach()
endforeach()
file(COPY_FILE ${LIBRARY} ${TO}/tools/velmar.dll ONLY_IF_DIFFERENT)
