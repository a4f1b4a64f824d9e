# What `cmake --install` lays out, and the .deb that CPack builds from it:
#   <prefix>/lib/tarnwick/Tarnwick.app/Contents/{Info.plist, MacOS/Tarnwick, Resources/...,
#       Library/LoginItems/Tarnwick-app-launcher.app/Contents/{Info.plist, MacOS/Tarnwick-app-launcher}}
#   <prefix>/bin/tarnwick -> the bundle's program
#   <prefix>/share/applications/tarnwick.desktop, <prefix>/share/icons/hicolor/scalable/apps/tarnwick.svg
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

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tarnwick")
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <tarnwick@velmora.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Locks the session when your phone moves away")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick watches the user's phone over Bluetooth LE. It locks the session when the phone moves away and unlocks it when the phone comes back.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# Libraries linked are found by dpkg-shlibdeps; these are used without linking:
# the bus the launcher asks, the PAM stack the service file includes, the SVG
# and platform plugins that draw the icon and windows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus, libpam-runtime, libqt6svg6, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bluez")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The PAM service file is the administrator's to adapt: kept across upgrades.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/linux/conffiles)
set(CPACK_STRIP_FILES ON)
include(CPack)
