// The screen, headless: fonts that grow by the characters the page shows, in any script, and
// the look at a new DPI scale with each view and animation kept.
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/catalogue.h"
#include "platform/platform.h"
#include "platform/utf16.h"
#include "ui/page_world.h"

namespace tirzel::test {
namespace {

// "Access is denied." as a user sees it in other display languages, and a path with a user name
// in Cyrillic letters.
struct Message {
    const char* name;
    std::string text;
};
const Message MESSAGES[] = {
    {"russian", "could not save the backup: Отказано в доступе. (os error 5)"},
    {"greek", "could not save the backup: Δεν επιτρέπεται η πρόσβαση. (os error 5)"},
    {"chinese", "could not save the backup: 拒绝访问。 (os error 5)"},
    {"japanese", "could not save the backup: アクセスが拒否されました。 (os error 5)"},
    {"korean", "could not save the backup: 액세스가 거부되었습니다. (os error 5)"},
    {"path", "could not save the backup: C:\\Users\\Дмитрий\\AppData: Отказано в доступе. (os error 5)"},
};

// Shows `text` where outside texts reach the page: the status line, a row's failure text and
// the update section.
void show_everywhere(App& app, const std::string& text) {
    app.status = StatusLine{text, false, app.now()};
    app.tweak_errors[app.catalogue[0].id] = text;
    app.update_state->store(UpdateState{UpdateState::Failed{text}});
}

// Forwards to the machine's fonts and remembers what was asked.
struct RecordingLookup {
    std::shared_ptr<std::vector<std::u32string>> requests = std::make_shared<std::vector<std::u32string>>();
    ui::FontLookup lookup() const {
        return [requests = requests](std::u32string_view chars) {
            requests->emplace_back(chars);
            return platform::fonts_covering(chars);
        };
    }
};

float atlas_area() {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    return float(atlas.TexWidth) * float(atlas.TexHeight);
}

TEST(Fonts, StartAtlasHoldsLatinTextOnlyAndThePageNeedsNoMore) {
    PageWorld world;
    PageHarness page;
    // The atlas of Latin text alone, as the program started before it could grow.
    EXPECT_LE(atlas_area(), 1024.0f * 1024.0f);
    page.settle(world.app);
    EXPECT_EQ(page.font_rebuilds(), 0) << "the page's own texts are all in the start atlas";
    EXPECT_EQ(page.replacement_glyphs_drawn(), 0);
}

TEST(Fonts, MessagesInEveryScriptDrawWithoutReplacementGlyph) {
    for (const Message& m : MESSAGES) {
        SCOPED_TRACE(m.name);
        PageWorld world;
        PageHarness page;
        page.settle(world.app);
        show_everywhere(world.app, m.text);
        page.frame(world.app);
        EXPECT_GT(page.replacement_glyphs_drawn(), 0) << "the first frame has no glyphs for it yet";

        page.settle(world.app);
        EXPECT_TRUE(page.shows(m.text));
        EXPECT_TRUE(page.shows("Update check failed: " + m.text));
        EXPECT_EQ(page.replacement_glyphs_drawn(), 0);
        EXPECT_TRUE(page.screen().unavailable().empty());
        EXPECT_EQ(page.font_rebuilds(), 1) << "one rebuild between frames";
    }
}

// The system's own message for error 5 ("Access is denied." on Windows) in the user's language.
// The Windows build runs this again under Wine with LANG naming Russian, Chinese, Japanese and
// Korean, which Wine answers with its translations; TIRZEL_TEST_TRANSLATED_MESSAGE says so.
TEST(Fonts, SystemMessageInTheUserLanguageDrawsWithoutReplacementGlyph) {
    const std::string text = "could not save the backup: " + platform::os_error_text(5);
    if (platform::env_var("TIRZEL_TEST_TRANSLATED_MESSAGE")) {
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }))
            << "expected the message in another script: " << text;
    }
    PageWorld world;
    PageHarness page;
    show_everywhere(world.app, text);
    page.settle(world.app);
    EXPECT_TRUE(page.shows(text));
    EXPECT_EQ(page.replacement_glyphs_drawn(), 0) << text;
}

