# Third-party code comes from Debian: packages on the Linux build, and for the Windows build
# libraries that scripts/build-mingw-deps.sh built from Debian's source packages.

# nlohmann::json is header-only. Only its own folder is exposed (a copy in the build tree), so
# that the cross build never sees the host's /usr/include.
set(TIRZEL_NLOHMANN_SOURCE /usr/include/nlohmann CACHE PATH "nlohmann::json headers")
file(COPY ${TIRZEL_NLOHMANN_SOURCE} DESTINATION ${CMAKE_BINARY_DIR}/deps-include)
add_library(tirzel_nlohmann INTERFACE)
target_include_directories(tirzel_nlohmann SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/deps-include)

if(TIRZEL_BUILD_TESTS)
    if(CMAKE_CROSSCOMPILING)
        set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
        add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
        # Debian's googletest 1.12 defines the GTest:: names itself; older trees do not.
        if(NOT TARGET GTest::gtest)
            add_library(GTest::gtest ALIAS gtest)
            add_library(GTest::gtest_main ALIAS gtest_main)
        endif()
    else()
        find_package(GTest REQUIRED)
    endif()
    include(GoogleTest)
endif()

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/delay_load.cmake)
endif()

# The cache of dependencies built outside the clone (scripts/build-mingw-deps.sh).
if(DEFINED ENV{TIRZEL_DEPS_CACHE} AND NOT "$ENV{TIRZEL_DEPS_CACHE}" STREQUAL "")
    set(TIRZEL_DEPS_CACHE "$ENV{TIRZEL_DEPS_CACHE}" CACHE PATH "Dependency cache")
else()
    set(TIRZEL_DEPS_CACHE "$ENV{HOME}/.cache/tirzel-deps" CACHE PATH "Dependency cache")
endif()

# HTTPS and SHA-256: libcurl over OpenSSL.
add_library(tirzel_curl INTERFACE)
if(NOT CMAKE_CROSSCOMPILING)
    find_package(CURL REQUIRED)
    find_package(OpenSSL REQUIRED)
    target_link_libraries(tirzel_curl INTERFACE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
else()
    # Static libcurl, libssl and libcrypto for MinGW; then the Windows libraries they call.
    set(TIRZEL_MINGW_DEPS "${TIRZEL_DEPS_CACHE}/mingw64" CACHE PATH
        "Prefix of the static MinGW builds of OpenSSL and libcurl")
    set(_tirzel_mingw_libs curl ssl crypto)
    foreach(lib IN LISTS _tirzel_mingw_libs)
        if(NOT EXISTS "${TIRZEL_MINGW_DEPS}/lib/lib${lib}.a")
            message(FATAL_ERROR "${TIRZEL_MINGW_DEPS}/lib/lib${lib}.a not found; "
                                "run scripts/build-mingw-deps.sh (setup.sh does).")
        endif()
    endforeach()
    target_include_directories(tirzel_curl SYSTEM INTERFACE "${TIRZEL_MINGW_DEPS}/include")
    target_compile_definitions(tirzel_curl INTERFACE CURL_STATICLIB)
    # crypt32 and bcrypt are not KnownDLLs: delay-loaded (cmake/delay_load.cmake).
    tirzel_delay_load_library(crypt32)
    tirzel_delay_load_library(bcrypt)
    target_link_libraries(tirzel_curl INTERFACE
        "${TIRZEL_MINGW_DEPS}/lib/libcurl.a" "${TIRZEL_MINGW_DEPS}/lib/libssl.a"
        "${TIRZEL_MINGW_DEPS}/lib/libcrypto.a" ws2_32 tirzel_delay_crypt32 tirzel_delay_bcrypt)
endif()

# Dear ImGui core (tirzel_imgui, tirzel_imgui_test) and TIRZEL_IMGUI_DIR for the shell backends.
include(${CMAKE_CURRENT_LIST_DIR}/imgui.cmake)
