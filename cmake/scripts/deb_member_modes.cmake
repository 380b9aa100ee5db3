# Run by cpack after making the Debian packages (CPACK_POST_BUILD_SCRIPTS):
# CPack gives each member of a package's ar archive the mode of the file it
# wrote, which follows the umask. This sets every member's mode field to
# 100644, as dpkg-deb writes it, in place, member by member: a header of 60
# ASCII bytes (name 16, date 12, owner 6, group 6, mode 8, size 10, "`\n"),
# then the member, padded to an even length.
file(WRITE ${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE ${package} size)
  file(READ ${package} magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  set(header 8)
  while(header LESS size)
    file(READ ${package} fields OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${fields}" 48 12 size_field)
    if(NOT size_field MATCHES "^([0-9]+) *`\n$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
    endif()
    set(member_size ${CMAKE_MATCH_1})
    math(EXPR mode_at "${header} + 40")
    execute_process(COMMAND dd of=${package} bs=1 seek=${mode_at} conv=notrunc status=none
                    INPUT_FILE ${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode
                    COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
