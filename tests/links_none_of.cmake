# Run by ctest with cmake -P: fails when LINKS, the link items of a library (separated by
# commas), names one of OURS, the project's own libraries (separated by commas).
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" links "${LINKS}")
string(REPLACE "," ";" ours "${OURS}")
foreach(item IN LISTS links)
  if(item IN_LIST ours)
    message(FATAL_ERROR "${LIBRARY} links ${item}, one of the project's own libraries")
  endif()
endforeach()
