# The Debian package of the Linux program, built with CPack's DEB generator
# from whatever the install rules put under /usr:
#   cpack -G DEB   (in a build tree with VELMORA_X11 on)
# gives velmora_<version>_<arch>.deb, whose dependencies dpkg-shlibdeps
# reads from the libraries the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora developers <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "endless space battle screensaver")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Twelve ships in five colours fly toward random waypoints, turn toward them
and fire; a ship that is hit bursts into a fiery explosion, and a new ship
fades in at once in its place, all over a starfield.

The velmora program plays the battle in a window, on every monitor
(--fullscreen), or as a screensaver of xscreensaver; on Wayland also as a
screensaver started by swayidle and as a live wallpaper (--wallpaper) in
compositors with layer-shell, such as sway and KDE Plasma.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
# The program is stripped by the install step below, which keeps its debug
# information aside; CPack's own stripping would find nothing left to do.
set(CPACK_STRIP_FILES OFF)
include(CPack)

# What Debian asks of a package besides the program (lintian checks them):
# the copyright file in its machine-readable form, naming the libraries the
# program links as found at install time; the changelog and the manual page,
# compressed without a timestamp so that the bytes repeat.
file(STRINGS ${PROJECT_SOURCE_DIR}/programs/linux/changelog deb_changelog_top LIMIT_COUNT 1)
if(NOT deb_changelog_top MATCHES "^velmora \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "programs/linux/changelog: the newest entry is not version "
                      "${PROJECT_VERSION}: ${deb_changelog_top}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/programs/linux/velmora.6x.in
               ${PROJECT_BINARY_DIR}/deb-files/velmora.6x @ONLY)
find_program(VELMORA_OBJCOPY NAMES objcopy REQUIRED)
set(deb_wayland_program)
if(TARGET velmora-wayland)
  set(deb_wayland_program $<TARGET_FILE:velmora-wayland>)
endif()
install(CODE "
  set(deb_program \"$<TARGET_FILE:velmora>\")
  set(deb_source \"${PROJECT_SOURCE_DIR}\")
  set(deb_binary \"${PROJECT_BINARY_DIR}\")
  set(deb_objcopy \"${VELMORA_OBJCOPY}\")
  set(deb_hack \"${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver/velmora\")
  set(deb_wayland_program \"${deb_wayland_program}\")
  set(deb_wayland \"${CMAKE_INSTALL_LIBEXECDIR}/velmora/velmora-wayland\")
  set(deb_doc \"${CMAKE_INSTALL_DATADIR}/doc/velmora\")
  set(deb_man \"${CMAKE_INSTALL_MANDIR}/man6\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/DebianInstall.cmake\")
")
