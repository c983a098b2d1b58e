// Move-only owners of Win32 handles, so every early return closes what it opened.
#pragma once

#include <windows.h>

#include <utility>

namespace tirzel::platform {

// Holds one Win32 handle or pointer and closes it when the owner is destroyed, reset or given
// another. The traits type supplies the raw type, the value that means empty and the closing call,
// so one template serves registry keys, files, searches and LocalFree memory. Moving leaves the
// source empty, which keeps a handle from being closed twice.
template <class Traits>
class Unique {
public:
    using Raw = typename Traits::Raw;
    Unique() = default;
    explicit Unique(Raw raw) : raw_(raw) {}
    Unique(Unique&& other) noexcept : raw_(std::exchange(other.raw_, Traits::invalid())) {}
    // The source is emptied before reset runs, so moving an owner onto itself keeps its handle
    // open.
    Unique& operator=(Unique&& other) noexcept {
        reset(std::exchange(other.raw_, Traits::invalid()));
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { reset(); }

    Raw get() const { return raw_; }
    Raw* put() {  // out-parameter: RegOpenKeyExW(root, path, 0, access, key.put())
        reset();
        return &raw_;
    }
    // The caller must close the returned handle from here on.
    Raw release() { return std::exchange(raw_, Traits::invalid()); }
    explicit operator bool() const { return raw_ != Traits::invalid(); }
    void reset(Raw raw = Traits::invalid()) {
        if (*this) Traits::close(raw_);
        raw_ = raw;
    }

private:
    Raw raw_ = Traits::invalid();
};

struct KeyTraits {
    using Raw = HKEY;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { RegCloseKey(h); }
};
// CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so this cannot share
// HandleTraits' empty value.
struct FileTraits {
    using Raw = HANDLE;
    static Raw invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Raw h) { CloseHandle(h); }
};
struct HandleTraits {
    using Raw = HANDLE;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { CloseHandle(h); }
};

// A search handle must be closed with FindClose, not CloseHandle.
struct FindTraits {
    using Raw = HANDLE;
    static Raw invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Raw h) { FindClose(h); }
};
// Memory the system allocated for us (FormatMessageW, CommandLineToArgvW).
template <class T>
struct LocalTraits {
    using Raw = T;
    static Raw invalid() { return nullptr; }
    static void close(Raw p) { LocalFree(p); }
};

using UniqueHkey = Unique<KeyTraits>;
using UniqueFile = Unique<FileTraits>;
using UniqueHandle = Unique<HandleTraits>;
using UniqueFind = Unique<FindTraits>;
template <class T>
using UniqueLocal = Unique<LocalTraits<T>>;

}  // namespace tirzel::platform
