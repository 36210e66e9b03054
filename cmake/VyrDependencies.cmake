# Every library the project uses; packages.txt names the Debian packages that hold them.

find_package(Threads REQUIRED)
find_package(Boost REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
find_package(CLI11 REQUIRED)
find_package(nlohmann_json REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(curl REQUIRED IMPORTED_TARGET libcurl>=7.87)
pkg_check_modules(idn2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(libdeflate REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(libxml2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(liblzma REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(minizip REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(xmlsec REQUIRED IMPORTED_TARGET xmlsec1-openssl)

# xmlsec brings its own libcrypto. On the module's link line, that would take the place of the run-time binding.
list(FILTER xmlsec_LINK_LIBRARIES INCLUDE REGEX "xmlsec|xml2")
set_property(TARGET PkgConfig::xmlsec PROPERTY INTERFACE_LINK_LIBRARIES ${xmlsec_LINK_LIBRARIES})
