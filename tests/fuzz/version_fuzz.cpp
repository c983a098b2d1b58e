// Version texts: the list is never empty, reads back from its own dotted form, and orders like a
// comparison should (reflexive, antisymmetric); a piece has the standard parser's value;
// trimming is idempotent and keeps valid UTF-8 valid.
#include <charconv>
#include <string>

#include "fuzz_check.h"
#include "platform/utf16.h"
#include "update/version.h"

namespace tirzel::fuzz {
namespace {

std::string dotted(const std::vector<std::uint32_t>& pieces) {
    std::string text;
    for (const std::uint32_t piece : pieces) text += (text.empty() ? "" : ".") + std::to_string(piece);
    return text;
}

// The value of one piece by the standard library's parser: an optional "+", then digits only.
std::uint32_t piece_value(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    const bool is_number = !piece.empty() && ec == std::errc{} && end == piece.data() + piece.size();
    return is_number ? value : 0;
}

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace
}  // namespace tirzel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tirzel;
    using namespace tirzel::fuzz;
    const std::string_view text = as_text(data, size);
    const std::vector<std::uint32_t> pieces = parse_version(text);
    FUZZ_CHECK(!pieces.empty(), text);
    FUZZ_CHECK(parse_version(dotted(pieces)) == pieces, dotted(pieces));
    FUZZ_CHECK(compare_versions(text, text) == 0, text);
    FUZZ_CHECK(parse_version_piece(text) == piece_value(text), text);

    const std::string_view a = text.substr(0, size / 2);
    const std::string_view b = text.substr(size / 2);
    FUZZ_CHECK(sign(compare_versions(a, b)) == -sign(compare_versions(b, a)), text);

    const std::string_view trimmed = trim_white_space(text);
    FUZZ_CHECK(trim_white_space(trimmed) == trimmed, text);
    if (is_valid_utf8(text)) FUZZ_CHECK(is_valid_utf8(trimmed), text);
    return 0;
}
