# Language level, warnings, hardening and the places where built files go.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

find_program(VYR_CCACHE ccache)
if(VYR_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${VYR_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wimplicit-fallthrough -Werror
                    -Wno-missing-field-initializers -fstack-protector-strong -ffunction-sections -fdata-sections)
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(LINKER:-z,relro,-z,now,-z,noexecstack,--build-id,--gc-sections)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A unique symbol would pin the module in memory after dlclose.
    add_compile_options(-fno-gnu-unique)
    # GCC 12 reports overlapping copies inside std::string that cannot happen (GCC bug 105329).
    add_compile_options(-Wno-restrict)
endif()

if(VYR_SANITIZERS)
    add_compile_options(-fsanitize=${VYR_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VYR_SANITIZERS})
elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
    add_compile_options(-fstack-clash-protection -fcf-protection -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()

if(VYR_LIBFUZZER)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

include(CheckPIESupported)
check_pie_supported()
