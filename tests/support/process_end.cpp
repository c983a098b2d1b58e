#include "support/process_end.h"

#include <stdexcept>

namespace tirzel::test {

std::string pid_line() { return "pid=" + std::to_string(current_process_id()); }

std::vector<std::string> lines_once_writer_ended(const std::string& text,
                                                 std::chrono::steady_clock::time_point deadline) {
    std::vector<std::string> lines;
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
