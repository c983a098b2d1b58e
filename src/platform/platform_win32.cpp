// The platform layer on Windows: environment, paths, files, processes and the wall clock over
// the wide Win32 API. Text is UTF-8 up to this file and UTF-16 beyond it.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>

#include "platform/common.h"
#include "platform/file_faults.h"
#include "platform/handles_win32.h"
#include "platform/platform.h"
#include "platform/utf16.h"
#include "platform/wide_win32.h"

namespace tirzel::platform {
namespace {

// Views the same storage as char16_t without copying, which works because wchar_t is 16 bits wide
// on Windows. The result is valid only as long as the characters behind `text`.
std::u16string_view as_units(std::wstring_view text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// Call it straight after the failing call, since another Win32 call may overwrite the thread's
// error code. In `return last_error();` the text is built before local handle owners are
// destroyed, so their closing cannot change it.
Failure last_error() { return Failure{os_error_text(static_cast<int>(GetLastError()))}; }

// A fault staged by a test for this step, as the failure the real call would give.
std::optional<Failure> staged_fault(FileStep step) {
    const int code = take_file_fault(step);
    if (code == 0) return std::nullopt;
    return Failure{os_error_text(code)};
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_dir(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // test a missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The parent to create first, or "" when there is none left to try.
std::wstring parent_of(std::wstring_view path) {
    while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
    // With trailing separators gone, "C:\a\b\" gives "C:\a" and "C:\a" gives "C:". A lone name, or
    // one whose only separator is the leading one, gives "".
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring_view::npos || slash == 0) return {};
    return std::wstring(path.substr(0, slash));
}

// Tries the folder itself first and climbs only when a parent is missing. For "C:\a\b\c" with only
// "C:\a" present, the first creation fails, the recursion makes "C:\a\b", and the second attempt
// then succeeds. Each parent is shorter than its child, so the recursion ends.
Status create_dirs_wide(const std::wstring& path) {
    if (is_dir(path)) return {};
    if (CreateDirectoryW(path.c_str(), nullptr)) return {};
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        const std::wstring parent = parent_of(path);
        if (!parent.empty() && parent != path) {
            if (Status st = create_dirs_wide(parent); !st.ok()) return st;
            if (CreateDirectoryW(path.c_str(), nullptr)) return {};
            error = GetLastError();
        }
    }
    // Another process may have made it in the meantime.
    if (error == ERROR_ALREADY_EXISTS && is_dir(path)) return {};
    // A plain file that already has this name also ends here, because ERROR_ALREADY_EXISTS counts
    // as success only for a folder.
    return Failure{os_error_text(static_cast<int>(error))};
}

Status write_all(HANDLE file, std::string_view bytes) {
    if (auto fault = staged_fault(FileStep::write)) return *fault;
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so larger data goes out in pieces of at most 1 GiB: 2.5
        // GiB needs at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_error();
        // Advances by what was really written, so a short write continues from the right byte.
        bytes.remove_prefix(written);
    }
    return {};
}

// A name beside `path` that no other writer uses: process id plus a counter, created new.
Result<std::wstring> create_temp_beside(const std::string& path, UniqueFile& file) {
    // Shared by all threads of the process, so two simultaneous writers of the same path still
    // draw different numbers.
    static std::atomic<unsigned> counter{0};
    if (auto fault = staged_fault(FileStep::open_for_write)) return *fault;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "a.json" in process 1234 the first name is "a.json.tmp-1234-0". Staying in the
        // target's folder lets the later rename work without a copy between volumes.
        const std::wstring temp = to_wide(path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" +
                                          std::to_string(counter.fetch_add(1)));
        // CREATE_NEW fails if the name is taken, for instance by a file left from an earlier
        // process with the same id. Share mode 0 keeps others from opening the file until the
        // handle is closed.
        file.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return temp;
        // Only a taken name is worth another number; any other error would just repeat.
        if (GetLastError() != ERROR_FILE_EXISTS) return last_error();
    }
    return Failure{os_error_text(ERROR_FILE_EXISTS)};
}

// Fills the file, flushes it to disk and closes it.
Status write_durably(UniqueFile& file, std::string_view bytes) {
    if (Status st = write_all(file.get(), bytes); !st.ok()) return st;
    if (!FlushFileBuffers(file.get())) return last_error();
    // The handle shares nothing, so it must be closed before the caller can rename the file.
    file.reset();
    return {};
}

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
    const std::wstring key = to_wide(name);
    // The API stops at the first NUL, so a name with one inside would look up a different, shorter
    // variable.
    if (key.find(L'\0') != std::wstring::npos) return std::nullopt;
    std::wstring value(128, L'\0');
    for (;;) {
        // A successful call need not clear the error code, so an old one could make an empty
        // variable look unset.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            // 0 is also the length of a variable that is set but empty.
            if (GetLastError() != ERROR_SUCCESS) return std::nullopt;
            value.clear();
            break;
        }
        // On success the length excludes the NUL, otherwise it includes it. A value of 200
        // characters first returns 201, the buffer grows to 201, and the next call returns 200.
        // The loop also copes with a value that grows between calls.
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);  // too small: `length` is the size needed, NUL included
    }
    // A value with broken surrogate pairs is reported as unset rather than converted.
    if (!is_valid_utf16(as_units(value))) return std::nullopt;
    return to_utf8(value);
}

