# Helpers shared by every folder's CMakeLists.

# A library's calls to its own functions stay inside it: programs that load it may export
# entries of the same names (the menu host's adapter-style entries), which would otherwise
# take those calls.
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-Bsymbolic-functions")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " -Wl,-Bsymbolic-functions")

# A library must leave the process at its last dlclose: the hosts unload adapters and modules
# while they run, and the module's end (its window classes, hooks and threads) must run then.
# gcc gives the static data of inline functions and templates (std::piecewise_construct, the
# digit tables of <charconv>) the STB_GNU_UNIQUE binding, and the loader keeps for good a
# library that defines one ("nodelete"): every build type, most at -O0. They become plain
# weak symbols, bound as any other (the program's definition when it has one, else the
# library's own: libraries are loaded RTLD_LOCAL); all of them are constants or empty tags.
# clang never emits the binding.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endif()

# Every test file parses the GoogleTest headers, which cost more than most test files themselves.
# They are precompiled once, in a program of their own, and every test program reuses that
# header: all of them are compiled with the same flags. On by default with clang (the sanitizer
# build, the one small machines run); gcc 12 gains less from it and then reports false
# -Warray-bounds in std::string's inlined copies. BREV_PCH=OFF compiles each file on its own.
set(brev_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(brev_pch_default ON)
endif()
option(BREV_PCH "Share one precompiled GoogleTest header among the test programs" ${brev_pch_default})
if(BREV_PCH)
  add_executable(brev_gtest_pch ${CMAKE_CURRENT_LIST_DIR}/gtest_pch.cpp)
  target_link_libraries(brev_gtest_pch PRIVATE GTest::gmock GTest::gtest_main Threads::Threads)
  target_precompile_headers(brev_gtest_pch PRIVATE <gtest/gtest.h>)
endif()

# brev_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest program; each of its tests becomes a CTest test.
function(brev_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  if(BREV_PCH)
    target_precompile_headers(${name} REUSE_FROM brev_gtest_pch)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 120
    # Two single-valued properties: a list in one property would be split by the
    # discovery script and lose all but its first item.
    PROPERTIES ENVIRONMENT "BREV_TESTDATA=${CMAKE_CURRENT_SOURCE_DIR}/testdata"
               ENVIRONMENT_MODIFICATION "BREV_BUILD_DIR=set:${CMAKE_BINARY_DIR}")
endfunction()

# brev_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>])
# A libFuzzer target, built only with BREV_FUZZ. Its seeds are the files of testdata/fuzz/<name>/
# beside the CMakeLists that registers it, and testdata/fuzz/<name>.dict, when present, is its
# dictionary (scripts/gen_fuzz_seeds.py writes both). scripts/test.sh runs every target listed
# in <build>/fuzzers.txt ("program|seed folder|dictionary") for a bounded time from its seeds: a
# target without seeds would spend that time finding the first valid input, so it is refused.
function(brev_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "brev_add_fuzzer(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS} "
                        "(the seeds are testdata/fuzz/${name}/, beside the CMakeLists)")
  endif()
  if(NOT BREV_FUZZ)
    return()
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/testdata/fuzz/${name})
  file(GLOB seeds ${corpus}/*)
  if(NOT seeds)
    message(FATAL_ERROR "fuzz target ${name} has no seeds in ${corpus}")
  endif()
  set(dictionary "")
  if(EXISTS ${corpus}.dict)
    set(dictionary ${corpus}.dict)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt
       "${CMAKE_CURRENT_BINARY_DIR}/${name}|${corpus}|${dictionary}\n")
endfunction()

# The committed seeds and dictionaries are what scripts/gen_fuzz_seeds.py writes.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME fuzz_seeds_current
           COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/scripts/gen_fuzz_seeds.py --check)
endif()

# brev_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>])
function(brev_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# brev_dll_name(<target>), brev_exe_name(<target>): a shared library of the suite is an ELF file named *.dll,
# a program keeps its .exe name, as the installation's look-ups expect.
function(brev_dll_name target)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll")
endfunction()
function(brev_exe_name target)
  set_target_properties(${target} PROPERTIES SUFFIX ".exe")
endfunction()

# brev_fixture_library(<target> NAME <name> SOURCE <file> FOLDER <dir> [RESOURCES <file>])
# A library built only for tests: <dir>/<name>.dll, with an optional resource description.
function(brev_fixture_library target)
  cmake_parse_arguments(ARG "" "NAME;SOURCE;FOLDER;RESOURCES" "" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCE})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${ARG_FOLDER})
  brev_dll_name(${target})
  if(ARG_RESOURCES)
    brev_add_resources(${target} ${ARG_RESOURCES})
  endif()
endfunction()
