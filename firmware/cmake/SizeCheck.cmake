# The firmware's budget: flash (code and initialised data) under 64 KB, static
# RAM (data, bss and noinit) under 6 KB, leaving at least 2 KB of the 8 KB for the stack.
#   cmake -DELF=dravik-brick.elf -DAVR_SIZE=avr-size -P SizeCheck.cmake
set(FLASH_LIMIT 65536)
set(RAM_LIMIT 6144)
execute_process(COMMAND ${AVR_SIZE} -A ${ELF} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "avr-size failed on ${ELF}")
endif()
foreach(section text data bss noinit)
  if(out MATCHES "\n\\.${section}[ \t]+([0-9]+)")
    set(${section} ${CMAKE_MATCH_1})
  else()
    set(${section} 0)
  endif()
endforeach()
math(EXPR flash "${text} + ${data}")
math(EXPR ram "${data} + ${bss} + ${noinit}")
message(STATUS "firmware: flash ${flash} of ${FLASH_LIMIT} bytes (text ${text}, data ${data}); "
               "static RAM ${ram} of ${RAM_LIMIT} bytes (data ${data}, bss ${bss}, noinit ${noinit})")
if(flash GREATER_EQUAL FLASH_LIMIT OR ram GREATER_EQUAL RAM_LIMIT)
  message(FATAL_ERROR "the firmware is over its budget")
endif()
