// Installed fonts for characters our own font lacks, on Linux: fontconfig sorts its fonts for a
// pattern of the wanted characters, and we take them greedily by how many they add.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/char_set.h"
#include "platform/system_fonts.h"

namespace tirzel::platform {
namespace {

template <auto destroy>
struct FcDeleter {
    template <class T>
    void operator()(T* object) const {
        destroy(object);
    }
};
using UniqueConfig = std::unique_ptr<FcConfig, FcDeleter<FcConfigDestroy>>;
using UniquePattern = std::unique_ptr<FcPattern, FcDeleter<FcPatternDestroy>>;
using UniqueCharSet = std::unique_ptr<FcCharSet, FcDeleter<FcCharSetDestroy>>;
using UniqueFontSet = std::unique_ptr<FcFontSet, FcDeleter<FcFontSetDestroy>>;

// A font fontconfig offered and the asked characters it has, ascending.
struct Candidate {
    FcPattern* font;  // owned by the sorted font set
    std::u32string has;
};

constexpr std::uint32_t tag(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

std::uint32_t read_be(const std::vector<unsigned char>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | bytes[at + i];
    return value;
}

// Whether the face's table directory lists outlines stb_truetype draws ('glyf' or 'CFF '); a
// file that is no sfnt, or a face index past the collection's end, has none. fontconfig names
// CFF2 variable fonts "CFF" too, and stb_truetype cannot read those.
bool has_outline_table(const std::vector<unsigned char>& bytes, int face) {
    if (bytes.size() < 12) return false;
    std::size_t offset = 0;
    if (read_be(bytes, 0, 4) == tag("ttcf")) {
        const std::size_t entry = 12 + 4 * std::size_t(face);
        if (face < 0 || std::uint32_t(face) >= read_be(bytes, 8, 4) || entry + 4 > bytes.size()) return false;
        offset = read_be(bytes, entry, 4);
    } else if (face != 0) {
        return false;
    }
    if (offset + 12 > bytes.size()) return false;
    const std::uint32_t version = read_be(bytes, offset, 4);
    if (version != 0x00010000 && version != tag("OTTO") && version != tag("true")) return false;
    const std::size_t tables = read_be(bytes, offset + 4, 2);
    if (offset + 12 + 16 * tables > bytes.size()) return false;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::uint32_t name = read_be(bytes, offset + 12 + 16 * i, 4);
        if (name == tag("glyf") || name == tag("CFF ")) return true;
    }
    return false;
}

bool is_usable(FcPattern* font) {
    FcBool scalable = FcFalse;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) return false;
    FcBool color = FcFalse;
    if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) return false;
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
    const std::string_view name(reinterpret_cast<const char*>(format));
    return name == "TrueType" || name == "CFF";
}

std::u32string chars_in(FcPattern* font, const std::u32string& wanted) {
    FcCharSet* charset = nullptr;  // owned by the pattern
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) return {};
    std::u32string out;
    for (const char32_t c : wanted) {
        if (FcCharSetHasChar(charset, c)) out += c;
    }
    return out;
}

// Every font, best first for a sans-serif face with these characters.
UniqueFontSet sort_fonts(FcConfig* config, const std::u32string& wanted) {
    const UniqueCharSet charset(FcCharSetCreate());
    const UniquePattern pattern(FcPatternCreate());
    if (!charset || !pattern) return nullptr;
    for (const char32_t c : wanted) FcCharSetAddChar(charset.get(), c);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset.get());  // the pattern takes its own reference
    if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return nullptr;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return UniqueFontSet(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
}

std::vector<Candidate> candidates_in(const FcFontSet& fonts, const std::u32string& wanted) {
    std::vector<Candidate> out;
    for (int i = 0; i < fonts.nfont; ++i) {
        if (!is_usable(fonts.fonts[i])) continue;
        std::u32string has = chars_in(fonts.fonts[i], wanted);
        if (!has.empty()) out.push_back({fonts.fonts[i], std::move(has)});
    }
    return out;
}

// In one read into a buffer of the file's size: CJK fonts run to many megabytes, and reading
// in chunks into a growing string, then copying, took about twice as long.
std::optional<std::vector<unsigned char>> read_whole_file(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size <= 0) return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

std::optional<FontFile> load_font(const Candidate& candidate) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(candidate.font, FC_FILE, 0, &path) != FcResultMatch) return std::nullopt;
    int index = 0;  // absent means the only face
    FcPatternGetInteger(candidate.font, FC_INDEX, 0, &index);
    const int face = index & 0xFFFF;  // the high bits name a variable font's named instance
    std::optional<std::vector<unsigned char>> bytes = read_whole_file(reinterpret_cast<const char*>(path));
    if (!bytes || !has_outline_table(*bytes, face)) return std::nullopt;
    FcChar8* family = nullptr;
    FcPatternGetString(candidate.font, FC_FAMILY, 0, &family);
    FontFile out;
    out.family = family ? reinterpret_cast<const char*>(family) : "";
    out.bytes = std::move(*bytes);
    out.face_index = face;
    out.covers = candidate.has;
    return out;
}

}  // namespace

std::vector<FontFile> fonts_covering(std::u32string_view chars) {
    const std::u32string wanted = sorted_unique(chars);
    if (wanted.empty()) return {};
    // A configuration of our own, freed at the end: the process-wide default one lives until
    // exit, and LeakSanitizer reports parts of it as leaked. Loading costs a few milliseconds.
    const UniqueConfig config(FcInitLoadConfigAndFonts());
    if (!config) return {};
    const UniqueFontSet sorted = sort_fonts(config.get(), wanted);
    if (!sorted) return {};
    std::vector<Candidate> candidates = candidates_in(*sorted, wanted);
    std::vector<FontFile> out;
    std::u32string missing = wanted;
    for (;;) {
        const auto best = most_covering(candidates.begin(), candidates.end(), missing);
        if (best == candidates.end()) break;
        std::optional<FontFile> font = load_font(*best);
        candidates.erase(best);  // taken or unreadable: either way not offered again
        if (!font) continue;
        missing = without(missing, font->covers);
        out.push_back(std::move(*font));
    }
    return out;
}

}  // namespace tirzel::platform
