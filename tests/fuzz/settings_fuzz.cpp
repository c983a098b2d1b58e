// "settings.json": every text the reader accepts names "auto_update" exactly once and
// round-trips; both values the writer can produce read back unchanged.
#include "core/data_files.h"
#include "fuzz_check.h"
#include "member_scan.h"
#include "other_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tirzel;
    using namespace tirzel::fuzz;
    const std::string_view text = as_text(data, size);
    const std::optional<Settings> read = parse_settings(text);
    if (size > 0) {
        // The lowest bit of the first byte picks the value: '{' is 0x7B, which is odd and gives
        // true, while a space, 0x20, gives false. Reading data[0] needs the size check above.
        const Settings chosen{.auto_update = (data[0] & 1) != 0};
        const std::optional<Settings> back = parse_settings(serialize_settings(chosen));
        FUZZ_CHECK(back && back->auto_update == chosen.auto_update, serialize_settings(chosen));
    }
    // Comes after the writer check, so inputs refused as text still exercise the writer.
    if (!read) return 0;
    FUZZ_CHECK(!parse_elsewhere(text).is_discarded(), text);
    if (top_level_is_object(text)) FUZZ_CHECK(count_of(top_level_member_names(text), "auto_update") == 1, text);
    const std::string written = serialize_settings(*read);
    const std::optional<Settings> again = parse_settings(written);
    FUZZ_CHECK(again && again->auto_update == read->auto_update, written);
    // Equal values are not enough here: a second writing must also give the same bytes.
    FUZZ_CHECK(serialize_settings(*again) == written, written);
    return 0;
}
