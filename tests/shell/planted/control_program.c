/* The control of dll_planting_test.sh: it imports the same KnownDLLs as Tirzel.exe and does
   nothing else, so any stand-in that it loads is loaded by Wine's own DLLs while the imports are
   resolved, before a program's first instruction. */
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
#include <objbase.h>
#include <oleauto.h>

int main(void) {
    /* Taken, never called: each keeps its DLL in the import table. */
    void* volatile imports[] = {(void*)&RegCloseKey, (void*)&GetStockObject, (void*)&ShellExecuteW,
                                (void*)&GetDesktopWindow, (void*)&WSAGetLastError, (void*)&CoInitializeEx,
                                (void*)&SysFreeString};
    return imports[0] == NULL;
}
