# Include folders that hold only the headers a target offers: each target's
# headers are staged as links at their path from the repository root, so an
# #include line names the same path in every build while a target sees only
# its own headers and the public ones of what it links. The root itself is
# an include folder of no target.
#
#   spin3ds_headers(<target> [PUBLIC <header>...] [PRIVATE <header>...])
#
# Paths are relative to the calling folder. PUBLIC headers are seen by the
# target and by whatever links it (for an INTERFACE target: only by them);
# PRIVATE ones by the target's own sources. A public header may include only
# public headers, its own target's or those of what that target links.
get_filename_component(SPIN3DS_HEADERS_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(spin3ds_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 HEADERS "" "" "PUBLIC;PRIVATE")
  if(HEADERS_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "spin3ds_headers(${target}): PUBLIC or PRIVATE before ${HEADERS_UNPARSED_ARGUMENTS}")
  endif()
  get_target_property(type ${target} TYPE)
  set(stage ${CMAKE_BINARY_DIR}/include/${target})
  # Staged afresh at each configure, so a header taken off a list is gone.
  get_property(staged GLOBAL PROPERTY spin3ds_headers_${target})
  if(NOT staged)
    file(REMOVE_RECURSE ${stage})
    set_property(GLOBAL PROPERTY spin3ds_headers_${target} TRUE)
  endif()
  foreach(scope PUBLIC PRIVATE)
    if(NOT HEADERS_${scope})
      continue()
    endif()
    string(TOLOWER ${scope} folder)
    foreach(header ${HEADERS_${scope}})
      get_filename_component(path ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(NOT EXISTS ${path})
        message(FATAL_ERROR "spin3ds_headers(${target}): no header ${path}")
      endif()
      file(RELATIVE_PATH rel ${SPIN3DS_HEADERS_ROOT} ${path})
      get_filename_component(parent ${stage}/${folder}/${rel} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${path} ${stage}/${folder}/${rel} SYMBOLIC)
    endforeach()
    set(visibility ${scope})
    if(type STREQUAL "INTERFACE_LIBRARY")
      if(scope STREQUAL "PRIVATE")
        message(FATAL_ERROR "spin3ds_headers(${target}): an INTERFACE target has no PRIVATE headers")
      endif()
      set(visibility INTERFACE)
    endif()
    target_include_directories(${target} ${visibility} ${stage}/${folder})
  endforeach()
endfunction()
