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
(--fullscreen), or as a screensaver of xscreensaver.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_STRIP_FILES ON)
include(CPack)
