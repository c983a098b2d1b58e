# The linker launcher of the Windows executables: runs the link command that follows "--", then
# keeps the output's debug sections and symbols in "<output>.debug" (objcopy --only-keep-debug)
# and strips the output, leaving a .gnu_debuglink that names that file and holds its CRC32.
#   cmake -DOBJCOPY=x86_64-w64-mingw32-objcopy -P link_and_split_debug.cmake -- g++ ... -o a.exe ...

cmake_minimum_required(VERSION 3.25)

set(command "")
set(output "")
set(in_command FALSE)
set(is_output_next FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    set(arg "${CMAKE_ARGV${i}}")
    if(in_command)
        # A semicolon would split the argument in two on its way through a CMake list.
        if(arg MATCHES ";")
            message(FATAL_ERROR "link argument with a semicolon cannot be passed on: ${arg}")
        endif()
        list(APPEND command "${arg}")
        if(is_output_next)
            set(output "${arg}")
        endif()
        set(is_output_next FALSE)
        if(arg STREQUAL "-o")
            set(is_output_next TRUE)
        endif()
    elseif(arg STREQUAL "--")
        set(in_command TRUE)
    endif()
endforeach()
if(NOT OBJCOPY OR NOT command OR output STREQUAL "")
    message(FATAL_ERROR "usage: cmake -DOBJCOPY=... -P link_and_split_debug.cmake -- <linker> ... -o <output> ...")
endif()

# A failed step removes the output, so the next build does not take it as linked.
function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        file(REMOVE ${output})
        message(FATAL_ERROR "${what} failed (${status})")
    endif()
endfunction()

run("linking ${output}" ${command})
# The debug link holds only the file name: a debugger looks for the file beside the executable.
run("keeping the debug sections of ${output}" ${OBJCOPY} --only-keep-debug ${output} ${output}.debug)
run("stripping ${output}" ${OBJCOPY} --strip-all --add-gnu-debuglink=${output}.debug ${output})
