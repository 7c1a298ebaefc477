# cmake -DROOTS=DIR;DIR... [-DEXPECT_REFUSED=FILE] -P relative_includes.cmake
#
# The include roots decide what a folder sees, but a quoted include is looked up beside the including file
# first, so "../other/file.hpp" would reach past them. No source or header under ROOTS may name a path
# that climbs out of its own folder. With EXPECT_REFUSED, passes only when that file is the one refused.
set(_refused "")
foreach(_root IN LISTS ROOTS)
  file(GLOB_RECURSE _files LIST_DIRECTORIES false "${_root}/*.cpp" "${_root}/*.hpp")
  foreach(_file IN LISTS _files)
    file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*/)?\\.\\./")
    if(_lines)
      list(APPEND _refused "${_file}")
    endif()
  endforeach()
endforeach()
if(EXPECT_REFUSED)
  if(NOT _refused STREQUAL EXPECT_REFUSED)
    message(FATAL_ERROR "expected only ${EXPECT_REFUSED} to be refused, refused: ${_refused}")
  endif()
  message(STATUS "refused as it should: ${_refused}")
elseif(_refused)
  list(JOIN _refused "\n  " _list)
  message(FATAL_ERROR "includes that climb out of their folder:\n  ${_list}")
endif()
