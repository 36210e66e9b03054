# The installed tree. Everything in it finds the rest by relative paths, so it may be moved.

include(CMakePackageConfigHelpers)

set_target_properties(vyrcheck PROPERTIES INSTALL_RPATH $ORIGIN/../lib)
install(TARGETS vyrcheck vyr_crypto quenta system_trust vyr vyr_os qel_core asn1_der
        RUNTIME DESTINATION bin LIBRARY DESTINATION lib ARCHIVE DESTINATION lib)
install(PROGRAMS scripts/make-database DESTINATION bin RENAME vyr-make-database)

file(GLOB_RECURSE public_folders LIST_DIRECTORIES true component/* platform/*)
list(FILTER public_folders INCLUDE REGEX "/include$")
list(TRANSFORM public_folders APPEND /)
install(DIRECTORY ${public_folders} DESTINATION include)

write_basic_package_version_file(vyr_crypto-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/vyr_crypto-config.cmake ${PROJECT_BINARY_DIR}/vyr_crypto-config-version.cmake
        DESTINATION lib/cmake/vyr_crypto)
