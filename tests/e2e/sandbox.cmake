# Running tests inside the end-to-end sandbox (tests/e2e/sandbox/run), which gives them a
# private network with the platform hosts, a trusted test certificate, a D-Bus session with an
# unlocked keyring, an X display with a window manager and the stand-in platform.
#
#   virel_add_sandbox_test([NAME] name COMMAND cmd [args...]
#                          [TIMEOUT seconds] [LABELS labels...] [ENVIRONMENT VAR=value...])
#
# COMMAND may name an executable target, as in add_test. Included from tests/CMakeLists.txt
# before the unit directories, so that they can register their integration binaries.
include_guard(GLOBAL)

set(VIREL_SANDBOX_RUN "${CMAKE_CURRENT_LIST_DIR}/sandbox/run" CACHE INTERNAL "")

function(virel_add_sandbox_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TIMEOUT" "COMMAND;LABELS;ENVIRONMENT")
  if(NOT arg_NAME AND ARGC GREATER 0 AND NOT ARGV0 STREQUAL "COMMAND")
    # The short form: virel_add_sandbox_test(name COMMAND ...)
    set(arg_NAME ${ARGV0})
  endif()
  if(NOT arg_NAME OR NOT arg_COMMAND)
    message(FATAL_ERROR "virel_add_sandbox_test: NAME and COMMAND are required")
  endif()
  list(POP_FRONT arg_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  list(PREPEND arg_LABELS sandbox)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  add_test(NAME ${arg_NAME}
           COMMAND ${VIREL_SANDBOX_RUN} -- ${program} ${arg_COMMAND}
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${arg_NAME} PROPERTIES
    TIMEOUT ${arg_TIMEOUT}
    LABELS "${arg_LABELS}"
    ENVIRONMENT "${arg_ENVIRONMENT}")
endfunction()
