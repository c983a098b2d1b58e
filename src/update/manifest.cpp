// Reads the manifest with the strict JSON reader, naming wrong values the way the reader's
// messages do: "invalid type: integer `5`, expected a string".
#include "update/manifest.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "json/json_reader.h"

namespace tirzel {
namespace {

using json::Kind;
using json::Reader;

// Turns the manifest text into an Info, or into one message saying what was wrong and where.
// parse_info looks at the kind of the top-level value and hands its Reader to read_object or
// read_array, which write each string straight into the Info through the pointers of fields_of.
// The Reader is the shared state: it keeps the position and the error, so the functions here just
// return false and parse_info fetches the text at the end. A value of the wrong kind goes to
// fail_invalid_type, which has it named by the describing functions.
constexpr std::array<std::string_view, 4> field_names = {"version", "sha256", "file", "notes"};
// Counts from the front of field_names, so the optional name has to stay last.
constexpr std::size_t required_fields = 3;

// Entry i must belong to field_names[i], and the array form takes its elements in this order too.
// The pointers refer into `info`, which has to outlive them.
std::array<std::string*, 4> fields_of(Info& info) { return {&info.version, &info.sha256, &info.file, &info.notes}; }

// Shortest digits that read back as the same double, laid out as "1.5", "100.0", "0.001",
// "1e-7" or "1.8446744073709552e19": plain notation while the point falls within 16 digits.
std::string format_double(double value) {
    // signbit picks the sign because -0.0 compares equal to 0.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    std::array<char, 64> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    const std::string scientific(buffer.data(), ec == std::errc{} ? end : buffer.data());  // "-d.ddde+xx"
    const std::size_t e = scientific.find('e');
    if (e == std::string::npos) return scientific;  // infinity or NaN: never from the reader
    const bool negative = scientific[0] == '-';
    std::string digits = scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    if (digits.size() > 1) digits.erase(1, 1);  // the point
    // stoi accepts the sign and the leading zero of the exponent. 1.5 arrives as "1.5e+00" and
    // gives digits "15" and point 1; 0.001 arrives as "1e-03" and gives digits "1" and point -2.
    const int point = std::stoi(scientific.substr(e + 1)) + 1;  // digits before the point
    const int length = static_cast<int>(digits.size());
    std::string text = negative ? "-" : "";
    // No digit is left for after the point, so zeros fill the gap: 100 has digits "1" and point 3,
    // giving "1" + "00" + ".0". 1e15 has point 16 and is still written out; 1e16 has point 17 and
    // stays "1e16".
    if (point >= length && point <= 16) {
        text += digits + std::string(point - length, '0') + ".0";
    } else if (point > 0 && point <= 16) {
        // The point falls inside the digits: "15" with point 1 becomes "1.5".
        text += digits.substr(0, point) + "." + digits.substr(point);
    } else if (point > -5 && point <= 0) {
        // 0.00001 has point -4 and gets four zeros after the point, while 1e-6 has point -5 and
        // takes the exponent form below.
        text += "0." + std::string(-point, '0') + digits;
    } else {
        text += digits.substr(0, 1) + (length > 1 ? "." + digits.substr(1) : "") + "e" + std::to_string(point - 1);
    }
    return text;
}

// Integers that fit 64 bits are integers; every other number (and -0) is a floating point.
std::string describe_number(const json::Number& number) {
    const char* first = number.text.data();
    const char* last = first + number.text.size();
    // An integer outside 64 bits makes from_chars report an error and drops to the floating point
    // below: 18446744073709551616 is named as `1.8446744073709552e19`.
    if (number.is_integer && number.text != "-0") {
        if (number.text[0] == '-') {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc{}) return "integer `" + std::to_string(value) + "`";
        } else {
            std::uint64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc{}) return "integer `" + std::to_string(value) + "`";
        }
    }
    double value = number.text[0] == '-' ? -0.0 : 0.0;  // kept when the value underflows
    std::from_chars(first, last, value);
    return "floating point `" + format_double(value) + "`";
}

