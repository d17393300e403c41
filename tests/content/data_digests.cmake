# Compares every file of the generated data set with its stored SHA-256, so
# that a change of content, deliberate or not, on this machine or another,
# is seen. After a deliberate change, store the new digests with
#   cmake -DDATA=build -DDIGESTS=tests/content/data_digests.txt -DUPDATE=ON -P tests/content/data_digests.cmake
# Arguments: DATA (the build folder holding data/, data.pak.gz and app.ico),
# DIGESTS (the stored list), UPDATE (ON to rewrite the list).
cmake_minimum_required(VERSION 3.25)

get_filename_component(DATA ${DATA} ABSOLUTE)
get_filename_component(DIGESTS ${DIGESTS} ABSOLUTE)
file(GLOB_RECURSE files RELATIVE ${DATA} ${DATA}/data/*)
list(APPEND files data.pak.gz app.ico)
list(SORT files)

if(UPDATE)
  set(text "")
  foreach(f IN LISTS files)
    file(SHA256 ${DATA}/${f} digest)
    string(APPEND text "${digest}  ${f}\n")
  endforeach()
  file(WRITE ${DIGESTS} "${text}")
  list(LENGTH files count)
  message(STATUS "stored the digests of ${count} files in ${DIGESTS}")
  return()
endif()

file(STRINGS ${DIGESTS} lines)
set(stored "")
set(problems "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9a-f]+)  (.+)$" ignored "${line}")
  set(name ${CMAKE_MATCH_2})
  list(APPEND stored ${name})
  if(NOT EXISTS ${DATA}/${name})
    string(APPEND problems "  ${name}: stored but not generated\n")
    continue()
  endif()
  file(SHA256 ${DATA}/${name} digest)
  if(NOT digest STREQUAL CMAKE_MATCH_1)
    string(APPEND problems "  ${name}: content changed\n")
  endif()
endforeach()
foreach(f IN LISTS files)
  if(NOT f IN_LIST stored)
    string(APPEND problems "  ${f}: generated but has no stored digest\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "the generated data differs from its stored digests:\n${problems}"
                      "If the change is deliberate, store the new digests (see the top of data_digests.cmake).")
endif()
