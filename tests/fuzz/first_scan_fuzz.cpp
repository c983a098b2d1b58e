// "first_scan.json": every text the reader accepts names "done" and "on_before" exactly once
// and round-trips; every record built from the input reads back unchanged from its written form.
#include <fuzzer/FuzzedDataProvider.h>

#include "core/data_files.h"
#include "fuzz_check.h"
#include "member_scan.h"
#include "other_parser.h"
#include "platform/utf16.h"

namespace tirzel::fuzz {
namespace {

// The entries of on_before are compared in order, so a record whose entries come back rearranged
// counts as changed.
bool same_first_scan(const FirstScan& a, const FirstScan& b) { return a.done == b.done && a.on_before == b.on_before; }

void check_text(std::string_view text) {
    const std::optional<FirstScan> read = parse_first_scan(text);
    if (!read) return;
    FUZZ_CHECK(!parse_elsewhere(text).is_discarded(), text);
    if (top_level_is_object(text)) {
        const std::vector<std::string> names = top_level_member_names(text);
        // Counted only for an object: the name scan gives an empty list for any other top-level
        // value, and the counts would then be 0.
        FUZZ_CHECK(count_of(names, "done") == 1 && count_of(names, "on_before") == 1, text);
    }
    const std::string written = serialize_first_scan(*read);
    const std::optional<FirstScan> again = parse_first_scan(written);
    // The test of `again` comes first because the comparison here and the line below both
    // dereference it.
    FUZZ_CHECK(again && same_first_scan(*again, *read), written);
    FUZZ_CHECK(serialize_first_scan(*again) == written, written);
}

void check_written(FuzzedDataProvider& input) {
    FirstScan first_scan;
    first_scan.done = input.ConsumeBool();
    // Ends at 40 entries or when the input runs out, whichever comes first. Entries pass through
    // utf8_lossy because raw fuzz bytes need not be valid UTF-8, and the comparison below expects
    // back exactly what was stored.
    while (input.remaining_bytes() > 0 && first_scan.on_before.size() < 40)
        first_scan.on_before.push_back(utf8_lossy(input.ConsumeRandomLengthString(32)));
    const std::string written = serialize_first_scan(first_scan);
    const std::optional<FirstScan> read = parse_first_scan(written);
    FUZZ_CHECK(read && same_first_scan(*read, first_scan), written);
}

}  // namespace
}  // namespace tirzel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tirzel::fuzz;
    check_text(as_text(data, size));
    // Starts again at the first byte, so the built record draws on the same input that was just
    // read as text.
    FuzzedDataProvider input(data, size);
    check_written(input);
    return 0;
}