// The string quoted, with quotes, backslashes and control characters escaped.
std::string quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    std::array<char, 12> escaped{};
                    std::snprintf(escaped.data(), escaped.size(), "\\u{%x}", static_cast<unsigned>(c));
                    out += escaped.data();
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Names the next value for a type message. Scalars are read first, so a malformed one gives
// its syntax error instead; arrays and objects are named unread.
std::optional<std::string> describe_unexpected(Reader& reader) {
    switch (reader.peek()) {
        case Kind::null:
            if (reader.read_null()) return "null";
            break;
        case Kind::boolean: {
            bool value = false;
            if (reader.read_bool(value)) return value ? "boolean `true`" : "boolean `false`";
            break;
        }
        case Kind::number: {
            json::Number number;
            if (reader.read_number(number)) return describe_number(number);
            break;
        }
        case Kind::string: {
            std::string value;
            if (reader.read_string(value)) return "string " + quote(value);
            break;
        }
        case Kind::array: return "sequence";
        case Kind::object: return "map";
        case Kind::invalid: reader.skip(); break;  // gives the syntax error
    }
    return std::nullopt;
}

bool fail_invalid_type(Reader& reader, std::string_view expected) {
    const std::optional<std::string> found = describe_unexpected(reader);
    // Without a description the reader already holds a syntax error, and that one is kept as the
    // message.
    if (found) reader.fail("invalid type: " + *found + ", expected " + std::string(expected));
    return false;
}

bool read_field(Reader& reader, std::string& value) {
    if (reader.peek() == Kind::string) return reader.read_string(value);
    return fail_invalid_type(reader, "a string");
}

bool read_object(Reader& reader, Info& info) {
    const std::array<std::string*, 4> fields = fields_of(info);
    std::array<bool, 4> seen{};
    std::string name;
    if (!reader.begin_object()) return false;
    while (reader.next_member(name)) {
        std::size_t index = 0;
        while (index < field_names.size() && field_names[index] != name) ++index;
        // The value of an unknown member is skipped but still has to be well formed. Repeats of an
        // unknown name are not noticed, since `seen` covers the four known ones.
        if (index == field_names.size()) {
            if (!reader.skip()) return false;
            continue;
        }
        // Refused on the name, before its value is looked at.
        if (seen[index]) return reader.fail("duplicate field `" + name + "`");
        seen[index] = true;
        if (!read_field(reader, *fields[index])) return false;
    }
    // next_member also returns false on a syntax error; without this test a broken object would be
    // reported as a missing field.
    if (!reader.ok()) return false;
    // Absent names are reported in list order, so an empty object complains about `version`.
    for (std::size_t i = 0; i < required_fields; ++i) {
        if (!seen[i]) return reader.fail("missing field `" + std::string(field_names[i]) + "`");
    }
    return true;
}

bool read_array(Reader& reader, Info& info) {
    const std::array<std::string*, 4> fields = fields_of(info);
    if (!reader.begin_array()) return false;
    std::size_t count = 0;
    // The count is tested first, so the loop never writes past the four fields.
    while (count < fields.size() && reader.next_element()) {
        if (!read_field(reader, *fields[count])) return false;
        ++count;
    }
    if (!reader.ok()) return false;
    if (count == fields.size()) {
        // After four strings the array must end here; a fifth element is refused whatever its
        // kind.
        if (reader.next_element()) return reader.fail_at_next("trailing characters");
        return reader.ok();
    }
    // Three elements pass and leave notes empty; two give "invalid length 2, expected struct Info
    // with 4 elements".
    if (count < required_fields) {
        return reader.fail("invalid length " + std::to_string(count) + ", expected " + std::string(describe_info()) +
                           " with 4 elements");
    }
    return true;
}

}  // namespace

std::string_view describe_info() { return "struct Info"; }

Result<Info> parse_info(std::string_view text) {
    Reader reader(text);
    Info info;
    bool read = false;
    switch (reader.peek()) {
        case Kind::object: read = read_object(reader, info); break;
        case Kind::array: read = read_array(reader, info); break;
        default: read = fail_invalid_type(reader, describe_info()); break;
    }
    // finish() runs only after a successful read, so an earlier error is the one returned. An Info
    // filled in part is dropped.
    if (!read || !reader.finish()) return Failure{reader.error().text()};
    return info;
}

}  // namespace tirzel
