// Unicode default lower-casing from a table generated at build time (the same on every build,
// unlike the C library's towlower), and ASCII-only comparison.
#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/utf16.h"

namespace tirzel {

namespace {

// Code points first..last, every `stride`-th one, map to themselves plus `delta`.
struct LowerRun {
    char32_t first;
    char32_t last;
    // Used as a divisor in simple_lower, so it must not be zero. With first 0x100, stride 2 and
    // delta 1, the codes 0x100 and 0x102 are mapped while 0x101 stays as it is.
    std::uint8_t stride;
    std::int32_t delta;
};
// A mapping to more than one code point (SpecialCasing.txt).
struct LowerSpecial {
    char32_t code;
    // How many entries of `lower` are in use; append_lower ignores the rest.
    std::uint8_t count;
    char32_t lower[3];
};
struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "lower_table.inc"

// Capital sigma is kept out of the table lookups because its lower-case form depends on the
// letters around it.
constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;

// One decoded code point, or the bytes of an invalid sequence (copied as they are).
struct Unit {
    char32_t code = 0;
    std::size_t begin = 0;
    std::size_t size = 1;
    bool valid = false;
};

// The units cover the text end to end, invalid bytes included, so unicode_lower can rebuild
// everything from them. The loop moves on by the decoded length, which therefore must be at least
// 1 for invalid input too.
std::vector<Unit> decode(std::string_view text) {
    std::vector<Unit> units;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_at(text, at);
        units.push_back(Unit{c.code_point, at, c.length, c.is_valid});
        at += c.length;
    }
    return units;
}

bool in_ranges(std::span<const CodeRange> ranges, char32_t code) {
    // upper_bound finds the first range that starts after the code, so only the range before it
    // can hold the code. This needs ranges sorted by `first` and not overlapping.
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), code,
                                        [](char32_t c, const CodeRange& r) { return c < r.first; });
    return after != ranges.begin() && code <= std::prev(after)->last;
}

bool is_cased(const Unit& unit) { return unit.valid && in_ranges(cased_ranges, unit.code); }
bool is_case_ignorable(const Unit& unit) {
    return unit.valid && in_ranges(case_ignorable_ranges, unit.code);
}

char32_t simple_lower(char32_t code) {
    const std::span<const LowerRun> runs = lower_runs;
    const auto after = std::upper_bound(runs.begin(), runs.end(), code,
                                        [](char32_t c, const LowerRun& r) { return c < r.first; });
    if (after == runs.begin()) return code;
    const LowerRun& run = *std::prev(after);
    if (code > run.last || (code - run.first) % run.stride != 0) return code;
    // Widened to a signed type first, since delta may be negative.
    return static_cast<char32_t>(static_cast<std::int64_t>(code) + run.delta);
}

// Final_Sigma: a cased letter before (case-ignorable ones skipped) and none after.
bool is_final_sigma(std::span<const Unit> units, std::size_t at) {
    // Takes either direction's iterators. An invalid unit is neither cased nor ignorable, so it
    // ends the search with false.
    const auto cased_through_ignorables = [](auto first, auto last) {
        for (auto it = first; it != last; ++it) {
            if (is_cased(*it)) return true;
            if (!is_case_ignorable(*it)) return false;
        }
        return false;
    };
    // The reverse iterator starts at the unit before `at`, so the sigma itself is not looked at on
    // either side. In "ΑΣ" the sigma becomes final; in "ΣΑ", or standing alone, it does not.
    const bool cased_before =
        cased_through_ignorables(std::make_reverse_iterator(units.begin() + at), units.rend());
    const bool cased_after = cased_through_ignorables(units.begin() + at + 1, units.end());
    return cased_before && !cased_after;
}

void append_lower(std::string& out, std::span<const Unit> units, std::size_t at) {
    const char32_t code = units[at].code;
    if (code == capital_sigma) {
        append_utf8(out, is_final_sigma(units, at) ? final_sigma : small_sigma);
        return;
    }
    for (const LowerSpecial& special : lower_specials) {
        if (special.code != code) continue;
        for (std::uint8_t i = 0; i < special.count; ++i) append_utf8(out, special.lower[i]);
        return;
    }
    append_utf8(out, simple_lower(code));
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string unicode_lower(std::string_view text) {
    // Decoded as a whole first, because the sigma rule looks both back and ahead.
    const std::vector<Unit> units = decode(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i].valid)
            append_lower(out, units, i);
        else
            out.append(text, units[i].begin, units[i].size);
    }
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many bytes from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

}  // namespace tirzel
