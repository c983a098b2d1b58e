# Writes a C++ file holding the bytes of one file: cmake -DINPUT=... -DOUTPUT=... -P embed_font.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
    message(FATAL_ERROR "embed_font: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Line breaks keep the generated file friendly to editors and compilers.
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name} by embed_font.cmake; do not edit.
#include \"ui/font_data.h\"

namespace {
const unsigned char font_bytes[] = {
${bytes}
};
}  // namespace

namespace tirzel::ui {

std::span<const unsigned char> embedded_font() { return font_bytes; }

}  // namespace tirzel::ui
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
