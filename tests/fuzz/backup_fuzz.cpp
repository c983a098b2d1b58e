// "backup.json": every text the reader accepts names "orig" exactly once and round-trips
// (parse, write, parse gives the same map; writing it again gives the same bytes); every map
// built from the input, as the program holds them, reads back unchanged from its written form.
#include <fuzzer/FuzzedDataProvider.h>

#include "core/data_files.h"
#include "fuzz_check.h"
#include "member_scan.h"
#include "other_parser.h"
#include "platform/utf16.h"

namespace tirzel::fuzz {
namespace {

void check_text(std::string_view text) {
    const std::optional<BackupMap> read = parse_backup(text);
    if (!read) return;
    FUZZ_CHECK(!parse_elsewhere(text).is_discarded(), text);
    if (top_level_is_object(text)) FUZZ_CHECK(count_of(top_level_member_names(text), "orig") == 1, text);
    const std::string written = serialize_backup(*read);
    const std::optional<BackupMap> again = parse_backup(written);
    FUZZ_CHECK(again && *again == *read, written);
    FUZZ_CHECK(serialize_backup(*again) == written, written);
}

// Keys and texts are valid UTF-8, as every one the program records is.
BackupMap build_map(FuzzedDataProvider& input) {
    BackupMap map;
    while (input.remaining_bytes() > 0 && map.size() < 32) {
        std::string key = utf8_lossy(input.ConsumeRandomLengthString(48));
        RegValue value = Missing{};
        switch (input.ConsumeIntegralInRange(0, 3)) {
            case 0: value = Dword{input.ConsumeIntegral<std::uint32_t>()}; break;
            case 1: value = Str{utf8_lossy(input.ConsumeRandomLengthString(48))}; break;
            case 2: value = Bin{input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 24))}; break;
            default: break;
        }
        map.insert_or_assign(std::move(key), std::move(value));
    }
    return map;
}

void check_written(const BackupMap& map) {
    const std::string written = serialize_backup(map);
    const std::optional<BackupMap> read = parse_backup(written);
    FUZZ_CHECK(read && *read == map, written);
}

}  // namespace
}  // namespace tirzel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tirzel::fuzz;
    check_text(as_text(data, size));
    FuzzedDataProvider input(data, size);
    check_written(build_map(input));
    return 0;
}
