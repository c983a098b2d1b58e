# Fails when a Windows executable is not fit to ship: it imports a DLL that is not part of
# Windows itself, such as MinGW's runtime (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll), which a user's machine lacks and without which Wine exits silently with
# code 53; or it carries debug sections (.debug_*), which belong in its .debug file; or PROGRAM,
# when given, is larger than PROGRAM_MAX_BYTES or imports a DLL that is not a KnownDLL.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump [-DPROGRAM=Tirzel.exe -DPROGRAM_MAX_BYTES=N]
#         -P check_imports.cmake -- a.exe b.exe

cmake_minimum_required(VERSION 3.25)

# Windows system DLLs, lower case without ".dll". A new system library joins this list.
set(system_dlls
    advapi32 bcrypt comctl32 comdlg32 crypt32 d3d11 d3d9 dbghelp dwmapi dwrite dxgi gdi32 gdiplus imm32
    iphlpapi kernel32 msvcrt ncrypt normaliz ntdll ole32 oleaut32 opengl32 psapi rpcrt4 secur32
    setupapi shcore shell32 shlwapi ucrtbase user32 userenv uxtheme version winhttp wininet winmm
    wldap32 ws2_32)

# The program runs as administrator from folders that others can write to. Windows looks for an
# imported DLL in the program's folder first unless it is a KnownDLL (the values of
# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs, which Windows maps from
# System32 only; ntdll is always mapped first). So the program imports only these; any other DLL
# is delay-loaded or loaded from System32 at run time. Not on it although the program uses
# them: dwmapi, opengl32, bcrypt, crypt32 (delay-loaded) and dwrite (LoadLibraryExW).
set(known_dlls
    advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf
    msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi
    user32 wldap32 ws2_32)

# The files follow "--" on the command line.
set(files "")
set(in_files FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(in_files)
        list(APPEND files "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(in_files TRUE)
    endif()
endforeach()
if(NOT OBJDUMP OR NOT files)
    message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -P check_imports.cmake -- a.exe b.exe")
endif()

set(offences "")
foreach(file IN LISTS files)
    # -h: the section headers, -p: the import tables.
    execute_process(COMMAND ${OBJDUMP} -h -p ${file} OUTPUT_VARIABLE dump ERROR_VARIABLE err
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -h -p ${file} failed: ${err}")
    endif()
    # A section header line: index, name, size, addresses, file offset, alignment.
    string(REGEX MATCHALL "\n *[0-9]+ \\.debug_[^ \t\r\n]+" debug_lines "${dump}")
    if(debug_lines)
        string(REGEX REPLACE "\n *[0-9]+ " "" debug_sections "${debug_lines}")
        list(JOIN debug_sections ", " debug_sections)
        list(APPEND offences "${file} carries debug sections ${debug_sections}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
    # Every Windows executable imports at least kernel32; finding nothing means the listing was
    # not understood, which must not pass as "clean".
    if(lines STREQUAL "")
        message(FATAL_ERROR "${file}: no imported DLLs found in the output of ${OBJDUMP} -h -p")
    endif()
    set(names "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
        string(STRIP "${dll}" dll)
        list(APPEND names "${dll}")
        string(TOLOWER "${dll}" key)
        string(REGEX REPLACE "\\.dll$" "" key "${key}")
        # API set names are resolved by the loader's schema, never looked for on disk.
        if(key MATCHES "^api-ms-win-")
            continue()
        endif()
        if(NOT key IN_LIST system_dlls AND NOT key IN_LIST known_dlls)
            list(APPEND offences "${file} imports non-system DLL ${dll}")
        elseif(PROGRAM AND file STREQUAL PROGRAM AND NOT key IN_LIST known_dlls)
            list(APPEND offences "${file} imports ${dll}, which is not a KnownDLL")
        endif()
    endforeach()
    get_filename_component(shown ${file} NAME)
    list(JOIN names ", " names)
    message(STATUS "${shown}: ${names}")
endforeach()

if(PROGRAM)
    if(NOT PROGRAM_MAX_BYTES MATCHES "^[0-9]+$")
        message(FATAL_ERROR "PROGRAM_MAX_BYTES must be a number of bytes, not \"${PROGRAM_MAX_BYTES}\"")
    endif()
    file(SIZE ${PROGRAM} size)
    get_filename_component(shown ${PROGRAM} NAME)
    if(size GREATER PROGRAM_MAX_BYTES)
        list(APPEND offences "${shown} is ${size} bytes, over the limit of ${PROGRAM_MAX_BYTES} bytes")
    else()
        message(STATUS "${shown}: ${size} bytes, within ${PROGRAM_MAX_BYTES}")
    endif()
endif()

if(offences)
    foreach(offence IN LISTS offences)
        message(NOTICE "${offence}")
    endforeach()
    message(FATAL_ERROR "executables not fit to ship: foreign DLLs, DLLs that are not KnownDLLs, debug sections or size")
endif()
