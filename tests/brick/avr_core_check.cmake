# Compiles every source of the brick's core for the ATmega2560, as the firmware
# does, and fails on any error or warning; then prints the objects' sizes and
# the size of the core's state (a global of it, in .bss).
#   cmake -DAVR_CXX=... -DAVR_SIZE=... -DSOURCE_DIR=<repo> -DWORK_DIR=<dir> -P avr_core_check.cmake
file(GLOB sources "${SOURCE_DIR}/brick/core/*.cpp")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/state_probe.cpp" "#include \"brick/core/Core.h\"\nbrick::core::State probeState;\n")
set(objects "")
foreach(src IN LISTS sources)
  get_filename_component(name "${src}" NAME_WE)
  execute_process(
    COMMAND "${AVR_CXX}" -mmcu=atmega2560 -Os -std=gnu++14 -fno-exceptions -fno-rtti -Wall -Wextra -Werror
            -DBRICK_CORE_SMALL "-I${SOURCE_DIR}" -c "${src}" -o "${WORK_DIR}/${name}.o"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "avr-g++ failed on ${src}")
  endif()
  list(APPEND objects "${WORK_DIR}/${name}.o")
endforeach()
execute_process(
  COMMAND "${AVR_CXX}" -mmcu=atmega2560 -Os -std=gnu++14 -fno-exceptions -fno-rtti -DBRICK_CORE_SMALL "-I${SOURCE_DIR}"
          -c "${WORK_DIR}/state_probe.cpp" -o "${WORK_DIR}/state_probe.o"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "avr-g++ failed on the state probe")
endif()
execute_process(COMMAND "${AVR_SIZE}" -t ${objects} RESULT_VARIABLE rc)
execute_process(COMMAND "${AVR_SIZE}" "${WORK_DIR}/state_probe.o" OUTPUT_VARIABLE probe)
string(REGEX MATCH "\n *[0-9]+[ \t]+[0-9]+[ \t]+([0-9]+)" _ "${probe}")
message(STATUS "sizeof(brick::core::State) on the ATmega2560: ${CMAKE_MATCH_1} bytes")