TEST(Fonts, InstalledFontsAreAskedOnlyForWhatTheEmbeddedFontLacks) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::u32string> requests;
    };
    const Case cases[] = {
        {"cyrillic_and_greek", "Отказано в доступе. Δεν επιτρέπεται.", {}},
        {"chinese", "拒绝访问。 Отказано", {U"。拒绝访问"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageWorld world;
        RecordingLookup fonts;
        PageHarness page(ImVec2(860.0f, 6000.0f), fonts.lookup());
        show_everywhere(world.app, c.text);
        page.settle(world.app);
        for (int i = 0; i < 5; ++i) page.frame(world.app);
        std::vector<std::u32string> sorted = *fonts.requests;
        for (std::u32string& request : sorted) std::sort(request.begin(), request.end());
        std::vector<std::u32string> expected = c.requests;
        for (std::u32string& request : expected) std::sort(request.begin(), request.end());
        EXPECT_EQ(sorted, expected);
        EXPECT_EQ(page.replacement_glyphs_drawn(), 0);
    }
}

TEST(Fonts, OnlyCharactersNoFontHasKeepTheReplacementGlyph) {
    // U+0378 is unassigned: no font has it.
    const std::string text = "Отказано \u0378 拒绝";
    PageWorld world;
    RecordingLookup fonts;
    PageHarness page(ImVec2(860.0f, 6000.0f), fonts.lookup());
    page.settle(world.app);
    world.app.status = StatusLine{text, false, world.app.now()};
    page.settle(world.app);
    EXPECT_TRUE(page.shows(text));
    EXPECT_EQ(page.replacement_glyphs_drawn(), 1) << "U+0378 alone";
    EXPECT_EQ(page.screen().unavailable(), std::set<char32_t>{U'\u0378'});

    const int rebuilds = page.font_rebuilds();
    const std::size_t requests = fonts.requests->size();
    for (int i = 0; i < 5; ++i) page.frame(world.app);
    EXPECT_EQ(page.font_rebuilds(), rebuilds) << "nothing more to add";
    EXPECT_EQ(fonts.requests->size(), requests) << "looked up once";
    EXPECT_EQ(page.replacement_glyphs_drawn(), 1);
}

TEST(Fonts, InstalledFontTheRasteriserCannotReadIsLeftOut) {
    const std::string text = "拒绝访问";
    PageWorld world;
    PageHarness page(ImVec2(860.0f, 6000.0f), [](std::u32string_view chars) {
        platform::FontFile broken;
        broken.family = "Broken";
        broken.bytes.assign(64, 0x41);
        broken.covers = std::u32string(chars);
        return std::vector<platform::FontFile>{broken};
    });
    page.settle(world.app);
    world.app.status = StatusLine{text, false, world.app.now()};
    page.settle(world.app);
    EXPECT_TRUE(page.shows(text));
    EXPECT_EQ(page.replacement_glyphs_drawn(), 4);
    EXPECT_EQ(page.screen().unavailable().size(), 4u);
    EXPECT_EQ(page.font_rebuilds(), 0);
}

// `count` distinct CJK ideographs from U+4E00 on, as an update server's reply might quote them.
std::string ideographs(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) append_utf8(text, char32_t(0x4E00 + i));
    return text;
}

const ImFont* font_of_size(float size) {
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
        if (font->FontSize == size) return font;
    }
    return nullptr;
}

// Characters of the last frame's labels, other than `except`, that their font draws with the
// replacement glyph or without a place in the texture.
std::u32string glyphs_missing_from_labels(const PageHarness& page, std::string_view except) {
    std::u32string missing;
    for (const SeenItem& item : page.items()) {
        if (item.label.empty() || item.label == except || item.label.starts_with("##")) continue;
        const ImFont* font = font_of_size(item.font_size);
        if (!font) continue;
        for (std::size_t pos = 0; pos < item.label.size();) {
            const Utf8Char ch = decode_utf8_at(item.label, pos);
            pos += ch.length;
            if (ch.code_point < 0x20 || ch.code_point == U'#') continue;
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(ch.code_point));
            if (!glyph || glyph->V1 > 1.0f || (glyph->Visible && glyph->X1 <= glyph->X0)) missing.push_back(ch.code_point);
        }
    }
    return missing;
}

