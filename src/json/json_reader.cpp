// The strict pull reader: grammar, string decoding with UTF-8 validation, positions.
#include "json/json_reader.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <system_error>

#include "platform/utf16.h"

namespace tirzel::json {

namespace {

bool is_whitespace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Marks a byte that is not a hex digit; scan_hex4 tests for it before using the value.
    return -1;
}

// These words end up in the "invalid type" messages from expect, where arrays and objects are
// called sequence and map, as in the texts passed by begin_array and begin_object.
const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::null: return "null";
        case Kind::boolean: return "boolean";
        case Kind::number: return "number";
        case Kind::string: return "string";
        case Kind::array: return "sequence";
        case Kind::object: return "map";
        case Kind::invalid: break;
    }
    return "value";
}

// Whether a number that did not fit a double was too large rather than too small (which reads
// as zero and is accepted): the sign of its decimal magnitude tells.
bool is_too_large(std::string_view text) {
    // Expects text that scan_number has accepted, so it is not empty and its parts come in a fixed
    // order.
    std::size_t i = text[0] == '-' ? 1 : 0;
    while (i < text.size() && text[i] == '0') ++i;
    const std::size_t int_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    // The number is treated as 0.d... times a power of ten, with d its first non-zero digit.
    // Digits before the point raise that power: 123 gives 3.
    long long magnitude = static_cast<long long>(i - int_start);
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Without integer digits, zeros right after the point lower the power: 0.00012 gives -3.
        if (magnitude == 0) {
            for (; i < text.size() && text[i] == '0'; ++i) --magnitude;
        }
        while (i < text.size() && is_digit(text[i])) ++i;
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        // Capped at each step, so an exponent with very many digits cannot overflow.
        for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    // 1e400 gives 1 + 400 = 401, too large; 1e-400 gives 1 - 400 = -399, too small.
    return magnitude + exponent > 0;
}

}  // namespace

std::string Error::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

bool Reader::fail_at(std::size_t consumed, std::string message) {
    // The first error is kept; later failures while unwinding leave its message and position
    // alone.
    if (!ok()) return false;
    // `consumed` may lie past the end, so it is clamped before the text is cut.
    const std::size_t end = std::min(consumed, text_.size());
    const std::string_view before = text_.substr(0, end);
    const std::size_t last_break = before.rfind('\n');
    const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
    error_.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
    error_.column = end - line_start;
    error_.message = std::move(message);
    return false;
}

bool Reader::fail(std::string message) { return fail_here(std::move(message)); }

bool Reader::fail_at_next(std::string message) {
    // Moves to the next token first, so the error points there and not at the white space before
    // it.
    skip_whitespace();
    return fail_peek(std::move(message));
}

void Reader::skip_whitespace() {
    while (!at_end() && is_whitespace(byte())) ++pos_;
}

// next_member_name leaves the colon unread and sets the flag; the next peek comes here to take it.
// The flag is cleared before the check, so the colon is not asked for twice.
bool Reader::take_colon() {
    colon_pending_ = false;
    skip_whitespace();
    if (at_end()) return fail_peek("EOF while parsing an object");
    if (byte() != ':') return fail_peek("expected `:`");
    ++pos_;
    return true;
}

// Judges by the first byte alone and leaves it unread, though white space and a pending colon are
// consumed. Kind::null therefore means only that an 'n' is next; the read methods check the rest.
// Kind::invalid covers an earlier error, the end of the text and a byte that starts no value,
// which fail_no_value then tells apart.
Kind Reader::peek() {
    if (!ok()) return Kind::invalid;
    if (colon_pending_ && !take_colon()) return Kind::invalid;
    skip_whitespace();
    if (at_end()) return Kind::invalid;
    switch (byte()) {
        case 'n': return Kind::null;
        case 't':
        case 'f': return Kind::boolean;
        case '"': return Kind::string;
        case '[': return Kind::array;
        case '{': return Kind::object;
        case '-': return Kind::number;
        default: return is_digit(byte()) ? Kind::number : Kind::invalid;
    }
}

bool Reader::fail_no_value() {
    // peek may already have failed on a missing colon, and that error must stand.
    if (!ok()) return false;
    return fail_peek(at_end() ? "EOF while parsing a value" : "expected value");
}

