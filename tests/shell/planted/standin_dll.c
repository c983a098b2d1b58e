/* A stand-in for a system DLL, planted beside a copy of Tirzel.exe by dll_planting_test.sh. If
   anything loads it, it leaves a mark: a file named after it with ".loaded" appended, beside it.
   Its exports (one .def per name, made by CMake) all lead to the stubs below, which fail: the
   stand-in only has to be found and loaded, never to work. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    WCHAR path[MAX_PATH + 16];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return TRUE;
    lstrcpyW(path + length, L".loaded");
    const HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    return TRUE;
}

/* The x64 calling convention lets the caller clean up, so one stub serves any signature. */
LONG_PTR stub_zero(void) { return 0; }                         /* FALSE, NULL, no version info */
LONG_PTR stub_e_fail(void) { return (LONG)0x80004005; }        /* HRESULT E_FAIL */
LONG_PTR stub_unsuccessful(void) { return (LONG)0xC0000001; }  /* NTSTATUS STATUS_UNSUCCESSFUL */
LONG_PTR stub_not_connected(void) { return ERROR_DEVICE_NOT_CONNECTED; }
