# dravik_config: the compile options every one of our own C++ targets takes (the
# firmware's avr build, a project of its own, keeps its flags). DRAVIK_WERROR turns
# its warnings into errors; scripts/test sets it.
option(DRAVIK_WERROR "Treat warnings as errors" OFF)

add_library(dravik_config INTERFACE)
target_compile_options(dravik_config INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wshadow -Wold-style-cast -Wnon-virtual-dtor>
  $<$<BOOL:${DRAVIK_WERROR}>:-Werror>)

# Links dravik_config into every compiled target made in `dir` and below, so that a
# new target cannot be left out. Called once, after the last add_subdirectory().
function(dravik_link_config dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE dravik_config)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    dravik_link_config(${sub})
  endforeach()
endfunction()

# Include roots per target: a target's users find its headers as "<name>/Header.h"
# under a root of the target's own that holds its folder alone (a link to it in the
# build tree), not under the tree's root. So a file sees, besides its own folder, the
# folders of the targets its target links, and the compiler refuses any other
# (scripts/check-layers says the same per file, and names the table's line).
function(dravik_include_root target name)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  cmake_path(GET name PARENT_PATH parent)
  file(MAKE_DIRECTORY ${root}/${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  _dravik_add_root(${target} ${root})
endfunction()

# Single headers of another folder a target reads without linking it (paths from the
# tree's root), under the same root.
function(dravik_include_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(header IN LISTS ARGN)
    cmake_path(GET header PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
  endforeach()
  _dravik_add_root(${target} ${root})
endfunction()

function(_dravik_add_root target root)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
