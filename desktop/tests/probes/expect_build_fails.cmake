# cmake -DBUILD_DIR=DIR -DTARGET=NAME -DEXPECT=REGEX [-DWHY=TEXT] -P expect_build_fails.cmake
#
# Builds TARGET in the build tree DIR and passes only when that fails with a compiler message that matches
# REGEX: the build refused what the probe does, for the reason the probe is about. A build that succeeds,
# or fails for another reason, fails.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${TARGET}"
  RESULT_VARIABLE _status OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(_status EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled, and must not: ${WHY}")
endif()
if(NOT _output MATCHES "${EXPECT}")
  message(FATAL_ERROR "${TARGET} failed to build, but not with a message matching \"${EXPECT}\":\n${_output}")
endif()
message(STATUS "${TARGET} refused: ${WHY}")
