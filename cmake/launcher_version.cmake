# Writes the launcher's version and build into the header core compiles and the Windows version
# resource, run at every build so that the build named is the commit built. Each file is replaced
# only when its text changes, so an unchanged commit rebuilds nothing.
# Inputs: SOURCE_DIR, VERSION, HEADER_IN, HEADER_OUT, RC_IN, RC_OUT (the last two may be empty).
find_package(Git QUIET)
set(ORVEL_BUILD "unknown")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=10 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND commit)
    set(ORVEL_BUILD ${commit})
  endif()
endif()
string(REPLACE "." ";" parts ${VERSION})
list(GET parts 0 PROJECT_VERSION_MAJOR)
list(GET parts 1 PROJECT_VERSION_MINOR)
list(GET parts 2 PROJECT_VERSION_PATCH)
set(PROJECT_VERSION ${VERSION})

function(write_if_changed template output)
  configure_file(${template} ${output}.new @ONLY)
  file(READ ${output}.new text)
  set(old "")
  if(EXISTS ${output})
    file(READ ${output} old)
  endif()
  if(NOT old STREQUAL text)
    file(RENAME ${output}.new ${output})
  else()
    file(REMOVE ${output}.new)
  endif()
endfunction()

write_if_changed(${HEADER_IN} ${HEADER_OUT})
if(RC_IN)
  write_if_changed(${RC_IN} ${RC_OUT})
endif()
