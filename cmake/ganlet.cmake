# Headers are included by their path from the top ("platform/clock.h"), and a
# library sees only the headers of its own folder and of the libraries it
# links, so that an include that goes upward fails to compile. The headers of
# DIR (not of its subfolders, which are layers of their own) or the single
# headers FILES are linked into an include folder of the target's own in the
# build tree.
function(ganlet_headers target)
  cmake_parse_arguments(ARG "" "DIR" "FILES" ${ARGN})
  set(headers ${ARG_FILES})
  if(ARG_DIR)
    file(GLOB found CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
    list(APPEND headers ${found})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${header})
    get_filename_component(folder ${root}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${header} ${root}/${rel} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# TARGET sees the headers of LIBS (and of what they link) without linking them.
function(ganlet_use_headers target scope)
  foreach(lib IN LISTS ARGN)
    target_include_directories(${target} ${scope}
      $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

# The sources of DIR (globbed, so adding a file needs no edit here) into OUT,
# less those matching one of the regular expressions after DIR.
function(ganlet_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  foreach(ex IN LISTS ARGN)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# A static library made of every source in DIR (globbed, so adding a file needs
# no edit here), with DIR's headers. A folder without sources yet gives an
# interface library. PRIVATE_LIBS are linked, but their headers are the
# library's alone.
function(ganlet_static_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  ganlet_sources(srcs ${dir} ${ARG_EXCLUDE})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
  ganlet_headers(${name} DIR ${dir})
endfunction()

# Code that lives in or beside the tool's shared libraries: its symbols are
# seen across them, so that the program and the libraries share one copy of
# every function and every static (inline functions included).
function(ganlet_shared_visibility name)
  set_target_properties(${name} PROPERTIES
    C_VISIBILITY_PRESET default CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
endfunction()

# A shared library of the tool, made of every source in DIR plus the static
# libraries named after WHOLE, whole: those are linked by no one else, who
# takes their symbols from here.
function(ganlet_shared_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS;WHOLE;EXCLUDE" ${ARGN})
  ganlet_sources(srcs ${dir} ${ARG_EXCLUDE})
  add_library(${name} SHARED ${srcs})
  ganlet_shared_visibility(${name})
  ganlet_headers(${name} DIR ${dir})
  foreach(lib IN LISTS ARG_WHOLE)
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
  # Who links this library takes the whole ones' symbols, and headers, from it.
  ganlet_use_headers(${name} PUBLIC ${ARG_WHOLE})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  if(GANLET_SANITIZE STREQUAL "")
    # Sanitizer runtimes live in the program, so only plain builds can insist.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# Test and benchmark programs of one test folder: every *_test.cpp in DIR forms the
# program NAME; every *_netns_test.cpp forms NAME_netns, which runs inside a
# network namespace of its own (tests/support/in_netns.sh) because it
# broadcasts, multicasts or binds well-known ports; every *_bench.cpp forms
# NAME_bench, a Google Benchmark program that CTest does not run.
# ENVIRONMENT entries ("NAME=value") are set for every test of the programs.
function(ganlet_test_program name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;ENVIRONMENT" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  set(netns_srcs ${srcs})
  list(FILTER srcs EXCLUDE REGEX "_netns_test\\.cpp$")
  list(FILTER netns_srcs INCLUDE REGEX "_netns_test\\.cpp$")
  set(props SKIP_RETURN_CODE 77)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(srcs)
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
  if(netns_srcs)
    add_executable(${name}_netns ${netns_srcs})
    target_link_libraries(${name}_netns PRIVATE ${ARG_LIBS} test_support GTest::gmock GTest::gtest_main)
    # Discovery and every test run go through the namespace wrapper.
    set_target_properties(${name}_netns PROPERTIES CROSSCOMPILING_EMULATOR ${GANLET_IN_NETNS})
    gtest_discover_tests(${name}_netns DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
  file(GLOB bench_srcs CONFIGURE_DEPENDS ${dir}/*_bench.cpp)
  if(bench_srcs AND GANLET_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
    add_executable(${name}_bench ${bench_srcs})
    target_link_libraries(${name}_bench PRIVATE ${ARG_LIBS} test_support benchmark::benchmark_main)
  endif()
endfunction()
