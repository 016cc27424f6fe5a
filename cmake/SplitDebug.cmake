# A shipped program goes out stripped; its debug info (Velmora's own and that
# of the libraries linked in) stays beside it in <file>.debug, tied to it by
# .gnu_debuglink (the debug file's name and CRC), so that a crash report can
# still be read with the files of the matching release:
#   velmora_split_debug(<target>)
# The debug file has the sections' addresses and the symbols; the program
# keeps none of them. It is all done after each link, in place, so the file
# every test runs is the file that ships.
function(velmora_split_debug target)
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
    message(FATAL_ERROR "velmora_split_debug: no objcopy or strip for this target")
  endif()
  set(file $<TARGET_FILE_NAME:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_STRIP} --strip-all ${file}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Splitting ${target}'s debug info off into ${file}.debug"
    VERBATIM)
endfunction()
