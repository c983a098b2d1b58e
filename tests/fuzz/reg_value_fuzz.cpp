// Raw registry value bytes of any type and size: decoding picks the variant by type and size,
// never yields invalid UTF-8 or a NUL in a text, keeps every valid UTF-16 text exactly, reads
// the same through the registry operations as on its own, and writes back to the same value.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "platform/utf16.h"
#include "reg/registry.h"
#include "reg/registry_memory.h"

namespace tirzel::fuzz {
namespace {

constexpr std::string_view key_path = "SOFTWARE\\Fuzz";

// The text units of REG_SZ data: whole little-endian pairs up to the first NUL unit.
std::u16string text_units(const std::vector<std::uint8_t>& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == u'\0') break;
        units += unit;
    }
    return units;
}

void check_decoded(std::uint32_t type, const std::vector<std::uint8_t>& bytes, const RegValue& value) {
    const std::string what = "type " + std::to_string(type) + ", " + std::to_string(bytes.size()) + " bytes";
    if (type == reg::reg_sz || type == reg::reg_expand_sz) {
        const Str* str = std::get_if<Str>(&value);
        FUZZ_CHECK(str != nullptr, what);
        FUZZ_CHECK(is_valid_utf8(str->text), what);
        FUZZ_CHECK(str->text.find('\0') == std::string::npos, what);
        const std::u16string units = text_units(bytes);
        if (is_valid_utf16(units)) FUZZ_CHECK(utf8_to_utf16(str->text) == units, what);
    } else if (type == reg::reg_dword && bytes.size() >= 4) {
        const std::uint32_t expected = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
        FUZZ_CHECK(value == RegValue(Dword{expected}), what);
    } else {
        FUZZ_CHECK(value == RegValue(Bin{bytes}), what);
    }
}

}  // namespace
}  // namespace tirzel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tirzel;
    using namespace tirzel::fuzz;
    FuzzedDataProvider input(data, size);
    // Mostly the types that matter, sometimes any number at all.
    const std::uint32_t type = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 12)
                                                   : input.ConsumeIntegral<std::uint32_t>();
    const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    const RegValue value = decode_reg_value(type, bytes);
    check_decoded(type, bytes, value);

    reg::MemoryRegistry memory;
    const Registry registry(memory);
    memory.set_raw(key_path, "raw", type, bytes);
    FUZZ_CHECK(registry.read_value(key_path, "raw") == value, "read through the registry");
    const Status written = registry.write_value(key_path, "written", value);
    FUZZ_CHECK(written.ok(), written.error);
    FUZZ_CHECK(registry.read_value(key_path, "written") == value, "written and read back");
    return 0;
}
