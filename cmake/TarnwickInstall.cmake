# What `cmake --install` lays out, and the .deb that CPack builds from it:
#   <prefix>/lib/tarnwick/Tarnwick.app/Contents/{Info.plist, MacOS/Tarnwick, Resources/...,
#       Library/LoginItems/Tarnwick-app-launcher.app/Contents/{Info.plist, MacOS/Tarnwick-app-launcher}}
#   <prefix>/bin/tarnwick -> the bundle's program
#   <prefix>/share/applications/tarnwick.desktop, <prefix>/share/icons/hicolor/scalable/apps/tarnwick.svg
#   <prefix>/share/man/man1/tarnwick.1.gz
#   <prefix>/share/doc/tarnwick/{copyright, changelog.gz}
#   ${TARNWICK_PAM_DIR}/tarnwick
set(TARNWICK_PAM_DIR "/etc/pam.d" CACHE PATH "Where PAM reads its service files")
set(TARNWICK_INSTALL_BUNDLE "lib/tarnwick/Tarnwick.app")
set(_login_item "${TARNWICK_INSTALL_BUNDLE}/Contents/Library/LoginItems/Tarnwick-app-launcher.app")

get_target_property(_main_bundle tarnwick_bundle TARNWICK_BUNDLE_DIR)
get_target_property(_launcher_bundle tarnwick_launcher_bundle TARNWICK_BUNDLE_DIR)

install(FILES ${_main_bundle}/Contents/Info.plist DESTINATION ${TARNWICK_INSTALL_BUNDLE}/Contents)
install(DIRECTORY ${_main_bundle}/Contents/Resources DESTINATION ${TARNWICK_INSTALL_BUNDLE}/Contents)
install(FILES ${_launcher_bundle}/Contents/Info.plist DESTINATION ${_login_item}/Contents)
install(TARGETS Tarnwick-app-launcher RUNTIME DESTINATION ${_login_item}/Contents/MacOS)

install(TARGETS Tarnwick RUNTIME DESTINATION ${TARNWICK_INSTALL_BUNDLE}/Contents/MacOS)
# A relative link, so the tree can be installed under any prefix.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
file(CREATE_LINK ../lib/tarnwick/Tarnwick.app/Contents/MacOS/Tarnwick ${CMAKE_BINARY_DIR}/install/tarnwick SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install/tarnwick DESTINATION bin)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/tarnwick.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/tarnwick.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/pam.d/tarnwick DESTINATION ${TARNWICK_PAM_DIR})

# The changelog's newest entry names the version being packaged.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/linux/changelog _changelog_top LIMIT_COUNT 1)
if(NOT _changelog_top MATCHES "^tarnwick \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/linux/changelog begins with '${_changelog_top}', "
                        "not an entry for version ${PROJECT_VERSION}")
endif()
# Compressed as Debian wants them: the best compression, no name or time inside.
# The manual page names the version it documents.
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/tarnwick.1.in ${CMAKE_BINARY_DIR}/packaging/sources/tarnwick.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/changelog ${CMAKE_BINARY_DIR}/packaging/sources/changelog COPYONLY)
find_program(TARNWICK_GZIP gzip REQUIRED)
set(_compressed)
foreach(_source tarnwick.1 changelog)
    set(_output ${CMAKE_BINARY_DIR}/packaging/${_source}.gz)
    add_custom_command(OUTPUT ${_output}
                       COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/packaging/sources/${_source}
                               ${CMAKE_BINARY_DIR}/packaging/${_source}
                       COMMAND ${TARNWICK_GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/packaging/${_source}
                       DEPENDS ${CMAKE_BINARY_DIR}/packaging/sources/${_source}
                       COMMENT "Compressing ${_source}"
                       VERBATIM)
    list(APPEND _compressed ${_output})
endforeach()
add_custom_target(tarnwick_package_documents ALL DEPENDS ${_compressed})
install(FILES ${CMAKE_BINARY_DIR}/packaging/tarnwick.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION share/doc/tarnwick)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tarnwick")
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <tarnwick@velmora.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lock the session when your phone moves away")
# Read here rather than through CPACK_PACKAGE_DESCRIPTION_FILE, which CPack
# hands to the package with XML escapes in place of apostrophes.
file(READ ${PROJECT_SOURCE_DIR}/packaging/linux/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# Libraries linked are found by dpkg-shlibdeps; these are used without linking:
# BlueZ, which finds the phone; the bus the launcher asks; the PAM stack the
# service file includes; the SVG and platform plugins that draw the icon and
# windows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bluez, dbus, libpam-runtime, libqt6svg6, qt6-qpa-plugins")
# A Secret Service keyring keeps the password; the X11 pair locks a plain X11
# session when logind asks, and the locker is one Tarnwick can type into.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | libkf5wallet-bin | keepassxc")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xss-lock, i3lock")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The PAM service file is the administrator's to adapt: kept across upgrades.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/linux/conffiles)
set(CPACK_STRIP_FILES ON)
include(CPack)
