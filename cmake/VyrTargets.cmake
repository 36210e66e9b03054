# The three kinds of target in this tree: components, test programs and fuzz targets.

# Adds every folder below `root` that holds a CMakeLists.txt.
function(vyr_add_subdirectories root)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${root}/CMakeLists.txt)
    foreach(list ${lists})
        cmake_path(GET list PARENT_PATH folder)
        add_subdirectory(${folder})
    endforeach()
endfunction()

# vyr_add_component(name [API_USES target...] [USES target...] [PRIVATE_USES target...])
#
# `name_api` carries include/, all that a host may see; API_USES are the targets those headers need.
# `name` is the static library of source/; its users also see private_include/ and the USES targets.
# Only the named targets are on the include path, so an include that points elsewhere fails the build.
function(vyr_add_component name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "API_USES;USES;PRIVATE_USES")

    add_library(${name}_api INTERFACE)
    target_include_directories(${name}_api INTERFACE include)
    target_link_libraries(${name}_api INTERFACE ${arg_API_USES})

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS source/*.cpp)
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC private_include PRIVATE source)
        target_link_libraries(${name} PUBLIC ${name}_api ${arg_USES} PRIVATE ${arg_PRIVATE_USES})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE private_include)
        target_link_libraries(${name} INTERFACE ${name}_api ${arg_USES})
    endif()
endfunction()

# Lets `target` include from the source/ folders of the components that follow, and links it with them.
function(vyr_look_inside target)
    foreach(component ${ARGN})
        target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${component},SOURCE_DIR>/source)
        target_link_libraries(${target} PRIVATE ${component})
    endforeach()
endfunction()

# vyr_add_tests(name [THREADED] [USES target...] [WHITE_BOX component...] [LOADS target...])
#
# One GoogleTest program from the .cpp files of the current folder. LOADS names the libraries and programs
# that it opens at run time. THREADED programs also run under ThreadSanitizer.
function(vyr_add_tests name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "THREADED" "" "USES;WHITE_BOX;LOADS")
    if(VYR_LIBFUZZER OR (VYR_SANITIZERS STREQUAL "thread" AND NOT arg_THREADED))
        set(left_out EXCLUDE_FROM_ALL)
    endif()

    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    add_executable(${name} ${left_out} ${sources})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${arg_USES} test_support GTest::gmock GTest::gtest_main)
    vyr_look_inside(${name} ${arg_WHITE_BOX})
    if(arg_LOADS)
        add_dependencies(${name} ${arg_LOADS})
    endif()
    if(NOT left_out)
        # Each test bears its program's name as a label, so that `ctest -L` runs the tests of some programs alone.
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                             PROPERTIES TIMEOUT 600 LABELS ${name})
    endif()
endfunction()

# vyr_add_fuzzer(name [USES target...] [WHITE_BOX component...] [LOADS target...])
#
# The program fuzz_<name> from fuzz/<name>.cpp. Without libFuzzer it is a test that replays fuzz/corpus/<name>.
function(vyr_add_fuzzer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;WHITE_BOX;LOADS")
    if(VYR_SANITIZERS STREQUAL "thread")
        return()
    endif()

    set(target fuzz_${name})
    add_executable(${target} ${name}.cpp)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${arg_USES})
    vyr_look_inside(${target} ${arg_WHITE_BOX})
    if(arg_LOADS)
        add_dependencies(${target} ${arg_LOADS})
    endif()

    if(VYR_LIBFUZZER)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
        target_link_libraries(${target} PRIVATE fuzz_replay)
        add_test(NAME Fuzz.${name} COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    endif()
endfunction()