// No value removes the variable, while an empty string keeps it set but empty; env_var tells the
// two apart.
void set_env_var(std::string_view name, const std::optional<std::string>& value) {
    const std::wstring key = to_wide(name);
    if (value) {
        SetEnvironmentVariableW(key.c_str(), to_wide(*value).c_str());
    } else {
        SetEnvironmentVariableW(key.c_str(), nullptr);
    }
}

std::string join_path(std::string_view base, std::string_view part) { return join_path_with(base, part, '\\'); }

std::string program_data_fallback() { return "C:\\ProgramData"; }

std::string os_error_text(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // FormatMessageW allocated the buffer, so it is held here until its text has been converted.
    // On failure the pointer is still null.
    const UniqueLocal<wchar_t*> owner(buffer);
    return format_os_error(length == 0 ? std::string{} : to_utf8({buffer, length}), code);
}

bool path_exists(const std::string& path) {
    const std::wstring wide = to_wide(path);
    // Opening with no access rights follows links and never clashes with other openers'
    // sharing; folders need the backup-semantics flag.
    const UniqueFile file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file) return true;
    // Some system files refuse even that; their metadata is still readable.
    return GetLastError() == ERROR_SHARING_VIOLATION && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Status create_dirs(const std::string& path) { return create_dirs_wide(to_wide(path)); }

Result<std::vector<std::string>> list_dir(const std::string& path) {
    const std::wstring pattern = to_wide(join_path(path, "*"));
    WIN32_FIND_DATAW entry{};
    // FindExInfoBasic leaves out the short 8.3 names, which are not used here.
    const UniqueFind find(
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
    std::vector<std::string> names;
    if (!find) {
        // An existing folder without even "." (a drive's root) has nothing to find.
        if (GetLastError() == ERROR_FILE_NOT_FOUND && is_dir(to_wide(path))) return names;
        return last_error();
    }
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(to_utf8(name));
    } while (FindNextFileW(find.get(), &entry));
    // FindNextFileW returns false both at the end and on an error; after an error the names
    // gathered so far are dropped.
    if (GetLastError() != ERROR_NO_MORE_FILES) return last_error();
    return names;
}