// The read methods for single values and the begin methods start here, so a pending colon is taken
// and a reader that has failed reads nothing more. On success the value's first byte is still
// unread.
bool Reader::expect(Kind wanted, const char* expected) {
    const Kind kind = peek();
    if (kind == wanted) return true;
    if (kind == Kind::invalid) return fail_no_value();
    return fail_peek(std::string("invalid type: ") + kind_name(kind) + ", expected " + expected);
}

// `rest` leaves out the first letter, which the caller has consumed. What follows the word is not
// checked here: in "nullx" the x is refused by whichever call reads next, such as finish.
bool Reader::read_literal(std::string_view rest) {
    for (const char c : rest) {
        if (at_end()) return fail_here("EOF while parsing a value");
        if (text_[pos_++] != c) return fail_here("expected ident");
    }
    return true;
}

bool Reader::read_null() {
    if (!expect(Kind::null, "null")) return false;
    ++pos_;
    return read_literal("ull");
}

bool Reader::read_bool(bool& value) {
    if (!expect(Kind::boolean, "a boolean")) return false;
    // peek reports a boolean for 't' or 'f' only, so anything but 't' means false. The value is
    // set before the rest of the word is checked, so use it only when the call returns true.
    value = text_[pos_++] == 't';
    return read_literal(value ? "rue" : "alse");
}

bool Reader::read_string(std::string& value) {
    if (!expect(Kind::string, "a string")) return false;
    // Replaces the old content. After a failure the string holds whatever was decoded up to the
    // error.
    value.clear();
    return scan_string(&value);
}

bool Reader::read_number(Number& value) {
    if (!expect(Kind::number, "a number")) return false;
    return scan_number(value) && check_range(value);
}

// At the opening quote. Decodes into `out` unless it is null (skipping still validates).
bool Reader::scan_string(std::string* out) {
    ++pos_;
    for (;;) {
        // Plain ASCII bytes are gathered into a run and appended in one go; the run stops at a
        // quote, a backslash, a control character or a non-ASCII byte, each handled below. An
        // empty run does no harm.
        const std::size_t run = pos_;
        while (!at_end()) {
            const unsigned char c = byte();
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++pos_;
        }
        if (out) out->append(text_.substr(run, pos_ - run));
        if (at_end()) return fail_here("EOF while parsing a string");
        const unsigned char c = byte();
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c == '\\') {
            ++pos_;
            if (!scan_escape(out)) return false;
        } else if (c < 0x20) {
            ++pos_;
            return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        } else {
            // The sequence is validated before it is copied, so malformed bytes do not reach
            // `out`.
            const std::size_t start = pos_;
            if (!scan_utf8()) return false;
            if (out) out->append(text_.substr(start, pos_ - start));
        }
    }
}

// One multi-byte UTF-8 sequence: no overlong forms, no surrogates, nothing above U+10FFFF.
bool Reader::scan_utf8() {
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall through to the error: they are continuation
    // bytes, could start only overlong forms, or lie beyond the Unicode range.
    const unsigned char lead = byte();
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would encode something that fits in two bytes. After
        // ED, one above 9F would give a surrogate: ED A0 80 stands for U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0, a second byte below 90 would encode something that fits in three bytes. F4 90
        // 80 80 would be 0x110000, one past the last code point.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return fail_peek("invalid unicode code point");
    }
    ++pos_;
    for (std::size_t i = 1; i < length; ++i) {
        if (at_end()) return fail_here("EOF while parsing a string");
        const unsigned char c = byte();
        // Only the second byte has the narrowed range; later ones take any continuation byte.
        const bool fits = i == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!fits) return fail_peek("invalid unicode code point");
        ++pos_;
    }
    return true;
}

