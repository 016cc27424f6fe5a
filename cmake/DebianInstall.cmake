# Run by the install step of a build with the Linux program (cmake --install,
# or CPack making the Debian package), after the program is installed:
# - strips the installed program and keeps its debug information in
#   <build tree>/debug/velmora.debug, tied to it by .gnu_debuglink (a
#   debugger given that file reads a crash report of the shipped program);
#   the same for its Wayland half, velmora-wayland, where it is built;
# - installs the changelog and the manual page (gzip -9n: no name, no
#   time) and the copyright file written by tools/deb_copyright.sh.
# Set by the caller: deb_program (the built program), deb_source, deb_binary,
# deb_objcopy, and the install paths deb_hack, deb_doc, deb_man; where the
# Wayland half is built, deb_wayland_program and its install path deb_wayland.
# file(INSTALL) puts DESTDIR in front by itself; other commands need it.
set(deb_dest "${CMAKE_INSTALL_PREFIX}")
set(deb_files "${deb_binary}/deb-files")
set(deb_debug "${deb_binary}/debug/velmora.debug")
file(MAKE_DIRECTORY "${deb_binary}/debug" "${deb_files}")

macro(deb_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE deb_rc)
  if(NOT deb_rc EQUAL 0)
    message(FATAL_ERROR "failed (${deb_rc}): ${ARGN}")
  endif()
endmacro()

# deb_strip INSTALLED DEBUG: the installed program stripped, its debug
# information kept in DEBUG.
macro(deb_strip installed debug)
  deb_run("${deb_objcopy}" --only-keep-debug "${installed}" "${debug}")
  deb_run("${deb_objcopy}" --strip-debug --strip-unneeded --remove-section=.comment
          "--add-gnu-debuglink=${debug}" "${installed}")
  file(CHMOD "${debug}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endmacro()
deb_strip("$ENV{DESTDIR}${deb_dest}/${deb_hack}" "${deb_debug}")
set(deb_programs "${deb_program}")
if(deb_wayland_program)
  deb_strip("$ENV{DESTDIR}${deb_dest}/${deb_wayland}" "${deb_binary}/debug/velmora-wayland.debug")
  list(APPEND deb_programs "${deb_wayland_program}")
endif()

deb_run(gzip -9nc "${deb_source}/programs/linux/changelog" OUTPUT_FILE "${deb_files}/changelog.gz")
deb_run(gzip -9nc "${deb_files}/velmora.6x" OUTPUT_FILE "${deb_files}/velmora.6x.gz")
deb_run(bash "${deb_source}/tools/deb_copyright.sh" "${deb_program}" "${deb_source}/LICENSE"
        "${deb_files}/copyright" ${deb_programs})

set(deb_mode PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${deb_files}/changelog.gz" "${deb_files}/copyright"
     DESTINATION "${deb_dest}/${deb_doc}" ${deb_mode})
file(INSTALL "${deb_files}/velmora.6x.gz" DESTINATION "${deb_dest}/${deb_man}" ${deb_mode})
