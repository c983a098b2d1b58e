/* The functions that delay_load_probe_win32.cpp calls through delay-load imports: those of
   tirzel_probe.dll (probe_dll_win32.c), one that it lacks, and one of a DLL that exists nowhere. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct ProbeMixed {
    int a;
    double b;
    int c;
    float d;
    double e;
};

/* Each copies its arguments out as it received them. */
void probe_four_floats(float a, float b, float c, float d, float received[4]);
void probe_mixed(int a, double b, int c, float d, double e, struct ProbeMixed* received);

void probe_function_it_lacks(void);  /* named only in probe_imports.def */
void absent_function(void);          /* of tirzel_absent.dll (absent_imports.def) */

#ifdef __cplusplus
}
#endif
