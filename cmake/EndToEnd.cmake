# The end-to-end suites' cases on CTest (the X11, Wayland and Wine suites,
# tests/*/CMakeLists.txt). Every case is one CTest test that runs one case_*
# function of the suite's files through tests/e2e_case.sh, labelled with the
# suite's name: exit code 0 passes, 77 skips, anything else fails. The suite's
# entry script runs its label through run_suite (tools/lib/suite.sh), which
# tells why each skipped case skipped. Each case's files are in
# <work>/cases/<name>/.

include_guard(GLOBAL)

# velmora_e2e_suite(<suite> SESSION <script> SOURCES <file>... VARIABLES <name>=<value>...
#                   [START_TIMEOUT <s>] [CASE_TIMEOUT <s>] [LOCK <lock>]):
# the suite file <suite>-suite.sh in the build tree, which the cases and the
# session read first: the VARIABLES (values may hold generator expressions),
# repo, and suite_sources, the suite's files under the source tree that hold
# its cases and helpers. The fixture <suite> ("<suite>: start", "<suite>:
# stop") runs `<script> SUITE_FILE start|stop`. CASE_TIMEOUT: the cases'
# default timeout (90 s). LOCK: a resource lock the session and every case
# hold. Sets <suite>_suite_file and <suite>_session for the caller.
function(velmora_e2e_suite suite)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SESSION;START_TIMEOUT;CASE_TIMEOUT;LOCK"
    "SOURCES;VARIABLES")
  set(file ${PROJECT_BINARY_DIR}/${suite}-suite.sh)
  set(text "# Written by CMake (cmake/EndToEnd.cmake) for the ${suite} suite.\n")
  string(APPEND text "repo='${PROJECT_SOURCE_DIR}'\n")
  foreach(variable IN LISTS arg_VARIABLES)
    string(REGEX REPLACE "=.*" "" name "${variable}")
    string(REGEX REPLACE "^[^=]*=" "" value "${variable}")
    string(APPEND text "${name}='${value}'\n")
  endforeach()
  set(sources)
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE)
    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND sources " '${source}'")
  endforeach()
  string(APPEND text "suite_sources=(${sources} )\n")
  file(GENERATE OUTPUT ${file} CONTENT "${text}")

  if(NOT arg_START_TIMEOUT)
    set(arg_START_TIMEOUT 60)
  endif()
  if(NOT arg_CASE_TIMEOUT)
    set(arg_CASE_TIMEOUT 90)
  endif()
  set(session ${CMAKE_CURRENT_SOURCE_DIR}/${arg_SESSION})
  add_test(NAME "${suite}: start" COMMAND bash ${session} ${file} start)
  add_test(NAME "${suite}: stop" COMMAND bash ${session} ${file} stop)
  set_tests_properties("${suite}: start" PROPERTIES FIXTURES_SETUP ${suite} LABELS ${suite}
    TIMEOUT ${arg_START_TIMEOUT})
  set_tests_properties("${suite}: stop" PROPERTIES FIXTURES_CLEANUP ${suite} LABELS ${suite}
    TIMEOUT 60)
  if(arg_LOCK)
    set_tests_properties("${suite}: start" "${suite}: stop" PROPERTIES RESOURCE_LOCK ${arg_LOCK})
  endif()
  set_property(GLOBAL PROPERTY velmora_e2e_${suite}_file ${file})
  set_property(GLOBAL PROPERTY velmora_e2e_${suite}_timeout ${arg_CASE_TIMEOUT})
  set_property(GLOBAL PROPERTY velmora_e2e_${suite}_lock "${arg_LOCK}")
  set(${suite}_suite_file ${file} PARENT_SCOPE)
  set(${suite}_session ${session} PARENT_SCOPE)
endfunction()

# velmora_e2e_case(<suite> <name> <function> [<arg>...] [SESSION] [RUN_OF <group>]
#                  [TIMEOUT <s>] [LABELS <label>...] [FIXTURES <fixture>...]
#                  [LOCKS <lock>...]): the case <name> runs case_<function> with
# the arguments. SESSION: it needs the suite's fixture. RUN_OF: it judges the
# run "<group>: run" (velmora_e2e_run). LABELS, FIXTURES, LOCKS: further ones.
function(velmora_e2e_case suite name function)
  cmake_parse_arguments(PARSE_ARGV 3 arg "SESSION" "RUN_OF;TIMEOUT" "LABELS;FIXTURES;LOCKS")
  get_property(file GLOBAL PROPERTY velmora_e2e_${suite}_file)
  if(NOT file)
    message(FATAL_ERROR "velmora_e2e_case: no suite ${suite} (velmora_e2e_suite)")
  endif()
  get_property(timeout GLOBAL PROPERTY velmora_e2e_${suite}_timeout)
  get_property(locks GLOBAL PROPERTY velmora_e2e_${suite}_lock)
  if(arg_TIMEOUT)
    set(timeout ${arg_TIMEOUT})
  endif()
  add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e_case.sh ${file} ${function}
    ${arg_UNPARSED_ARGUMENTS})
  set(labels ${suite} ${arg_LABELS})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" SKIP_RETURN_CODE 77
    TIMEOUT ${timeout} ENVIRONMENT "VELMORA_CASE=${name}")
  set(fixtures ${arg_FIXTURES})
  if(arg_SESSION)
    list(APPEND fixtures ${suite})
  endif()
  if(arg_RUN_OF)
    list(APPEND fixtures "${suite}_${arg_RUN_OF}")
  endif()
  if(fixtures)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
  endif()
  list(APPEND locks ${arg_LOCKS})
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endfunction()

# velmora_e2e_run(<suite> <group> <function> [<arg>...] [<option>...]): the
# case "<group>: run", one run of velmora that the cases with RUN_OF <group>
# judge; it takes velmora_e2e_case's options.
function(velmora_e2e_run suite group function)
  velmora_e2e_case(${suite} "${group}: run" ${function} ${ARGN})
  set_tests_properties("${group}: run" PROPERTIES FIXTURES_SETUP "${suite}_${group}")
endfunction()
