// UTF-8 <-> UTF-16 by hand: the decoder follows the WHATWG rule that each maximal subpart of
// a bad sequence becomes one U+FFFD, so every build replaces bad input the same way.
#include "platform/utf16.h"

#include <cstdint>

namespace tirzel {
namespace {

// Converts text between UTF-8 and UTF-16 and checks either encoding. UTF-8 input is read by one
// shared decoder, and the loops advance by the length it returns, which is at least one, so they
// end on broken input too. UTF-16 input is read unit by unit, with surrogates paired in place.
// Conversions turn bad input into U+FFFD, while the validity checks stop at it and return false.
constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the sequence that starts at `pos`. On an error it consumes the maximal subpart:
// the lead byte and the continuation bytes that were still acceptable.
Utf8Char decode_one(std::string_view bytes, std::size_t pos) {
    // Without the cast, a signed char such as 0xE2 would be negative and pass the next test as
    // ASCII.
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t needed = 0;
    char32_t code_point = 0;
    unsigned char lower = 0x80;  // range of the first continuation byte
    unsigned char upper = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall through to the error return, like
    // stray continuation bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        code_point = lead & 0x0F;
        // E0 9F BF would give U+07FF, which fits in two bytes, and ED A0 80 would give U+D800.
        if (lead == 0xE0) lower = 0xA0;  // overlong
        if (lead == 0xED) upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0) lower = 0x90;  // overlong
        if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
    } else {
        return {REPLACEMENT, 1, false};
    }

    std::size_t length = 1;
    for (std::size_t i = 0; i < needed; ++i) {
        // Input cut off mid-sequence: a final E2 82 comes back as one error of length 2.
        if (pos + length >= bytes.size()) return {REPLACEMENT, length, false};
        const auto byte = static_cast<unsigned char>(bytes[pos + length]);
        const bool in_range = i == 0 ? (byte >= lower && byte <= upper) : is_continuation(byte);
        // The offending byte is not counted, so the caller decodes it next: E2 41 gives U+FFFD,
        // then "A".
        if (!in_range) return {REPLACEMENT, length, false};
        // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
        code_point = (code_point << 6) | (byte & 0x3F);
        ++length;
    }
    return {code_point, length, true};
}

// Picks the shortest form by range and does not check cp: a surrogate would come out as three
// bytes that is_valid_utf8 rejects.
void encode_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_utf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
        return;
    }
    // U+1F600 leaves 0xF600, whose top ten bits (0x3D) give D83D and low ten bits (0x200) give
    // DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes: four bytes
    // become two units.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char d = decode_one(text, pos);
        append_utf16(out, d.code_point);
        pos += d.length;
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // The bounds test comes before the read of the next unit, so a high surrogate at the very
        // end counts as unpaired.
        if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            const char32_t cp = 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            encode_utf8(out, cp);
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            // Only this unit is replaced; whatever follows an unpaired high surrogate is read on
            // its own.
            encode_utf8(out, REPLACEMENT);
        } else {
            encode_utf8(out, unit);
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Char d = decode_one(bytes, pos);
        if (!d.is_valid) return false;
        pos += d.length;
    }
    return true;
}

bool is_valid_utf16(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        // A low surrogate met here has no partner, because the step below skips the second half of
        // each good pair.
        if (is_low_surrogate(units[i])) return false;
        if (!is_high_surrogate(units[i])) continue;
        if (i + 1 == units.size() || !is_low_surrogate(units[i + 1])) return false;
        ++i;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Char d = decode_one(bytes, pos);
        if (d.is_valid) {
            // Good sequences are copied byte for byte, so valid input comes back unchanged.
            out.append(bytes.substr(pos, d.length));
        } else {
            encode_utf8(out, REPLACEMENT);
        }
        pos += d.length;
    }
    return out;
}

Utf8Char decode_utf8_at(std::string_view bytes, std::size_t pos) { return decode_one(bytes, pos); }

void append_utf8(std::string& out, char32_t code_point) { encode_utf8(out, code_point); }

}  // namespace tirzel
