# Programs that declare what they call themselves, as the interfaces lay it out, and link the installed tree.
cmake_minimum_required(VERSION 3.25)
project(drivers C CXX)
find_package(vyr_crypto REQUIRED)

foreach(program gost_state core_frame)
    add_executable(${program} ${program}.c)
    target_link_libraries(${program} PRIVATE vyr_crypto::qel_core)
endforeach()
add_executable(module_entry module_entry.cpp)
target_link_libraries(module_entry PRIVATE vyr_crypto::framework)
