# The system libraries behind the PAM, Secret Service and X11 backends.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TARNWICK_LIBSECRET REQUIRED IMPORTED_TARGET GLOBAL libsecret-1)
pkg_check_modules(TARNWICK_X11 REQUIRED IMPORTED_TARGET GLOBAL x11 xtst xext xfixes)
find_library(TARNWICK_PAM_LIBRARY pam REQUIRED)
target_link_libraries(tarnwick_platform_linux PUBLIC ${TARNWICK_PAM_LIBRARY} PkgConfig::TARNWICK_LIBSECRET
                                                     PkgConfig::TARNWICK_X11)
