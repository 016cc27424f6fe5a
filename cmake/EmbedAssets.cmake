# Turns binary files into a C++ source of byte arrays, at build time, with
# CMake alone so that cross builds need no host tool.
#   velmora_embed_files(OUTPUT out.cpp NAMES a b FILES a.png b.png)
# defines `extern const uint8_t <name>Data[]` and `extern const size_t <name>Size`
# in namespace velmora::embedded for each name.
set(VELMORA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedScript.cmake)

function(velmora_embed_files)
  cmake_parse_arguments(ARG "" "OUTPUT" "NAMES;FILES" ${ARGN})
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${ARG_OUTPUT}" "-DNAMES=${ARG_NAMES}" "-DFILES=${ARG_FILES}"
            -P ${VELMORA_EMBED_SCRIPT}
    DEPENDS ${ARG_FILES} ${VELMORA_EMBED_SCRIPT}
    COMMENT "Embedding ${ARG_NAMES}"
    VERBATIM)
endfunction()