// After the backslash.
bool Reader::scan_escape(std::string* out) {
    if (at_end()) return fail_here("EOF while parsing a string");
    const char c = text_[pos_++];
    char plain = 0;
    switch (c) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: return fail_here("invalid escape");
    }
    if (c != 'u') {
        if (out) *out += plain;
        return true;
    }
    std::uint16_t unit = 0;
    if (!scan_hex4(unit)) return false;
    // A trailing surrogate cannot come first, so it is refused before a pair is looked for.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    std::uint32_t code_point = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // A leading surrogate must be followed at once by an escaped trailing one.
        for (const char wanted : {'\\', 'u'}) {
            if (at_end()) return fail_here("EOF while parsing a string");
            if (text_[pos_++] != wanted) return fail_here("unexpected end of hex escape");
        }
        std::uint16_t trail = 0;
        if (!scan_hex4(trail)) return false;
        if (trail < 0xDC00 || trail > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
        // Each half carries ten bits. For D83D DE00: 0x3D shifted by ten is 0xF400, plus 0x10000
        // is 0x1F400, plus 0x200 gives U+1F600.
        code_point = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (trail - 0xDC00);
    }
    if (out) append_utf8(*out, static_cast<char32_t>(code_point));
    return true;
}

bool Reader::scan_hex4(std::uint16_t& unit) {
    // Tested up front so that the loop can read four bytes without asking for the end each time.
    // With fewer left, the rest counts as consumed, even if it holds a closing quote.
    if (text_.size() - pos_ < 4) {
        pos_ = text_.size();
        return fail_here("EOF while parsing a string");
    }
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(byte());
        ++pos_;
        if (digit < 0) return fail_here("invalid escape");
        // Each digit moves the earlier ones up four bits: "00e9" goes 0, 0, 0xE, 0xE9.
        unit = static_cast<std::uint16_t>(unit << 4 | digit);
    }
    return true;
}

// At the first byte ('-' or a digit).
bool Reader::scan_number(Number& value) {
    const std::size_t start = pos_;
    if (byte() == '-') ++pos_;
    if (at_end()) return fail_here("EOF while parsing a value");
    const unsigned char first = text_[pos_++];
    if (first == '0') {
        if (!at_end() && is_digit(byte())) return fail_peek("invalid number");
    } else if (is_digit(first)) {
        while (!at_end() && is_digit(byte())) ++pos_;
    } else {
        return fail_here("invalid number");
    }
    // Tells how the number is written, not its value: 1.0 and 1e2 both count as non-integers.
    value.is_integer = true;
    if (!at_end() && byte() == '.') {
        ++pos_;
        value.is_integer = false;
        if (at_end()) return fail_peek("EOF while parsing a value");
        if (!is_digit(byte())) return fail_peek("invalid number");
        while (!at_end() && is_digit(byte())) ++pos_;
    }
    if (!at_end() && (byte() == 'e' || byte() == 'E')) {
        ++pos_;
        value.is_integer = false;
        if (!at_end() && (byte() == '+' || byte() == '-')) ++pos_;
        if (at_end()) return fail_here("EOF while parsing a value");
        if (!is_digit(text_[pos_++])) return fail_here("invalid number");
        while (!at_end() && is_digit(byte())) ++pos_;
    }
    // The slice includes the sign, fraction and exponent, which is_too_large relies on.
    value.text = text_.substr(start, pos_ - start);
    return true;
}

bool Reader::check_range(const Number& value) {
    // Short integers always fit; everything else is checked as a double.
    if (value.is_integer && value.text.size() <= 20) return true;
    double parsed = 0;
    const auto [end, ec] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), parsed);
    // from_chars reports the same error for too large and too small, so the text has to decide. A
    // number too close to zero is accepted.
    if (ec == std::errc::result_out_of_range && is_too_large(value.text)) return fail_here("number out of range");
    return true;
}

bool Reader::push(Frame frame) {
    // Tested before the frame is stored, so the index stays below max_depth. The opening bracket
    // is consumed only after the test has passed.
    if (depth_ >= max_depth) return fail_peek("recursion limit exceeded");
    frames_[depth_++] = frame;
    ++pos_;
    return true;
}

// On a type mismatch push is not reached, so no frame is left behind.
bool Reader::begin_object() { return expect(Kind::object, "a map") && push(Frame::object_first); }

bool Reader::begin_array() { return expect(Kind::array, "a sequence") && push(Frame::array_first); }

// False means either the end of the object or an error, so callers must look at ok() once their
// loop ends.
bool Reader::next_member(std::string& name) { return next_member_name(&name); }

