// Puts its TLS callback in .CRT$XLB, the section of MinGW's tls_atexit callback, and is linked
// with MinGW's library ahead of it (tests/build/CMakeLists.txt), so that MinGW's callback comes
// first: with a shared section name only the link order decides, and the check that a program's
// callback comes first must reject this one.
#include <windows.h>

namespace {

void NTAPI late_callback(PVOID, DWORD, PVOID) {}

}  // namespace

extern "C" __attribute__((section(".CRT$XLB"), used))
const PIMAGE_TLS_CALLBACK tls_order_probe_callback = late_callback;

// A GUI entry, so that the early libmingw32 brings its own main, which calls this one.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
