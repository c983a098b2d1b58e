// Imports dwmapi.dll the ordinary way on purpose: a system DLL but not a KnownDLL, so the
// import check must reject it in the program.
#include <windows.h>
#include <dwmapi.h>

int main() {
    BOOL enabled = FALSE;
    return SUCCEEDED(DwmIsCompositionEnabled(&enabled)) && enabled ? 0 : 1;
}
