# The firmware's portable sources (no registers): built for the AVR by this
# project and for the desktop's tests by the main build.
set(FIRMWARE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FIRMWARE_PORTABLE_SOURCES
  ${FIRMWARE_DIR}/link/Cobs.cpp
  ${FIRMWARE_DIR}/link/Crc16.cpp
  ${FIRMWARE_DIR}/link/EventLimiter.cpp
  ${FIRMWARE_DIR}/link/Session.cpp
  ${FIRMWARE_DIR}/link/StateJson.cpp
  ${FIRMWARE_DIR}/link/Wire.cpp
  ${FIRMWARE_DIR}/brick/BoardRules.cpp
)
if(NOT DEFINED DRAVIK_SOURCE_ROOT)
  set(DRAVIK_SOURCE_ROOT ${FIRMWARE_DIR}/..)
endif()
# The brick core's own sources, compiled in this firmware's small configuration.
file(GLOB FIRMWARE_CORE_SOURCES CONFIGURE_DEPENDS ${DRAVIK_SOURCE_ROOT}/brick/core/*.cpp)
list(APPEND FIRMWARE_PORTABLE_SOURCES ${FIRMWARE_DIR}/brick/CoreBrick.cpp ${FIRMWARE_DIR}/brick/StoreImage.cpp)
