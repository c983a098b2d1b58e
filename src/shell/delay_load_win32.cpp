// Our own __delayLoadHelper2, called by the delay-load import libraries (cmake/delay_load.cmake)
// on the first call of each function: it loads the DLL from System32 only, binds the function's
// slot and returns the function. A DLL or function that cannot be had ends the program with the
// start-failure notice, on whichever thread calls, never with an exception that nothing catches.
#include <windows.h>
#include <delayimp.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/platform.h"
#include "platform/wide_win32.h"
#include "shell/failure_notice.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the image the descriptors belong to, from the linker

// dlltool's __tailMerge_* thunk keeps only RCX, RDX, R8 and R9 across this call, but the first
// floating-point arguments travel in XMM0-XMM3, and the loader, a DllMain and our own code may
// change those. So the entry keeps them and leaves the work to tirzel_resolve_delay_import.
// The frame: 32 bytes of home space and four 16-byte slots; 0x68 keeps RSP 16-byte aligned.
// The block starts and ends in .text, where the compiler expects to be.
__asm__(
    ".text\n"
    ".globl __delayLoadHelper2\n"
    ".def __delayLoadHelper2; .scl 2; .type 32; .endef\n"
    ".seh_proc __delayLoadHelper2\n"
    "__delayLoadHelper2:\n"
    "    subq $0x68, %rsp\n"
    "    .seh_stackalloc 0x68\n"
    "    .seh_endprologue\n"
    "    movups %xmm0, 0x20(%rsp)\n"
    "    movups %xmm1, 0x30(%rsp)\n"
    "    movups %xmm2, 0x40(%rsp)\n"
    "    movups %xmm3, 0x50(%rsp)\n"
    "    call tirzel_resolve_delay_import\n"
    "    movups 0x20(%rsp), %xmm0\n"
    "    movups 0x30(%rsp), %xmm1\n"
    "    movups 0x40(%rsp), %xmm2\n"
    "    movups 0x50(%rsp), %xmm3\n"
    "    addq $0x68, %rsp\n"
    "    ret\n"
    ".seh_endproc\n");

namespace tirzel {
namespace {

constexpr int EXIT_SYSTEM_DLL_FAILURE = 1;  // as for a window that cannot open

std::atomic_flag is_failure_reported = ATOMIC_FLAG_INIT;

template <class T>
T* at_rva(DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(&__ImageBase) + rva);
}

// Any thread may get here (the update thread is the first to use bcrypt and crypt32). The
// first one reports; another that fails meanwhile waits for the process to end.
[[noreturn]] void end_with_notice(const std::string& text) {
    if (is_failure_reported.test_and_set()) {
        for (;;) Sleep(INFINITE);
    }
    report_start_failure("Error: " + text);
    platform::exit_process(EXIT_SYSTEM_DLL_FAILURE);
}

// The DLL's handle, loaded from System32 on the first call of any of its functions. Two
// threads may load it at once: one handle is kept, the other reference given back.
HMODULE system_module(const ImgDelayDescr& descriptor) {
    std::atomic_ref<HMODULE> kept(*at_rva<HMODULE>(descriptor.rvaHmod));
    if (const HMODULE module = kept.load()) return module;
    const char* const name = at_rva<const char>(descriptor.rvaDLLName);
    const HMODULE loaded = LoadLibraryExW(platform::to_wide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (loaded == nullptr) {
        const int error = int(GetLastError());
        end_with_notice("could not load " + std::string(name) + " from System32: " + platform::os_error_text(error));
    }
    HMODULE earlier = nullptr;
    if (kept.compare_exchange_strong(earlier, loaded)) return loaded;
    FreeLibrary(loaded);
    return earlier;
}

// The name table runs parallel to the slots: a slot's index is its entry's.
const IMAGE_THUNK_DATA& name_entry(const ImgDelayDescr& descriptor, FARPROC* slot) {
    const std::ptrdiff_t index = slot - at_rva<FARPROC>(descriptor.rvaIAT);
    return at_rva<IMAGE_THUNK_DATA>(descriptor.rvaINT)[index];
}

bool is_by_ordinal(const IMAGE_THUNK_DATA& entry) { return IMAGE_SNAP_BY_ORDINAL(entry.u1.Ordinal); }

// What GetProcAddress takes: the name, or the ordinal in place of a pointer.
LPCSTR function_key(const IMAGE_THUNK_DATA& entry) {
    if (is_by_ordinal(entry)) return MAKEINTRESOURCEA(IMAGE_ORDINAL(entry.u1.Ordinal));
    return at_rva<IMAGE_IMPORT_BY_NAME>(DWORD(entry.u1.AddressOfData))->Name;
}

std::string function_text(const IMAGE_THUNK_DATA& entry) {
    if (is_by_ordinal(entry)) return "ordinal " + std::to_string(IMAGE_ORDINAL(entry.u1.Ordinal));
    return function_key(entry);
}

}  // namespace

// Called by __delayLoadHelper2 above with its arguments: the DLL's descriptor (dlltool writes
// RVAs, grAttrs dlattrRva) and the slot of the function called. Every thread that binds a slot
// writes the same address.
extern "C" FARPROC tirzel_resolve_delay_import(const ImgDelayDescr* descriptor, FARPROC* slot) {
    const HMODULE module = system_module(*descriptor);
    const IMAGE_THUNK_DATA& entry = name_entry(*descriptor, slot);
    const FARPROC target = GetProcAddress(module, function_key(entry));
    if (target == nullptr) {
        const int error = int(GetLastError());
        end_with_notice("could not find " + function_text(entry) + " in " +
                        at_rva<const char>(descriptor->rvaDLLName) + ": " + platform::os_error_text(error));
    }
    std::atomic_ref<FARPROC>(*slot).store(target);
    return target;
}

}  // namespace tirzel
