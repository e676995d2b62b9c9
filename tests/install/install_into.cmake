# cmake -DPREFIX=... -DBUILD=... -P install_into.cmake: a fresh install of the build into PREFIX.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} COMMAND_ERROR_IS_FATAL ANY)
foreach(file bin/dravik libexec/dravik/brick-sim share/applications/org.dravik.Dravik.desktop
             share/metainfo/org.dravik.Dravik.metainfo.xml share/man/man1/dravik.1.gz share/man/man1/brick-sim.1.gz)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB plugins ${PREFIX}/lib/*/dravik/controls/spirit_control.so ${PREFIX}/lib/dravik/controls/spirit_control.so)
if(NOT plugins)
  message(FATAL_ERROR "the control plugin is not installed under lib/")
endif()
