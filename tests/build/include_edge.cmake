# cmake -D CXX= -D STANDARD= -D INCLUDES=a|b -D SOURCE= -D FILE= -D VERDICT=allowed|forbidden -P include_edge.cmake
# Compiles SOURCE, which includes FILE, with the include path INCLUDES, and
# fails unless the compile came out as VERDICT says. The compiler runs in
# the C locale, so that the reason a forbidden one fails reads the same
# everywhere.
string(REPLACE "|" ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND -I)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${CXX} ${STANDARD} -fsyntax-only ${includes} ${SOURCE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
string(REPLACE "|" " " path "${INCLUDES}")
if(VERDICT STREQUAL allowed)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FILE} is allowed, yet does not compile with ${path}:\n${output}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${FILE} is forbidden, yet compiles with ${path}")
elseif(NOT output MATCHES "${FILE}: No such file or directory|only tonmira_alsa")
  message(FATAL_ERROR "${FILE} is forbidden and does not compile, but for another reason "
                      "than a header hidden or stopped:\n${output}")
endif()
