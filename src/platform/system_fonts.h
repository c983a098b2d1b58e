// Installed fonts for characters the program's own font lacks: the system is asked which of its
// fonts cover the text (fontconfig on Linux, DirectWrite on Windows), and the files come back whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tirzel::platform {

struct FontFile {
    std::string family;                // the family's name, for tests and diagnostics
    std::vector<unsigned char> bytes;  // the whole font file as installed (a collection too)
    int face_index = 0;                // the face within a collection (.ttc), 0 for a single font
    std::u32string covers;             // which of the asked characters it has, ascending, no duplicates
};

// Fonts that together have as many of `chars` as the installed fonts offer, best first; each
// covers at least one asked character that no earlier one covers. A character no installed font
// has is in no `covers`. Only scalable outline fonts that stb_truetype can read (TrueType or
// CFF/OpenType outlines, plain or in a collection); no bitmap or colour-bitmap-only fonts.
std::vector<FontFile> fonts_covering(std::u32string_view chars);

}  // namespace tirzel::platform
