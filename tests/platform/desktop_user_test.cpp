// Starting a program as the desktop's user: it runs, with its arguments unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop_user.h"
#include "support/chrome_standin.h"
#include "support/test_env.h"

namespace tirzel::platform {
namespace {

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(StartAsDesktopUser, StartsTheProgramWithItsArgumentsUnchanged) {
    ASSERT_TRUE(test::wait_for_desktop_shell(60)) << "the desktop shell did not come up";
    struct Case {
        const char8_t* folder;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {u8"plain", {"chrome://policy"}},
        // A path and arguments that need quoting, in more than one script.
        {u8"Prögram Files (x86)", {"two words", "say \"hi\"", "ends\\", "", "Ω"}},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        const std::filesystem::path chrome = dir.path() / c.folder / "chrome.exe";
        SCOPED_TRACE(utf8(chrome));
        test::install_chrome_standin(chrome);

        const Status started = start_process_as_desktop_user(utf8(chrome), c.args);
        ASSERT_TRUE(started.ok()) << started.error;

        const auto record = test::standin_record(chrome, 60);
        ASSERT_TRUE(record.has_value()) << "the program did not run";
        std::vector<std::string> expected = c.args;
#ifdef _WIN32
        expected.push_back("parent=explorer.exe");  // the shell started it, not this process
#endif
        EXPECT_EQ(*record, expected);
    }
}

}  // namespace
}  // namespace tirzel::platform
