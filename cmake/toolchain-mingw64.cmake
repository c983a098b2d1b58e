# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model, so that std::thread
# and std::mutex work). Test executables run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIRZEL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TIRZEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIRZEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TIRZEL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${TIRZEL_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TIRZEL_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Libraries and headers come only from the MinGW sysroot (and from roots a caller appends),
# never from the host's /usr; programs are the host's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TIRZEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -static the executables need libstdc++-6.dll, libgcc_s_seh-1.dll and
# libwinpthread-1.dll beside them, and Wine exits silently with code 53 when they are missing.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ABSOLUTE)
