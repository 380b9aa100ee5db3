# velmar_release_time(OUT): the time, in seconds since 1970, that dates the
# built artifacts (manual pages, the wheel, the release archive):
# SOURCE_DATE_EPOCH when it is set, else the latest entry of
# cmake/debian/changelog, so that every build of one version dates them alike.
function(velmar_release_time out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(time $ENV{SOURCE_DATE_EPOCH})
  else()
    find_program(VELMAR_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
    execute_process(COMMAND ${VELMAR_PARSECHANGELOG} -l ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
                            -S Timestamp
                    OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(${out} ${time} PARENT_SCOPE)
endfunction()