// With a null `name` the key is still validated but not stored, which is how skip uses it. The
// closing brace is tested before the comma, so "{}" and the end of a filled object both leave here
// with the frame popped.
bool Reader::next_member_name(std::string* name) {
    if (!ok()) return false;
    assert(depth_ > 0 && !colon_pending_);
    Frame& frame = frames_[depth_ - 1];
    assert(frame == Frame::object_first || frame == Frame::object);
    skip_whitespace();
    if (at_end()) return fail_peek("EOF while parsing an object");
    if (byte() == '}') {
        ++pos_;
        --depth_;
        return false;
    }
    // The frame stays object_first until a key has been seen, so the first member needs no comma
    // and later ones do.
    if (frame == Frame::object) {
        if (byte() != ',') return fail_peek("expected `,` or `}`");
        ++pos_;
        skip_whitespace();
        if (at_end()) return fail_peek("EOF while parsing a value");
        // A brace straight after the comma is caught here, since the test above accepts one only
        // in place of a comma.
        if (byte() == '}') return fail_peek("trailing comma");
    }
    if (byte() != '"') return fail_peek("key must be a string");
    frame = Frame::object;
    if (name) name->clear();
    if (!scan_string(name)) return false;
    // The colon is left to the next peek. The member's value must be read or skipped before the
    // next member is asked for, which the assert above checks.
    colon_pending_ = true;
    return true;
}

// True means an element should follow and is still unread; whether a value really starts there is
// found out by the call that reads it. False means the end of the array or an error, told apart by
// ok().
bool Reader::next_element() {
    if (!ok()) return false;
    assert(depth_ > 0 && !colon_pending_);
    Frame& frame = frames_[depth_ - 1];
    assert(frame == Frame::array_first || frame == Frame::array);
    skip_whitespace();
    if (at_end()) return fail_peek("EOF while parsing a list");
    if (byte() == ']') {
        ++pos_;
        --depth_;
        return false;
    }
    if (frame == Frame::array) {
        if (byte() != ',') return fail_peek("expected `,` or `]`");
        ++pos_;
        skip_whitespace();
        if (at_end()) return fail_peek("EOF while parsing a value");
        if (byte() == ']') return fail_peek("trailing comma");
    }
    frame = Frame::array;
    return true;
}

// Iterative, so a deeply nested value costs no stack; the depth limit still applies.
bool Reader::skip() {
    // Containers already open at the call stay open; the skip is done when the depth is back at
    // this value.
    const std::size_t base = depth_;
    for (;;) {
        Number number;
        bool flag = false;
        switch (peek()) {
            case Kind::null: if (!read_null()) return false; break;
            case Kind::boolean: if (!read_bool(flag)) return false; break;
            // Only the grammar is checked, without check_range, so a skipped 1e999 passes where
            // read_number would refuse it. peek has already taken any pending colon.
            case Kind::number: if (!scan_number(number)) return false; break;
            case Kind::string: if (!scan_string(nullptr)) return false; break;
            case Kind::array: if (!begin_array()) return false; break;
            case Kind::object: if (!begin_object()) return false; break;
            case Kind::invalid: return fail_no_value();
        }
        // Close every container that has ended, up to the next value still to read.
        for (;;) {
            // For [[1],2] from depth 0: after the 1 the inner array closes and the depth falls to
            // 1, the outer one then takes its comma and breaks out to read the 2, and its end
            // brings the depth back to 0.
            if (depth_ == base) return true;
            const Frame frame = frames_[depth_ - 1];
            const bool more = frame == Frame::object_first || frame == Frame::object ? next_member_name(nullptr)
                                                                                      : next_element();
            // `more` is false at the end of a container and also on an error, so the error has to
            // be ruled out before going on.
            if (!ok()) return false;
            if (more) break;
        }
    }
}

// Call it after the top-level value, with all containers closed. Only white space may follow, so
// "1 2" fails at the 2.
bool Reader::finish() {
    if (!ok()) return false;
    assert(depth_ == 0 && !colon_pending_);
    skip_whitespace();
    if (!at_end()) return fail_peek("trailing characters");
    return true;
}

}  // namespace tirzel::json
