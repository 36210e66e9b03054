# find_package(vyr_crypto) gives a host:
#   vyr_crypto::framework      the public headers, and the strings and containers that they use
#   vyr_crypto::system_trust   the trust layer's settings
#   vyr_crypto::qel_core       the qel core library, whose flat functions a caller declares as it documents them
#   vyr_crypto_MODULE          the path to hand to dlopen

include(CMakeFindDependencyMacro)
find_dependency(Threads)

get_filename_component(vyr_crypto_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(vyr_crypto_MODULE "${vyr_crypto_PREFIX}/lib/libvyr_crypto.so")

if(NOT TARGET vyr_crypto::framework)
    add_library(vyr_crypto::framework STATIC IMPORTED)
    set_target_properties(vyr_crypto::framework PROPERTIES
        IMPORTED_LOCATION "${vyr_crypto_PREFIX}/lib/libvyr.a"
        INTERFACE_COMPILE_FEATURES cxx_std_20
        INTERFACE_INCLUDE_DIRECTORIES "${vyr_crypto_PREFIX}/include"
        INTERFACE_LINK_LIBRARIES "${vyr_crypto_PREFIX}/lib/libvyr_os.a;Threads::Threads;${CMAKE_DL_LIBS}")

    add_library(vyr_crypto::system_trust SHARED IMPORTED)
    set_target_properties(vyr_crypto::system_trust PROPERTIES
        IMPORTED_LOCATION "${vyr_crypto_PREFIX}/lib/libvyr_system_trust.so"
        INTERFACE_INCLUDE_DIRECTORIES "${vyr_crypto_PREFIX}/include")

    # C++ inside, so a program in C links it as C++ is linked.
    add_library(vyr_crypto::qel_core STATIC IMPORTED)
    set_target_properties(vyr_crypto::qel_core PROPERTIES
        IMPORTED_LOCATION "${vyr_crypto_PREFIX}/lib/libqel_core.a"
        IMPORTED_LINK_INTERFACE_LANGUAGES CXX
        INTERFACE_LINK_LIBRARIES "${vyr_crypto_PREFIX}/lib/libasn1_der.a;vyr_crypto::framework")
endif()
