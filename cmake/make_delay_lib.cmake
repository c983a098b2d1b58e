# Makes a delay-load import library for NAME.dll from MinGW's import library IMPORT_LIB: a .def
# of every function that IMPORT_LIB imports, then dlltool --output-delaylib. Given DEF instead,
# dlltool takes that .def as it is.
#   cmake -DNM=... -DDLLTOOL=... -DNAME=dwmapi -DIMPORT_LIB=.../libdwmapi.a -DOUT=... -P make_delay_lib.cmake
#   cmake -DDLLTOOL=... -DNAME=probe -DDEF=.../probe.def -DOUT=... -P make_delay_lib.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})

function(make_delay_lib def)
    execute_process(COMMAND ${DLLTOOL} --input-def ${def} --dllname ${NAME}.dll --output-delaylib ${OUT}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${DLLTOOL} could not make ${OUT}")
    endif()
endfunction()

if(DEF)
    make_delay_lib(${DEF})
    return()
endif()

execute_process(COMMAND ${NM} ${IMPORT_LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${IMPORT_LIB} failed")
endif()
# Each function of the DLL has its import pointer "I __imp_<name>" and its thunk "T <name>";
# only names with both are taken, so that a data export could never be called as a function.
string(REGEX MATCHALL "[^\n]* I __imp_[^\n]+" pointers "${symbols}")
string(REGEX MATCHALL "[^\n]* T [^\n]+" thunks "${symbols}")
list(TRANSFORM thunks REPLACE "^.* T " "")
set(exports "")
foreach(line IN LISTS pointers)
    string(REGEX REPLACE "^.* I __imp_" "" function "${line}")
    if(function IN_LIST thunks)
        string(APPEND exports "    ${function}\n")
    endif()
endforeach()
if(exports STREQUAL "")
    message(FATAL_ERROR "no functions found in ${IMPORT_LIB}")
endif()

set(def ${dir}/${NAME}.def)
file(WRITE ${def} "LIBRARY ${NAME}.dll\nEXPORTS\n${exports}")
make_delay_lib(${def})
