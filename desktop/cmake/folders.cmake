# Include roots that hold one folder each.
#
# A target that includes "state/state.hpp" gets it from an include root made for the state folder alone:
# a directory in the build tree whose only entry is state/, with a link to each header of
# desktop/src/state (not its subfolders). Linking a folder's target is the only way to see its headers,
# so a folder that includes one it does not link, one above it among them, does not compile.

# larkspin_export_folder(TARGET PREFIX DIR): consumers of TARGET include the headers directly in DIR as
# "PREFIX/<name>.hpp", and nothing else around DIR.
function(larkspin_export_folder target prefix dir)
  set(_root "${CMAKE_BINARY_DIR}/include-roots/${target}")
  file(GLOB _headers LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dir}/*.hpp")
  file(REMOVE_RECURSE "${_root}")
  file(MAKE_DIRECTORY "${_root}/${prefix}")
  foreach(_header IN LISTS _headers)
    get_filename_component(_name "${_header}" NAME)
    file(CREATE_LINK "${_header}" "${_root}/${prefix}/${_name}" SYMBOLIC)
  endforeach()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${_root}")
  else()
    target_include_directories(${target} PUBLIC "${_root}")
  endif()
endfunction()

# larkspin_shell_folder(NAME [SOURCES file...] [USES target...]): the library larkspin_shell_NAME of the
# folder desktop/src/NAME (header-only without SOURCES), exporting that folder alone and linking the
# targets of the folders below it that it includes.
function(larkspin_shell_folder name)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "" "SOURCES;USES")
  set(_target larkspin_shell_${name})
  if(_arg_SOURCES)
    list(TRANSFORM _arg_SOURCES PREPEND "${LARKSPIN_SHELL_SOURCE_DIR}/${name}/")
    add_library(${_target} STATIC ${_arg_SOURCES})
    target_link_libraries(${_target} PUBLIC ${_arg_USES})
  else()
    add_library(${_target} INTERFACE)
    target_link_libraries(${_target} INTERFACE ${_arg_USES})
  endif()
  larkspin_export_folder(${_target} ${name} "${LARKSPIN_SHELL_SOURCE_DIR}/${name}")
endfunction()
