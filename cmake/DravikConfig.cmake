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
