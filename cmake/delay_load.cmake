# Windows DLLs that are not KnownDLLs are never imported the ordinary way: the loader would look
# for them first in the program's folder, before any of our code runs. They are linked through
# delay-load import libraries instead, so that each is loaded on first use, by which time the
# program has narrowed DLL loading to System32 (src/shell/dll_search_win32.cpp).
#
# tirzel_delay_load_library(NAME [DEF file]) defines the target tirzel_delay_<NAME>, to link in
# place of <NAME>. Its import library is made at build time from MinGW's own import library for
# the DLL: every function that one names, so that a newly used function is delay-loaded too. With
# DEF, the functions are those of that .def file instead (tests use this for DLLs of their own).
#
# With MinGW, the first call of a function goes through dlltool's thunk to __delayLoadHelper2,
# which is ours (src/shell/delay_load_win32.cpp), not MinGW's: ours keeps the floating-point
# arguments, loads from System32 only and turns a DLL or function that cannot be had into the
# start-failure notice.

if(MSVC)
    function(tirzel_delay_load_library name)
        add_library(tirzel_delay_${name} INTERFACE)
        target_link_libraries(tirzel_delay_${name} INTERFACE ${name} delayimp)
        target_link_options(tirzel_delay_${name} INTERFACE /DELAYLOAD:${name}.dll)
    endfunction()
    return()
endif()

if(CMAKE_DLLTOOL)
    set(TIRZEL_DLLTOOL ${CMAKE_DLLTOOL})
else()
    find_program(TIRZEL_DLLTOOL NAMES ${TIRZEL_MINGW_TRIPLET}-dlltool dlltool REQUIRED)
endif()
if(NOT CMAKE_NM)
    message(FATAL_ERROR "nm of the MinGW toolchain not found")
endif()

function(tirzel_delay_load_library name)
    cmake_parse_arguments(ARG "" "DEF" "" ${ARGN})
    set(out ${CMAKE_BINARY_DIR}/delay-load/lib${name}_delay.a)
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/make_delay_lib.cmake)
    if(ARG_DEF)
        get_filename_component(source ${ARG_DEF} ABSOLUTE)
        set(source_arg -DDEF=${source})
    else()
        find_library(TIRZEL_IMPORT_LIB_${name} NAMES lib${name}.a REQUIRED
                     DOC "MinGW's import library for ${name}.dll")
        set(source ${TIRZEL_IMPORT_LIB_${name}})
        set(source_arg -DIMPORT_LIB=${source})
    endif()
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${TIRZEL_DLLTOOL} -DNAME=${name}
                ${source_arg} -DOUT=${out} -P ${script}
        DEPENDS ${source} ${script}
        COMMENT "Making the delay-load import library for ${name}.dll" VERBATIM)
    add_custom_target(tirzel_delay_${name}_lib DEPENDS ${out})
    add_library(tirzel_delay_${name} INTERFACE)
    # The symbol is asked for from the start, so that the linker takes our helper wherever its
    # library falls on the link line, and never MinGW's from libmingwex.
    target_link_libraries(tirzel_delay_${name} INTERFACE ${out} tirzel_delay_load_helper)
    target_link_options(tirzel_delay_${name} INTERFACE -Wl,--undefined=__delayLoadHelper2)
    add_dependencies(tirzel_delay_${name} tirzel_delay_${name}_lib)
endfunction()
