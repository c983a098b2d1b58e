// The 32 tweaks as constant data: each row names its registry values and what they must hold.
// Row order is display order within a group; a row's index addresses it everywhere.
#include "core/catalogue.h"

#include <array>

namespace tirzel {

namespace {

// A compile-time constant, because the adblock entry below is constexpr and needs the text while
// compiling. The exported WEB_STORE_UPDATE_URL is set from it, so the two cannot drift apart.
constexpr std::string_view web_store_update_url = "https://clients2.google.com/service/update2/crx";

// The wrapper decides the registry type as well as the value: code that writes an entry looks at
// which alternative it holds, and a WantedDword goes out as REG_DWORD.
constexpr WantedValue dword(std::uint32_t value) { return WantedDword{value}; }
// The text must have static storage, as a string literal has, because the constant tables below
// cannot refer to anything shorter-lived.
constexpr WantedValue str(std::string_view text) { return WantedStr{text}; }
// Shorthand for a value directly under POLICY_KEY. An entry under another key has to spell out all
// three fields, as adblock and chrome_yields do.
constexpr PolicyEntry policy(std::string_view name, WantedValue wanted) {
    return PolicyEntry{POLICY_KEY, name, wanted};
}

// Each array holds the registry values of one row and is named after that row's id. Most wanted
// values are 0 because the policy names a feature to be turned off, but a 1 does not always mean
// that a feature is turned on, so check the row's text before changing a number.
constexpr PolicyEntry metrics[] = {policy("MetricsReportingEnabled", dword(0))};
constexpr PolicyEntry url_data[] = {policy("UrlKeyedAnonymizedDataCollectionEnabled", dword(0))};
constexpr PolicyEntry domain_reliability[] = {policy("DomainReliabilityAllowed", dword(0))};
// A row with several values is switched as one: all of its entries go into the same row, and a
// scan asks for the state of the whole list.
constexpr PolicyEntry webrtc_logs[] = {policy("WebRtcEventLogCollectionAllowed", dword(0)),
                                       policy("WebRtcTextLogCollectionAllowed", dword(0))};
constexpr PolicyEntry surveys[] = {policy("FeedbackSurveysEnabled", dword(0)),
                                   policy("SafeBrowsingSurveysEnabled", dword(0)),
                                   policy("UserFeedbackAllowed", dword(0))};
constexpr PolicyEntry spellcheck_cloud[] = {policy("SpellCheckServiceEnabled", dword(0))};
constexpr PolicyEntry error_pages[] = {policy("AlternateErrorPagesEnabled", dword(0))};
// The 1 is a mode and not a yes: the row's text promises that AI features keep working while
// training on the user's data stops.
constexpr PolicyEntry ai_training[] = {policy("GenAiDefaultSettings", dword(1))};
// Also a mode: 1 leaves the critical security and stability fixes on, as the row's title says.
constexpr PolicyEntry variations[] = {policy("ChromeVariations", dword(1))};
// Here the policy names the blocking itself, so 1 is what switches the protection on.
constexpr PolicyEntry third_party_cookies[] = {policy("BlockThirdPartyCookies", dword(1))};
// The one value under POLICY_KEY that is text, so it must be stored as REG_SZ.
constexpr PolicyEntry webrtc_ip[] = {
    policy("WebRtcIPHandling", str("default_public_interface_only"))};
constexpr PolicyEntry search_suggest[] = {policy("SearchSuggestEnabled", dword(0))};
// An option number, not a switch; 2 is the choice that stops preloading.
constexpr PolicyEntry preload[] = {policy("NetworkPredictionOptions", dword(2))};
constexpr PolicyEntry payment_query[] = {policy("PaymentMethodQueryEnabled", dword(0))};
// Written in full because it lives under the extension's own key, not among the policies. The
// value tells Chrome where to fetch the extension from.
constexpr PolicyEntry adblock[] = {{EXTENSION_KEY, "update_url", str(web_store_update_url)}};
constexpr PolicyEntry background_mode[] = {policy("BackgroundModeEnabled", dword(0))};
constexpr PolicyEntry hw_accel[] = {policy("HardwareAccelerationModeEnabled", dword(1))};
// The first value turns Memory Saver on and the second sets how hard it saves; 2 is the "maximum
// savings" of the row's title.
constexpr PolicyEntry memory_saver[] = {policy("HighEfficiencyModeEnabled", dword(1)),
                                        policy("MemorySaverModeSavings", dword(2))};
// 1 means off here, the reverse of the entries around it: the row removes the model and stops its
// download.
constexpr PolicyEntry local_ai_model[] = {policy("GenAILocalFoundationalModelSettings", dword(1))};
constexpr PolicyEntry tab_freezing[] = {policy("BackgroundTabFreezingEnabled", dword(1))};
constexpr PolicyEntry timer_throttle[] = {policy("IntensiveWakeUpThrottlingEnabled", dword(1))};
// Three values under two keys. In PERF_OPTIONS_KEY, 5 is below-normal CPU priority and 1 is low
// disk priority; these are the registry's own numbers, not the flags of SetPriorityClass, where
// below-normal is 0x4000. The third value keeps Chrome's sound at a higher priority, so that the
// first two do not make it crackle.
constexpr PolicyEntry chrome_yields[] = {{PERF_OPTIONS_KEY, "CpuPriorityClass", dword(5)},
                                         {PERF_OPTIONS_KEY, "IoPriority", dword(1)},
                                         policy("AudioProcessHighPriorityEnabled", dword(1))};
// In megabytes: 4096 / 1024 = 4 GB. The row's title and description quote the 4 GB, so change them
// together with this number.
constexpr PolicyEntry memory_cap[] = {policy("TotalMemoryLimitMb", dword(4096))};
constexpr PolicyEntry dns_checks[] = {policy("DNSInterceptionChecksEnabled", dword(0))};
constexpr PolicyEntry network_time[] = {policy("BrowserNetworkTimeQueriesEnabled", dword(0))};
constexpr PolicyEntry cast_off[] = {policy("EnableMediaRouter", dword(0))};
constexpr PolicyEntry autoplay_off[] = {policy("AutoplayAllowed", dword(0))};
constexpr PolicyEntry promotions[] = {policy("PromotionsEnabled", dword(0)),
                                      policy("MediaRecommendationsEnabled", dword(0)),
                                      policy("ShoppingListEnabled", dword(0))};
constexpr PolicyEntry ntp_cards[] = {policy("NTPCardsVisible", dword(0))};
// For this policy and AIModeSettings below, 1 is the setting that removes the feature, so a 0
// would not switch it off.
constexpr PolicyEntry gemini[] = {policy("GeminiSettings", dword(1))};
constexpr PolicyEntry ai_mode[] = {policy("AIModeSettings", dword(1))};
constexpr PolicyEntry labs_icon[] = {policy("BrowserLabsEnabled", dword(0))};

// These three names stand for the first and last fields of a row, which are given by position and
// would be hard to read as bare nullopt, true and false.
constexpr std::optional<std::string_view> no_warning = std::nullopt;
constexpr bool recommended = true;
// Every row with a warning is not recommended, but the reverse does not hold: ai_mode and
// labs_icon carry no warning and are still left out of the recommended ones.
constexpr bool not_recommended = false;

using G = TweakGroup;

// Fields go by position: warning, id, title, description, values, group, recommended. Surplus rows
// fail to compile, but missing ones would become empty rows at the end, so CATALOGUE_SIZE has to
// change with the list. An id must be unique and stay as it is, because the first scan saves ids
// to disk. Groups are not contiguous: adblock (14) and hw_accel (16) are Speed, with
// background_mode (15), a WhileGaming row, between them. Inserting a row shifts every later index.
constexpr std::array<Tweak, CATALOGUE_SIZE> rows = {{
    {no_warning, "metrics", "Usage and crash reports off",
     "Chrome stops sending usage statistics and crash reports to Google.", metrics, G::Privacy,
     recommended},
    {no_warning, "url_data", "Visited-page data off",
     "Turns off \"Make searches and browsing better\", which sends the addresses of the pages you "
     "open to Google.",
     url_data, G::Privacy, recommended},
    {no_warning, "domain_reliability", "Connection reports off",
     "Chrome stops reporting connection errors and timings of Google sites back to Google.",
     domain_reliability, G::Privacy, recommended},
    {no_warning, "webrtc_logs", "Call log uploads off",
     "Google services (Meet and others) can no longer collect logs of your browser calls.",
     webrtc_logs, G::Privacy, recommended},
    {no_warning, "surveys", "Surveys and feedback off",
     "No more Chrome surveys pop-ups, Safe Browsing surveys, or the feedback tool.", surveys,
     G::Privacy, recommended},
    {no_warning, "spellcheck_cloud", "Cloud spell check off",
     "What you type is no longer sent to Google for spell checking. The normal spell check on "
     "your PC stays on.",
     spellcheck_cloud, G::Privacy, recommended},
    {no_warning, "error_pages", "Google error-page suggestions off",
     "When a page doesn't load, Chrome no longer asks Google for similar pages.", error_pages,
     G::Privacy, recommended},
    {no_warning, "ai_training", "No AI training on your data",
     "Chrome's AI features keep working, but Google may no longer use your prompts and pages to "
     "train its AI.",
     ai_training, G::Privacy, recommended},
    {no_warning, "variations", "Feature tests: security fixes only",
     "Google can no longer try out test features on your Chrome. Critical security and stability "
     "fixes still arrive.",
     variations, G::Privacy, recommended},
    {"Some logins inside other sites (embedded sign-in, some comment boxes) can stop working.",
     "third_party_cookies", "Block third-party cookies",
     "Stops ad and tracking companies from following you across sites with cookies.",
     third_party_cookies, G::Privacy, not_recommended},
    {"Video and voice calls in the browser can take a bit longer to connect.", "webrtc_ip",
     "Hide your local IP in browser calls",
     "Websites can no longer read your home network address through WebRTC.", webrtc_ip, G::Privacy,
     not_recommended},
    {"No suggestions appear while you type.", "search_suggest",
     "No search suggestions while typing",
     "What you type in the address bar is only sent when you press Enter.", search_suggest,
     G::Privacy, not_recommended},
    {"Pages open slightly slower.", "preload", "No page preloading",
     "Chrome stops loading pages in advance that it guesses you might open.", preload, G::Privacy,
     not_recommended},
    {"Some quick-pay buttons (like Google Pay) may not show up in shops.", "payment_query",
     "No payment-method checks by sites",
     "Websites can no longer ask Chrome which payment methods you have saved.", payment_query,
     G::Privacy, not_recommended},
    {no_warning, "adblock", "uBlock Origin Lite adblocker",
     "Adds the uBlock Origin Lite adblocker from the Chrome Web Store. Blocks ads and trackers, so "
     "pages load faster. Chrome asks once whether to enable it.",
     adblock, G::Speed, recommended},
    {no_warning, "background_mode", "Chrome fully closes",
     "Chrome stops running in the background after you close it, so games get that RAM and CPU.",
     background_mode, G::WhileGaming, recommended},
    {no_warning, "hw_accel", "Graphics acceleration always on",
     "Chrome always uses your graphics card for drawing pages and video.", hw_accel, G::Speed,
     recommended},
    {"Sleeping tabs reload when you open them again. Tabs playing audio or video never sleep.",
     "memory_saver", "Memory Saver on, maximum savings",
     "Tabs you haven't used for a while go to sleep sooner and free their memory and CPU, so the "
     "game has more room.",
     memory_saver, G::WhileGaming, not_recommended},
    {"Chrome features that run AI on your PC stop working.", "local_ai_model",
     "Remove the local AI model",
     "Deletes Chrome's downloaded on-device AI model (several GB) and stops it from downloading "
     "and running on your graphics card in the background.",
     local_ai_model, G::WhileGaming, not_recommended},
    {no_warning, "tab_freezing", "Background tabs freeze",
     "Tabs you aren't looking at get paused after a while: their scripts and timers stop, so they "
     "use no CPU while you play. They stay loaded and continue instantly when you click them. Tabs "
     "playing audio or video, or in a call, keep running. Needs Chrome 155 or newer.",
     tab_freezing, G::WhileGaming, recommended},
    {no_warning, "timer_throttle", "Background tab timers slowed down",
     "Locks on Chrome's strongest timer saving: tabs that have been in the background for 5 "
     "minutes wake up at most once a minute instead of constantly. Chrome normally decides this "
     "itself, and some settings or sites can switch it off. Applies to tabs opened after Chrome "
     "restarts.",
     timer_throttle, G::WhileGaming, recommended},
    {"While the game uses every CPU core, a video playing in Chrome can drop some frames.",
     "chrome_yields", "Chrome gives way to your game",
     "Windows starts Chrome with below-normal CPU priority and low disk priority, so when THE "
     "FINALS and Chrome want the CPU at the same time, the game goes first. Chrome's sound keeps "
     "its own higher priority, so a stream or music in the background doesn't crackle. When "
     "nothing else is running, Chrome is just as fast. Applies after Chrome restarts.",
     chrome_yields, G::WhileGaming, not_recommended},
    {"With many heavy tabs open, more of them reload when you switch back to them.", "memory_cap",
     "Chrome RAM limit: 4 GB",
     "Once Chrome uses more than 4 GB of RAM, it puts the tabs you haven't used to sleep, so "
     "Chrome can't eat the memory THE FINALS needs.",
     memory_cap, G::WhileGaming, not_recommended},
    {no_warning, "dns_checks", "No network checks on start",
     "Chrome stops sending made-up DNS lookups and test requests on every start and every network "
     "change (they check whether your internet provider redirects unknown addresses).",
     dns_checks, G::WhileGaming, recommended},
    {no_warning, "network_time", "No time checks with Google",
     "Chrome stops asking a Google server for the exact time now and then. Windows already keeps "
     "your clock right.",
     network_time, G::WhileGaming, recommended},
    {"You can't cast tabs or videos from Chrome to a TV or Chromecast anymore.", "cast_off",
     "Google Cast off", "Chrome stops searching your home network for TVs and speakers to cast to.",
     cast_off, G::WhileGaming, not_recommended},
    {"You click play yourself on YouTube, Twitch and other sites. Applies to tabs opened after "
     "the change.",
     "autoplay_off", "No video autoplay",
     "Videos and sounds on websites don't start by themselves, so a forgotten tab can't suddenly "
     "start playing while you're in a match.",
     autoplay_off, G::WhileGaming, not_recommended},
    {no_warning, "promotions", "Promotions and shopping off",
     "No promotion tabs, media recommendations or price-tracking pop-ups.", promotions,
     G::LessClutter, recommended},
    {no_warning, "ntp_cards", "New Tab cards off",
     "The New Tab page no longer shows suggestion cards (recipes, shopping carts and so on).",
     ntp_cards, G::LessClutter, recommended},
    {"Gemini can't be used inside Chrome anymore (gemini.google.com still works).", "gemini",
     "Gemini in Chrome off",
     "Removes the Gemini button and side panel from Chrome. Other AI extensions are not affected.",
     gemini, G::LessClutter, not_recommended},
    {no_warning, "ai_mode", "AI Mode in the address bar off",
     "Removes Google's AI Mode button from the address bar and the New Tab search box.", ai_mode,
     G::LessClutter, not_recommended},
    {no_warning, "labs_icon", "Experiments icon off",
     "Hides the Chrome Labs flask icon from the toolbar.", labs_icon, G::LessClutter,
     not_recommended},
}};

}  // namespace

// Initialised from a constant, so it already has its value before any dynamic initialiser in
// another file can read it.
const std::string_view WEB_STORE_UPDATE_URL = web_store_update_url;

// The span views static data, so it and the strings inside stay valid for the whole run and
// nothing needs copying. App relies on this: the keys of tweak_errors are views into these rows.
std::span<const Tweak> catalogue() { return rows; }

// The headings are literals, so the returned view does not expire. The switch has no default,
// which lets the compiler warn when a new group gets no heading.
std::string_view group_heading(TweakGroup group) {
    switch (group) {
        case TweakGroup::Privacy: return "Privacy";
        case TweakGroup::Speed: return "Speed";
        case TweakGroup::WhileGaming: return "While gaming";
        case TweakGroup::LessClutter: return "Less clutter";
    }
    // Reached only with a value that matches no case, such as a number cast to TweakGroup; the
    // caller then gets an empty heading.
    return {};
}

}  // namespace tirzel
