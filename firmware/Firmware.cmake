# The brick's firmware inside the main build: cross-compiled as a project of its
# own (ExternalProject) when avr-g++ is found. Its ELF and HEX land at fixed
# paths, given to other targets and tests as DRAVIK_FIRMWARE_ELF / _HEX.
find_program(DRAVIK_AVR_GXX avr-g++)
if(DRAVIK_AVR_GXX)
  set(_fw_default ON)
else()
  set(_fw_default OFF)
endif()
option(DRAVIK_FIRMWARE "Build the ATmega2560 firmware (needs avr-g++)" ${_fw_default})
set(DRAVIK_FLASH_PORT /dev/ttyACM0 CACHE STRING "The board's serial port for the flash target")

if(DRAVIK_FIRMWARE)
  include(ExternalProject)
  set(DRAVIK_FIRMWARE_DIR ${CMAKE_BINARY_DIR}/firmware)
  set(DRAVIK_FIRMWARE_ELF ${DRAVIK_FIRMWARE_DIR}/dravik-brick.elf CACHE INTERNAL "The firmware's ELF")
  set(DRAVIK_FIRMWARE_HEX ${DRAVIK_FIRMWARE_DIR}/dravik-brick.hex CACHE INTERNAL "The firmware's HEX")
  set(DRAVIK_FIRMWARE_TARGET firmware CACHE INTERNAL "The target that builds the firmware")
  ExternalProject_Add(firmware
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/firmware
    BINARY_DIR ${DRAVIK_FIRMWARE_DIR}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/firmware/cmake/avr-gcc.cmake
      -DCMAKE_BUILD_TYPE=MinSizeRel
      -DDRAVIK_SOURCE_ROOT=${CMAKE_SOURCE_DIR}
      -DDRAVIK_FLASH_PORT=${DRAVIK_FLASH_PORT}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${DRAVIK_FIRMWARE_ELF} ${DRAVIK_FIRMWARE_HEX}
    USES_TERMINAL_BUILD ON)
  # Never run by the tests: it writes the board's flash.
  add_custom_target(flash
    COMMAND ${CMAKE_COMMAND} --build ${DRAVIK_FIRMWARE_DIR} --target flash
    DEPENDS firmware
    USES_TERMINAL)
endif()

if(DRAVIK_FIRMWARE AND DRAVIK_TESTS)
  find_program(DRAVIK_AVR_SIZE avr-size REQUIRED)
  add_test(NAME firmware_size
    COMMAND ${CMAKE_COMMAND} -DELF=${DRAVIK_FIRMWARE_ELF} -DAVR_SIZE=${DRAVIK_AVR_SIZE}
            -P ${CMAKE_SOURCE_DIR}/firmware/cmake/SizeCheck.cmake)
endif()
