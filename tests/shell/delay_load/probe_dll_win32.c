/* tirzel_probe.dll, which delay_load_test.sh puts in System32 for the probe to delay-load. Its
   DllMain leaves garbage in XMM0-XMM3, as the loader and other DLLs' start-up code may, so a
   first call that does not keep those registers hands the garbage over as its arguments. */
#include <windows.h>

#include "probe_functions.h"

static const unsigned char garbage[16] = {0xa5, 0xa5, 0xa5, 0xa5, 0x5a, 0x5a, 0x5a, 0x5a,
                                          0xde, 0xad, 0xbe, 0xef, 0x0b, 0xad, 0xf0, 0x0d};

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    __asm__ volatile("movups %0, %%xmm0\n\t"
                     "movups %0, %%xmm1\n\t"
                     "movups %0, %%xmm2\n\t"
                     "movups %0, %%xmm3"
                     :
                     : "m"(garbage)
                     : "xmm0", "xmm1", "xmm2", "xmm3");
    return TRUE;
}

void probe_four_floats(float a, float b, float c, float d, float received[4]) {
    received[0] = a;
    received[1] = b;
    received[2] = c;
    received[3] = d;
}

void probe_mixed(int a, double b, int c, float d, double e, struct ProbeMixed* received) {
    received->a = a;
    received->b = b;
    received->c = c;
    received->d = d;
    received->e = e;
}