// A failure text quoting 6000 distinct ideographs at 300 %: every one of them in the atlas would
// need a texture 4096 pixels wide and 32768 high, which drivers refuse (the page turns black).
// The atlas stays within the driver's limit and the fixed bound; the page's own texts, and a short
// message shown beside the flood (also when the flood is drawn first), keep their glyphs; the rest
// keeps the replacement glyph without another lookup or rebuild.
TEST(Fonts, FloodOfCharactersKeepsTheAtlasWithinTheTextureLimit) {
    const std::string flood = ideographs(6000);
    const std::string message = "could not save the backup: 액세스가 거부되었습니다. (os error 5)";
    struct Case {
        int driver_limit;
        bool flood_in_update_section;  // else in the status line, above the update section
    };
    for (const Case& c : {Case{16384, true}, Case{4096, false}, Case{2048, true}}) {
        SCOPED_TRACE(testing::Message() << c.driver_limit << (c.flood_in_update_section ? " update" : " status"));
        PageWorld world;
        RecordingLookup fonts;
        PageHarness page(ImVec2(860.0f, 6000.0f), fonts.lookup());
        page.screen().set_max_texture_size(c.driver_limit);
        const int side = std::min(c.driver_limit, ui::ATLAS_MAX_SIDE);
        EXPECT_EQ(page.screen().atlas_side_limit(), side);
        page.set_metrics(ui::ScreenMetrics{3.0f, 1.0f / 60.0f});
        const std::string status = c.flood_in_update_section ? message : flood;
        const std::string failure = c.flood_in_update_section ? flood : message;
        world.app.status = StatusLine{status, false, world.app.now()};
        world.app.update_state->store(UpdateState{UpdateState::Failed{failure}});
        const std::string shown_flood = c.flood_in_update_section ? "Update check failed: " + flood : flood;
        page.settle(world.app);
        ASSERT_TRUE(page.shows(status));
        ASSERT_TRUE(page.shows("Update check failed: " + failure));

        const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        EXPECT_LE(atlas.TexWidth, side);
        EXPECT_LE(atlas.TexHeight, side);
        EXPECT_EQ(glyphs_missing_from_labels(page, shown_flood), U"") << "the page's own texts and the short message";
        const std::set<char32_t> crowded = page.screen().crowded();
        EXPECT_FALSE(crowded.empty()) << "not all of them fit";
        EXPECT_FALSE(crowded.contains(U'\u4E00')) << "the flood's first characters are drawn";
        EXPECT_TRUE(crowded.contains(U'\u4E00' + 5999));
        EXPECT_TRUE(page.screen().unavailable().empty());
        const int drawn_as_replacement = page.replacement_glyphs_drawn();
        EXPECT_GT(drawn_as_replacement, 0);
        EXPECT_LE(drawn_as_replacement, int(crowded.size()));
        // The memory kept: this atlas's pixels, the glyph tables and the CJK font's file.
        EXPECT_LT(page.screen().font_memory(), std::size_t(side) * std::size_t(side) + (40u << 20));

        const int rebuilds = page.font_rebuilds();
        const std::size_t requests = fonts.requests->size();
        for (int i = 0; i < 5; ++i) page.frame(world.app);
        EXPECT_EQ(page.font_rebuilds(), rebuilds) << "the characters without room are not taken up again";
        EXPECT_EQ(fonts.requests->size(), requests) << "nor looked up again";
        EXPECT_EQ(page.replacement_glyphs_drawn(), drawn_as_replacement);
    }
}

// Characters shown earlier keep their place when a larger scale leaves less room; a smaller scale
// takes back those that fit again.
TEST(Fonts, CharactersShownFirstKeepTheirPlaceAtEveryScale) {
    const std::string earlier = "could not save the backup: 액세스가 거부되었습니다. (os error 5)";
    const std::string flood = ideographs(6000);
    PageWorld world;
    PageHarness page;
    world.app.status = StatusLine{earlier, false, world.app.now()};
    page.settle(world.app);
    world.app.update_state->store(UpdateState{UpdateState::Failed{flood}});
    page.settle(world.app);
    EXPECT_TRUE(page.screen().crowded().empty()) << "at 100 % every character fits";

    page.set_metrics(ui::ScreenMetrics{3.0f, 1.0f / 60.0f});
    page.settle(world.app);
    EXPECT_LE(ImGui::GetIO().Fonts->TexHeight, ui::ATLAS_MAX_SIDE);
    EXPECT_EQ(glyphs_missing_from_labels(page, "Update check failed: " + flood), U"");
    EXPECT_FALSE(page.screen().crowded().empty());

    page.set_metrics(ui::ScreenMetrics{1.0f, 1.0f / 60.0f});
    page.settle(world.app);
    EXPECT_TRUE(page.screen().crowded().empty());
    EXPECT_EQ(page.replacement_glyphs_drawn(), 0);
}

