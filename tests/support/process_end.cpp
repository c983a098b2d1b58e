/*
 * Turns a child's finished output file into lines, using the closing pid line to hold the caller
 * until that child is gone.
 */
#include "support/process_end.h"

#include <stdexcept>

#include "support/test_env.h"

namespace tirzel::test {

std::string pid_line() { return "pid=" + std::to_string(current_process_id()); }

std::optional<std::vector<std::string>> lines_once_writer_ended(const std::filesystem::path& file,
                                                                std::chrono::milliseconds timeout) {
    // One deadline covers both waits: with a 10 s timeout and a file that appears after 4 s, about
    // 6 s remain for the process to end.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::optional<std::string> read = wait_for_text(file, timeout);
    if (!read) return std::nullopt;
    const std::string& text = *read;
    std::vector<std::string> lines;
    // Only text closed by a newline counts: "a\npid=7\n" gives "a" and "pid=7", and the caller
    // gets just "a".
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (lines.empty() || !lines.back().starts_with("pid=")) throw std::runtime_error("no pid= line last in: " + text);
    const unsigned long pid = std::stoul(lines.back().substr(4));
    lines.pop_back();
    if (!process_ended_by(pid, deadline)) {
        throw std::runtime_error("process " + std::to_string(pid) + " wrote all it had to but did not end");
    }
    return lines;
}

}  // namespace tirzel::test
