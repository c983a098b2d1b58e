// A strict RFC 8259 pull reader over UTF-8 text. Callers walk the document value by value and
// apply their own rules, so every reader of ours can give exact messages and positions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tirzel::json {

// Where and why reading stopped. `line` is 1-based. `column` counts the bytes of that line up
// to and including the byte at which the error was found, so it is the 1-based byte column of
// the offending byte; an error at the very start of a line (such as the end of an empty text)
// has column 0. Errors found after consuming a token (a bad escape, a wrong literal letter, an
// unexpected value type) point at the token's last byte, like the reader saw them.
struct Error {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;

    // "{message} at line {line} column {column}"
    std::string text() const;
};

enum class Kind { null, boolean, number, string, array, object, invalid };

struct Number {
    std::string_view text;    // the literal exactly as written, e.g. "-12", "1.5e3"
    bool is_integer = false;  // no fraction and no exponent
};

// Calls return false once anything fails; the first error is kept (`error()`) and every
// later call fails at once, so callers may check only where they branch.
//
// Protocol: a value is read with one of the read_* calls, `skip`, or `begin_object` /
// `begin_array` followed by `next_member` / `next_element` until they return false (which
// consumes the closing bracket). `next_member` reads only the name: the colon is consumed
// by whatever reads the value, so a caller can reject a name before its value is looked at.
class Reader {
public:
    // At most this many arrays and objects may be open at once.
    static constexpr std::size_t max_depth = 127;

    explicit Reader(std::string_view text) : text_(text) {}

    bool ok() const { return error_.message.empty(); }
    const Error& error() const { return error_; }

    // Kind of the next value from its first byte, after any whitespace; Kind::invalid at the
    // end of the text or on a byte that starts no value (reading it then gives the error).
    Kind peek();

    bool read_null();
    bool read_bool(bool& value);
    bool read_string(std::string& value);
    // Checks the number's grammar; a fraction or exponent whose value does not fit a double
    // fails with "number out of range".
    bool read_number(Number& value);
    // Any well-formed value.
    bool skip();

    bool begin_object();
    bool next_member(std::string& name);  // false: the object ended, or an error
    bool begin_array();
    bool next_element();  // false: the array ended, or an error

    // Only whitespace may follow the top-level value.
    bool finish();

    // Stops reading with a caller's own message, at the current position (after the last
    // byte consumed) or at the next byte that is not whitespace.
    bool fail(std::string message);
    bool fail_at_next(std::string message);

private:
    enum class Frame : std::uint8_t { object_first, object, array_first, array };

    bool at_end() const { return pos_ >= text_.size(); }
    unsigned char byte() const { return static_cast<unsigned char>(text_[pos_]); }
    void skip_whitespace();
    bool take_colon();
    // Fails unless the next value is of kind `wanted` ("invalid type: ..., expected {expected}").
    bool expect(Kind wanted, const char* expected);
    bool fail_no_value();
    bool fail_at(std::size_t consumed, std::string message);
    bool fail_here(std::string message) { return fail_at(pos_, std::move(message)); }
    bool fail_peek(std::string message) { return fail_at(pos_ + 1, std::move(message)); }

    bool read_literal(std::string_view rest);
    bool scan_string(std::string* out);
    bool scan_escape(std::string* out);
    bool scan_hex4(std::uint16_t& unit);
    bool scan_utf8();
    bool scan_number(Number& value);
    bool check_range(const Number& value);
    bool push(Frame frame);
    bool next_member_name(std::string* name);

    std::string_view text_;
    std::size_t pos_ = 0;
    bool colon_pending_ = false;
    std::size_t depth_ = 0;
    std::array<Frame, max_depth> frames_{};
    Error error_;
};

}  // namespace tirzel::json
