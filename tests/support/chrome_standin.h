// A program that stands in for chrome.exe (chrome_standin.cpp, built beside each test program
// that uses it): installed under any name, it records how it was started.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tirzel::test {

// Copies the stand-in to `target`, creating its folder.
void install_chrome_standin(const std::filesystem::path& target);

// The lines the stand-in installed at `target` wrote once it ran: its arguments, then on
// Windows "parent=" and the file name of the process that started it. Waits at most `seconds`
// for them and for the stand-in's process to end; nullopt when it did not run in that time.
// Throws when it ran but did not end.
std::optional<std::vector<std::string>> standin_record(const std::filesystem::path& target, int seconds);

// Windows: waits at most `seconds` until the desktop shell takes requests; under Wine it first
// moves the calling thread to a virtual desktop of its own, whose shell does. True at once
// elsewhere.
bool wait_for_desktop_shell(int seconds);

}  // namespace tirzel::test
