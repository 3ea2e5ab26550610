# A static library made of every source in DIR (globbed, so adding a file needs
# no edit here). A folder without sources yet gives an interface library.
function(ganlet_static_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# GoogleTest programs of one test folder: every *_test.cpp in DIR forms the
# program NAME; every *_netns_test.cpp forms NAME_netns, which runs inside a
# network namespace of its own (tests/support/in_netns.sh) because it
# broadcasts, multicasts or binds well-known ports.
function(ganlet_test_program name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  set(netns_srcs ${srcs})
  list(FILTER srcs EXCLUDE REGEX "_netns_test\\.cpp$")
  list(FILTER netns_srcs INCLUDE REGEX "_netns_test\\.cpp$")
  set(props SKIP_RETURN_CODE 77)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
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
endfunction()
