// The program runs as administrator, often from a Downloads folder that any web page can write
// to. So before any of our code runs, every later DLL load, ours and the system's, is narrowed
// to System32: the program's own folder and the current folder are never searched.
#include <windows.h>

namespace {

// A TLS callback runs before the C runtime starts and before any static constructor, once the
// loader has mapped the static imports (only KnownDLLs, which always come from System32; the
// build checks that). It must be the first callback: MinGW's own sit in .CRT$XLB (tls_atexit)
// and later, and a section of the same name would leave the order to the link line.
void NTAPI narrow_dll_search(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_PROCESS_ATTACH) return;
    if (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // Going on would load DLLs from the program's folder. Nothing may be loaded to say so (a
    // message box loads DLLs of its own), so only standard error hears of it.
    static const char line[] = "Error: could not limit DLL loading to System32\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, sizeof line - 1, &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 101);
}

}  // namespace

// Referenced by nothing: `used` keeps it. The linker gathers .CRT$XL* into the TLS directory's
// callback list in name order, and MinGW's list starts after its marker in .CRT$XLA, so .CRT$XLAA
// comes first (BuildCheck.TlsCallbackOfTirzelExeComesFirst).
extern "C" __attribute__((section(".CRT$XLAA"), used))
const PIMAGE_TLS_CALLBACK tirzel_narrow_dll_search = narrow_dll_search;
