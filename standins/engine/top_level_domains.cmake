# Writes the top-level domains of the public suffix list as the exception module stand-in's
# table: the names of its ICANN section that have no full stop, ASCII only, sorted, one quoted
# name a line ("com",).
#   cmake -DLIST=<public_suffix_list.dat> -DOUT=<file> -P top_level_domains.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var LIST OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "top_level_domains: ${var} is not set")
  endif()
endforeach()

file(STRINGS "${LIST}" lines ENCODING UTF-8)
set(inside OFF)
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "===BEGIN ICANN DOMAINS===")
    set(inside ON)
  elseif(line MATCHES "===END ICANN DOMAINS===")
    set(inside OFF)
  elseif(inside AND line MATCHES "^[a-z0-9-]+$")
    list(APPEND names "${line}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${LIST}: no top-level domains in its ICANN section")
endif()

set(text "// Generated from ${LIST} by top_level_domains.cmake.\n")
foreach(name IN LISTS names)
  string(APPEND text "\"${name}\",\n")
endforeach()
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
