# Runs the command after "--" and compares its exit status and outputs.
# EXPECTED_STDOUT and EXPECTED_STDERR take "\n" for a line feed; a final "*"
# matches any remaining text.
set(command "")
set(collect OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(collect)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
        set(collect ON)
    endif()
endforeach()

execute_process(COMMAND ${command}
    RESULT_VARIABLE exit OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)

function(check what actual expected)
    string(REPLACE "\\n" "\n" expected "${expected}")
    if(expected MATCHES "\\*$")
        string(REGEX REPLACE "\\*$" "" expected "${expected}")
        string(LENGTH "${expected}" length)
        string(SUBSTRING "${actual}" 0 ${length} actual)
    endif()
    if(NOT "${actual}" STREQUAL "${expected}")
        message(FATAL_ERROR "${what}: expected [${expected}] but got [${actual}]")
    endif()
endfunction()

check("exit status" "${exit}" "${EXPECTED_EXIT}")
check("standard output" "${stdout}" "${EXPECTED_STDOUT}")
check("standard error" "${stderr}" "${EXPECTED_STDERR}")
