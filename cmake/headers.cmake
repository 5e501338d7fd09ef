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
      set(link ${stage}/${folder}/${rel})
      # Links that stand are left alone: a configure while something
      # compiles (cpack's check of the build, say) takes no header away.
      if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} target_path)
        if(NOT target_path STREQUAL path)
          file(REMOVE ${link})
        endif()
      endif()
      if(NOT IS_SYMLINK ${link})
        get_filename_component(parent ${link} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${path} ${link} SYMBOLIC)
      endif()
      set_property(GLOBAL APPEND PROPERTY spin3ds_headers_links ${link})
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
  get_property(pruning GLOBAL PROPERTY spin3ds_headers_pruning)
  if(NOT pruning)
    set_property(GLOBAL PROPERTY spin3ds_headers_pruning TRUE)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL spin3ds_headers_prune)
  endif()
endfunction()

# At the end of the configure: links that no list names any more go.
function(spin3ds_headers_prune)
  get_property(links GLOBAL PROPERTY spin3ds_headers_links)
  file(GLOB_RECURSE staged LIST_DIRECTORIES false ${CMAKE_BINARY_DIR}/include/*)
  list(REMOVE_ITEM staged ${links})
  if(staged)
    file(REMOVE ${staged})
  endif()
endfunction()