const SeenItem& require(const PageHarness& page, std::string_view label) {
    const SeenItem* item = page.find(label);
    if (!item) throw std::runtime_error("missing " + std::string(label));
    return *item;
}

TEST(Screen, NewScaleGivesFontsAndSizesOfThatScaleOnTheNextFrame) {
    PageWorld world;
    PageHarness page;
    world.app.status = StatusLine{MESSAGES[0].text, false, world.app.now()};
    page.settle(world.app);
    ASSERT_FLOAT_EQ(require(page, "##switch_metrics").rect.GetWidth(), 40.0f);

    for (const float scale : {2.0f, 1.5f, 1.0f}) {
        SCOPED_TRACE(scale);
        page.set_metrics(ui::ScreenMetrics{scale, 1.0f / 60.0f});
        page.frame(world.app);
        EXPECT_FLOAT_EQ(require(page, "##switch_metrics").rect.GetWidth(), 40.0f * scale);
        EXPECT_FLOAT_EQ(require(page, "##switch_metrics").rect.GetHeight(), 22.0f * scale);
        EXPECT_FLOAT_EQ(require(page, MESSAGES[0].text).font_size, 13.0f * scale);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, 8.0f * scale);
        EXPECT_FLOAT_EQ(ui::points(8.0f), 8.0f * scale);
        EXPECT_EQ(page.replacement_glyphs_drawn(), 0) << "glyphs added before stay";
    }
    EXPECT_EQ(page.font_rebuilds(), 4) << "the message's glyphs, then one per scale";
}

// Where the knob stands between its two resting places: 0 off, 1 on.
float knob_travel(const PageHarness& page, const ImRect& rect) {
    const float r = rect.GetHeight() * 0.5f;
    return (*page.knob_x(rect) - rect.Min.x - r) / (rect.GetWidth() - 2.0f * r);
}

TEST(Screen, NewScaleKeepsTheScrollPositionAndEveryAnimation) {
    PageWorld world;
    PageHarness page(ImVec2(860.0f, 700.0f));
    page.settle(world.app);
    const auto speed = std::find_if(catalogue().begin(), catalogue().end(),
                                    [](const Tweak& t) { return t.group == TweakGroup::Speed; });
    const std::string middle_switch = "##switch_" + std::string(speed->id);
    ImGuiWindow* area = require(page, "##switch_metrics").window;
    page.frame(world.app);  // lays out every row once, so the one wanted has a position
    const float view_top = area->InnerRect.Min.y;
    ImGui::SetScrollY(area, area->Scroll.y + require(page, "Speed").rect.Min.y - view_top);
    page.settle(world.app);

    page.click(world.app, middle_switch);
    page.frame(world.app);
    const float travel_before = knob_travel(page, require(page, middle_switch).rect);
    ASSERT_GT(travel_before, 0.0f);
    ASSERT_LT(travel_before, 0.9f);
    const float offset_before = require(page, middle_switch).rect.Min.y - view_top;

    // The window moves to a monitor at twice the scale and takes the size the system suggests.
    page.set_metrics(ui::ScreenMetrics{2.0f, 1.0f / 60.0f});
    ImGui::GetIO().DisplaySize = ImVec2(860.0f * 2.0f, 700.0f * 2.0f);
    page.frame(world.app);
    const SeenItem& after = require(page, middle_switch);
    EXPECT_NEAR(after.rect.Min.y - area->InnerRect.Min.y, offset_before * 2.0f, 24.0f)
        << "the same part of the page stays in view";
    const float travel_after = knob_travel(page, after.rect);
    EXPECT_GT(travel_after, travel_before) << "the knob goes on from where it was";
    EXPECT_LT(travel_after, 1.0f) << "and does not jump to its end";
}

}  // namespace
}  // namespace tirzel::test
