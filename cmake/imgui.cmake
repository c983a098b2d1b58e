# Dear ImGui 1.86, compiled by us from Debian's source package so that both builds run the same
# toolkit code. scripts/fetch-debian-source.sh imgui unpacks it into the dependency cache.

if(DEFINED ENV{TIRZEL_DEPS_CACHE} AND NOT "$ENV{TIRZEL_DEPS_CACHE}" STREQUAL "")
    set(_tirzel_deps_cache "$ENV{TIRZEL_DEPS_CACHE}")
else()
    set(_tirzel_deps_cache "$ENV{HOME}/.cache/tirzel-deps")
endif()
set(TIRZEL_IMGUI_DIR "${_tirzel_deps_cache}/src/imgui" CACHE PATH
    "Unpacked Debian source of Dear ImGui 1.86 (core files and backends/)")
if(NOT EXISTS "${TIRZEL_IMGUI_DIR}/imgui.h")
    message(FATAL_ERROR "Dear ImGui sources not found in ${TIRZEL_IMGUI_DIR}; "
                        "run scripts/fetch-debian-source.sh imgui (setup.sh does).")
endif()

# One core library per configuration. IMGUI_ENABLE_TEST_ENGINE changes ImGui's internal
# structures, so everything linked with the test variant must be compiled with it too: the
# define is PUBLIC. The test variant leaves the item hooks to the test harness.
function(tirzel_add_imgui_core name)
    cmake_parse_arguments(ARG "TEST_ENGINE" "" "" ${ARGN})
    add_library(${name} STATIC
        ${TIRZEL_IMGUI_DIR}/imgui.cpp
        ${TIRZEL_IMGUI_DIR}/imgui_draw.cpp
        ${TIRZEL_IMGUI_DIR}/imgui_tables.cpp
        ${TIRZEL_IMGUI_DIR}/imgui_widgets.cpp)
    target_include_directories(${name} SYSTEM PUBLIC ${TIRZEL_IMGUI_DIR})
    # 32-bit characters, so that text beyond the Basic Multilingual Plane (rare CJK, symbols in
    # a user's path) reaches the font lookup instead of turning into U+FFFD on the way.
    target_compile_definitions(${name} PUBLIC IMGUI_DISABLE_OBSOLETE_FUNCTIONS IMGUI_USE_WCHAR32)
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_compile_options(${name} PRIVATE -w)  # third-party code, built as released
    if(ARG_TEST_ENGINE)
        target_compile_definitions(${name} PUBLIC IMGUI_ENABLE_TEST_ENGINE)
    endif()
    if(WIN32)
        target_link_libraries(${name} PUBLIC imm32)
    endif()
endfunction()

tirzel_add_imgui_core(tirzel_imgui)
if(TIRZEL_BUILD_TESTS)
    tirzel_add_imgui_core(tirzel_imgui_test TEST_ENGINE)
endif()
