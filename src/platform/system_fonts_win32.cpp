// Installed fonts for characters our own font lacks, on Windows: DirectWrite's own font fallback
// answers first, then a walk of the system font collection finds what the fallback left out.
#include <windows.h>
#include <dwrite_2.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/char_set.h"
#include "platform/system_fonts.h"
#include "platform/wide_win32.h"

namespace tirzel::platform {
namespace {

// Owns one reference to a COM object, so every early return releases what it got.
template <class T>
class Com {
public:
    Com() = default;
    Com(Com&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    Com& operator=(Com&& other) noexcept {
        reset(std::exchange(other.raw_, nullptr));
        return *this;
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { reset(); }

    T* get() const { return raw_; }
    T* operator->() const { return raw_; }
    T** put() {  // out-parameter: font->CreateFontFace(face.put())
        reset();
        return &raw_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    explicit operator bool() const { return raw_ != nullptr; }
    void reset(T* raw = nullptr) {
        if (raw_) raw_->Release();
        raw_ = raw;
    }

private:
    T* raw_ = nullptr;
};

// The text MapCharacters reads: fixed UTF-16, left to right, in the user's locale so that Han
// characters get the user's regional style. It lives on the caller's stack, so it counts no
// references.
class TextSource final : public IDWriteTextAnalysisSource {
public:
    explicit TextSource(std::wstring_view text) : text_(text) {
        if (GetUserDefaultLocaleName(locale_, LOCALE_NAME_MAX_LENGTH) == 0) locale_[0] = L'\0';
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == __uuidof(IUnknown) || id == __uuidof(IDWriteTextAnalysisSource)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetTextAtPosition(UINT32 position, const WCHAR** text, UINT32* length) override {
        const bool inside = position < text_.size();
        *text = inside ? text_.data() + position : nullptr;
        *length = inside ? UINT32(text_.size() - position) : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTextBeforePosition(UINT32 position, const WCHAR** text, UINT32* length) override {
        const bool inside = position > 0 && position <= text_.size();
        *text = inside ? text_.data() : nullptr;
        *length = inside ? position : 0;
        return S_OK;
    }
    DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetParagraphReadingDirection() override {
        return DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32 position, UINT32* length, const WCHAR** name) override {
        *length = position < text_.size() ? UINT32(text_.size() - position) : 0;
        *name = locale_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumberSubstitution(UINT32 position, UINT32* length,
                                                    IDWriteNumberSubstitution** substitution) override {
        *length = position < text_.size() ? UINT32(text_.size() - position) : 0;
        *substitution = nullptr;
        return S_OK;
    }

private:
    std::wstring_view text_;
    WCHAR locale_[LOCALE_NAME_MAX_LENGTH];
};

using CreateFactory = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);

// dwrite.dll is loaded on first use, and only from System32, rather than imported: a DLL of that
// name placed beside the elevated program is never picked up, and a missing one costs the font
// lookup, not the start. It stays loaded, as an import would.
CreateFactory load_create_factory() {
    const HMODULE module = LoadLibraryExW(L"dwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    const FARPROC proc = GetProcAddress(module, "DWriteCreateFactory");
    return reinterpret_cast<CreateFactory>(reinterpret_cast<void (*)()>(proc));
}

Com<IDWriteFactory> create_factory() {
    static const CreateFactory create = load_create_factory();
    Com<IDWriteFactory> factory;
    if (!create) return factory;
    if (FAILED(create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                      reinterpret_cast<IUnknown**>(factory.put())))) {
        factory.reset();
    }
    return factory;
}

// Scalar values only: a lone surrogate or a value past U+10FFFF has no font anyway.
std::wstring to_utf16(const std::u32string& chars) {
    std::wstring out;
    for (const char32_t c : chars) {
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) continue;
        if (c < 0x10000) {
            out += wchar_t(c);
        } else {
            out += wchar_t(0xD800 + ((c - 0x10000) >> 10));
            out += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::u32string chars_in(IDWriteFont* font, const std::u32string& wanted) {
    std::u32string out;
    for (const char32_t c : wanted) {
        BOOL has = FALSE;
        if (SUCCEEDED(font->HasCharacter(UINT32(c), &has)) && has) out += c;
    }
    return out;
}

std::string family_name(IDWriteFont* font) {
    Com<IDWriteFontFamily> family;
    Com<IDWriteLocalizedStrings> names;
    if (FAILED(font->GetFontFamily(family.put())) || FAILED(family->GetFamilyNames(names.put()))) return {};
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (FAILED(names->FindLocaleName(L"en-us", &index, &exists)) || !exists) index = 0;
    UINT32 length = 0;
    if (FAILED(names->GetStringLength(index, &length))) return {};
    std::wstring name(length + 1, L'\0');
    if (FAILED(names->GetString(index, name.data(), length + 1))) return {};
    return to_utf8(std::wstring_view(name.data(), length));
}

bool has_table(IDWriteFontFace* face, UINT32 tag) {
    const void* data = nullptr;
    UINT32 size = 0;
    void* context = nullptr;
    BOOL exists = FALSE;
    if (FAILED(face->TryGetFontTable(tag, &data, &size, &context, &exists))) return false;
    if (exists) face->ReleaseFontTable(context);
    return exists;
}

// TrueType or CFF outlines that stb_truetype draws; a colour-bitmap-only font has neither
// table, and CFF2 (variable CFF) is beyond stb_truetype.
bool has_readable_outlines(IDWriteFontFace* face) {
    switch (face->GetType()) {
    case DWRITE_FONT_FACE_TYPE_CFF:
    case DWRITE_FONT_FACE_TYPE_TRUETYPE:
    case DWRITE_FONT_FACE_TYPE_OPENTYPE_COLLECTION:
        break;
    default:
        return false;
    }
    return has_table(face, DWRITE_MAKE_OPENTYPE_TAG('g', 'l', 'y', 'f')) ||
           has_table(face, DWRITE_MAKE_OPENTYPE_TAG('C', 'F', 'F', ' '));
}

// The one file the face lives in, whole, through the loader that knows where it is.
std::optional<std::vector<unsigned char>> read_face_file(IDWriteFontFace* face) {
    UINT32 count = 0;
    if (FAILED(face->GetFiles(&count, nullptr)) || count != 1) return std::nullopt;
    Com<IDWriteFontFile> file;
    if (FAILED(face->GetFiles(&count, file.put()))) return std::nullopt;
    const void* key = nullptr;
    UINT32 key_size = 0;
    Com<IDWriteFontFileLoader> loader;
    Com<IDWriteFontFileStream> stream;
    if (FAILED(file->GetReferenceKey(&key, &key_size)) || FAILED(file->GetLoader(loader.put())) ||
        FAILED(loader->CreateStreamFromKey(key, key_size, stream.put()))) {
        return std::nullopt;
    }
    UINT64 size = 0;
    const UINT64 largest = UINT64(1) << 30;  // far beyond any font; a bad size must not exhaust memory
    if (FAILED(stream->GetFileSize(&size)) || size == 0 || size > largest) return std::nullopt;
    const void* fragment = nullptr;
    void* context = nullptr;
    if (FAILED(stream->ReadFileFragment(&fragment, 0, size, &context))) return std::nullopt;
    const auto* first = static_cast<const unsigned char*>(fragment);
    std::vector<unsigned char> bytes(first, first + size);
    stream->ReleaseFileFragment(context);
    return bytes;
}

std::optional<FontFile> load_font(IDWriteFont* font, std::u32string covers) {
    Com<IDWriteFontFace> face;
    if (FAILED(font->CreateFontFace(face.put())) || !has_readable_outlines(face.get())) return std::nullopt;
    std::optional<std::vector<unsigned char>> bytes = read_face_file(face.get());
    if (!bytes) return std::nullopt;
    FontFile out;
    out.family = family_name(font);
    out.bytes = std::move(*bytes);
    out.face_index = int(face->GetIndex());
    out.covers = std::move(covers);
    return out;
}

// Adds the font when it has a still-missing character and its file reads.
void take_if_new(IDWriteFont* font, const std::u32string& wanted, std::u32string& missing,
                 std::vector<FontFile>& out) {
    std::u32string has = chars_in(font, wanted);
    if (count_common(has, missing) == 0) return;
    std::optional<FontFile> file = load_font(font, std::move(has));
    if (!file) return;
    missing = without(missing, file->covers);
    out.push_back(std::move(*file));
}

// The fonts the system's fallback picks for the text, run by run (before Windows 8.1: none).
std::vector<Com<IDWriteFont>> fallback_fonts(IDWriteFactory* factory, const std::u32string& chars) {
    Com<IDWriteFactory2> factory2;
    Com<IDWriteFontFallback> fallback;
    if (FAILED(factory->QueryInterface(__uuidof(IDWriteFactory2), factory2.put_void())) ||
        FAILED(factory2->GetSystemFontFallback(fallback.put()))) {
        return {};
    }
    const std::wstring text = to_utf16(chars);
    TextSource source(text);
    std::vector<Com<IDWriteFont>> fonts;
    for (UINT32 position = 0; position < text.size();) {
        UINT32 mapped = 0;
        Com<IDWriteFont> font;
        FLOAT scale = 1;
        if (FAILED(fallback->MapCharacters(&source, position, UINT32(text.size() - position), nullptr, nullptr,
                                           DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                           DWRITE_FONT_STRETCH_NORMAL, &mapped, font.put(), &scale)) ||
            mapped == 0) {
            break;
        }
        if (font) fonts.push_back(std::move(font));
        position += mapped;
    }
    return fonts;
}

// A family's regular face and the still-missing characters it has.
struct Candidate {
    Com<IDWriteFont> font;
    std::u32string has;
};

std::vector<Candidate> candidates_in(IDWriteFactory* factory, const std::u32string& missing) {
    Com<IDWriteFontCollection> collection;
    if (FAILED(factory->GetSystemFontCollection(collection.put(), FALSE))) return {};
    std::vector<Candidate> out;
    for (UINT32 i = 0, n = collection->GetFontFamilyCount(); i < n; ++i) {
        Com<IDWriteFontFamily> family;
        Candidate candidate;
        if (FAILED(collection->GetFontFamily(i, family.put())) ||
            FAILED(family->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                DWRITE_FONT_STYLE_NORMAL, candidate.font.put()))) {
            continue;
        }
        if (candidate.font->IsSymbolFont()) continue;  // its letters are pictures
        candidate.has = chars_in(candidate.font.get(), missing);
        if (!candidate.has.empty()) out.push_back(std::move(candidate));
    }
    return out;
}

// What the fallback left out, family by family, most characters first.
void take_from_collection(IDWriteFactory* factory, const std::u32string& wanted, std::u32string& missing,
                          std::vector<FontFile>& out) {
    std::vector<Candidate> candidates = candidates_in(factory, missing);
    for (;;) {
        const auto best = most_covering(candidates.begin(), candidates.end(), missing);
        if (best == candidates.end()) break;
        take_if_new(best->font.get(), wanted, missing, out);
        candidates.erase(best);  // taken or unreadable: either way not offered again
    }
}

}  // namespace

std::vector<FontFile> fonts_covering(std::u32string_view chars) {
    const std::u32string wanted = sorted_unique(chars);
    if (wanted.empty()) return {};
    const Com<IDWriteFactory> factory = create_factory();
    if (!factory) return {};
    std::u32string missing = wanted;
    std::vector<FontFile> out;
    for (const Com<IDWriteFont>& font : fallback_fonts(factory.get(), missing)) {
        take_if_new(font.get(), wanted, missing, out);
    }
    if (!missing.empty()) take_from_collection(factory.get(), wanted, missing, out);
    return out;
}

}  // namespace tirzel::platform
