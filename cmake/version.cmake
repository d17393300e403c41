# The program's version: from `git describe` when the source is a git
# checkout of its own with a tag vMAJOR.MINOR.PATCH among its ancestors
# (1.2.0, or 1.2.0-3-gabc1234 three commits on, -dirty with local changes),
# else the CMake project's version, as in a release tarball. Run with
# cmake -DSOURCE=DIR -DFALLBACK=X.Y.Z -P version.cmake it prints the result.
function(brastelwick_version out source fallback)
  set(version ${fallback})
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Only the source's own repository: a tarball unpacked inside some other
    # checkout must not take that one's tags.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${source} OUTPUT_VARIABLE top RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source}" here)
    endif()
    if(NOT failed AND top STREQUAL here)
      execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --match "v[0-9]*" --dirty
                      WORKING_DIRECTORY ${source} OUTPUT_VARIABLE described RESULT_VARIABLE failed
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT failed AND described MATCHES "^v([0-9]+\\.[0-9]+\\.[0-9]+.*)$")
        set(version ${CMAKE_MATCH_1})
      endif()
    endif()
  endif()
  set(${out} ${version} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  brastelwick_version(version "${SOURCE}" "${FALLBACK}")
  message("${version}")
endif()
