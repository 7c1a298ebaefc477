# cmake -DBUILD_DIR=DIR -DTARGET=NAME -DHEADER=PATH -P expect_build_fails.cmake
#
# Builds TARGET in the build tree DIR and passes only when that fails because the compiler finds no
# HEADER: the include roots kept it out of sight. A build that succeeds, or fails for another reason, fails.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${TARGET}"
  RESULT_VARIABLE _status OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(_status EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled: \"${HEADER}\" is within its reach, and must not be")
endif()
string(REPLACE "." "\\." _header "${HEADER}")
if(NOT _output MATCHES "${_header}: No such file or directory" AND NOT _output MATCHES "'${_header}' file not found")
  message(FATAL_ERROR "${TARGET} failed to build, but not for want of \"${HEADER}\":\n${_output}")
endif()
message(STATUS "${TARGET}: \"${HEADER}\" is out of reach")
