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
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    else()
        find_package(GTest REQUIRED)
    endif()
    include(GoogleTest)
endif()

# HTTPS and SHA-256: libcurl over OpenSSL.
add_library(tirzel_curl INTERFACE)
if(NOT CMAKE_CROSSCOMPILING)
    find_package(CURL REQUIRED)
    find_package(OpenSSL REQUIRED)
    target_link_libraries(tirzel_curl INTERFACE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
endif()