Result<std::string> read_file(const std::string& path) {
    if (auto fault = staged_fault(FileStep::open_for_read)) return *fault;
    // Full sharing lets other processes write, rename or delete the file while it is being read.
    const UniqueFile file(CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    std::string bytes;
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        // Reads until a call yields 0 bytes instead of relying on a size asked beforehand. A file
        // of 40000 bytes arrives as 16384, 16384 and 7232, then 0.
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return last_error();
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    return bytes;
}

// CREATE_ALWAYS empties an existing file before the first byte is written, so the old contents are
// gone even if writing then fails. write_file_atomic keeps them until the new data is complete.
Status write_file(const std::string& path, std::string_view bytes) {
    if (auto fault = staged_fault(FileStep::open_for_write)) return *fault;
    const UniqueFile file(CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    return write_all(file.get(), bytes);
}

// Writes and flushes a temporary file, then renames it over the target, so `path` is untouched
// until the last step.
Status write_file_atomic(const std::string& path, std::string_view bytes) {
    UniqueFile file;
    const Result<std::wstring> temp = create_temp_beside(path, file);
    if (!temp.ok()) return Failure{temp.error};

    Status st = write_durably(file, bytes);
    if (st.ok()) {
        if (auto fault = staged_fault(FileStep::rename)) st = *fault;
    }
    if (st.ok() && !MoveFileExW(temp.value.c_str(), to_wide(path).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        st = last_error();
    }
    if (!st.ok()) {
        // After a failed write the handle is still open, and its share mode would make the
        // deletion fail.
        file.reset();
        DeleteFileW(temp.value.c_str());
    }
    return st;
}

Status rename_replace(const std::string& from, const std::string& to) {
    if (auto fault = staged_fault(FileStep::rename)) return *fault;
    if (!MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return last_error();
    return {};
}

// A file that does not exist is reported as a failure too.
Status delete_file(const std::string& path) {
    if (!DeleteFileW(to_wide(path).c_str())) return last_error();
    return {};
}

Result<std::string> current_exe_path() {
    std::wstring buffer(512, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return last_error();
        // A truncated result returns the full buffer size, so only a smaller length proves that
        // the path fitted. The buffer then doubles from 512 to 1024 and so on.
        if (length < buffer.size()) {
            buffer.resize(length);
            return to_utf8(buffer);
        }
        // A path never exceeds 32767 characters; stop rather than grow for ever.
        if (buffer.size() > 65536) return Failure{os_error_text(ERROR_INSUFFICIENT_BUFFER)};
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> command_line_args() {
    int count = 0;
    // The array and its strings are one allocation, so `argv` must live until the last argument is
    // converted.
    const UniqueLocal<wchar_t**> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> args;
    if (!argv) return args;
    for (int i = 0; i < count; ++i) args.push_back(to_utf8(argv.get()[i]));
    return args;
}

Status start_process(const std::string& program, const std::vector<std::string>& args) {
    // By convention the first word of a command line is the program itself; the child sees `args`
    // from index 1 on.
    std::string command_line = quote_windows_arg(program);
    for (const std::string& arg : args) {
        command_line += ' ';
        command_line += quote_windows_arg(arg);
    }
    std::wstring wide_command_line = to_wide(command_line);  // CreateProcessW may write into it

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Naming the program separately avoids a search along PATH. The child inherits no handles, but
    // takes over this process's environment and current folder.
    if (!CreateProcessW(to_wide(program).c_str(), wide_command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        return last_error();
    }
    // Not waited for: both handles are closed at once.
    const UniqueHandle process(info.hProcess);
    const UniqueHandle thread(info.hThread);
    return {};
}

void exit_process(int code) {
    // ExitProcess skips the normal C++ exit steps, so buffered output is written out first.
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(code));
}

void sleep_ms(int milliseconds) {
    // A negative number cast to DWORD would be a huge wait; -1 would become INFINITE.
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

std::uint64_t unix_time_seconds() {
    // FILETIME counts 100 ns steps since 1601-01-01.
    constexpr std::uint64_t UNIX_EPOCH_TICKS = 116444736000000000ULL;
    constexpr std::uint64_t TICKS_PER_SECOND = 10000000ULL;
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    // The high half is widened to 64 bits before the shift, which would otherwise overflow its 32
    // bits.
    const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    // A clock set before 1970 gives 0 instead of wrapping round. 116444736010000000 ticks give 1,
    // and part seconds are cut off.
    return ticks < UNIX_EPOCH_TICKS ? 0 : (ticks - UNIX_EPOCH_TICKS) / TICKS_PER_SECOND;
}

int disk_full_code() { return ERROR_DISK_FULL; }
int access_denied_code() { return ERROR_ACCESS_DENIED; }

}  // namespace tirzel::platform
