// Test helper run under Wine by delay_load_test.sh: a GUI-subsystem program, like Tirzel.exe,
// whose one call through the program's delay-load machinery is named by its argument:
//   four_floats, mixed_arguments  the first call into tirzel_probe.dll: prints what was sent and
//       what the DLL received; exit 0 when they are equal and the function's slot now holds the
//       DLL's function, else 1;
//   absent_dll, absent_dll_on_thread, absent_function  a call that cannot be served: the helper
//       must end the program with the start-failure notice; a call that comes back exits 3.
#include <windows.h>

#include <cstdio>
#include <string_view>
#include <thread>

#include "probe_functions.h"

extern "C" FARPROC __imp_probe_four_floats;  // the functions' slots, bound by the first call
extern "C" FARPROC __imp_probe_mixed;

namespace {

constexpr int EXIT_CALL_CAME_BACK = 3;
constexpr int EXIT_USAGE = 64;

bool is_bound(FARPROC slot, const char* function) {
    const HMODULE dll = GetModuleHandleW(L"tirzel_probe.dll");
    const bool is_dll_function = dll != nullptr && slot == GetProcAddress(dll, function);
    std::printf("the slot of %s %s\n", function, is_dll_function ? "holds the DLL's function" : "is not bound");
    return is_dll_function;
}

int call_four_floats() {
    const float sent[4] = {1.5f, -2.25f, 3.0e-38f, 6.5e37f};
    float received[4] = {};
    probe_four_floats(sent[0], sent[1], sent[2], sent[3], received);
    std::printf("sent %.9g %.9g %.9g %.9g, received %.9g %.9g %.9g %.9g\n", sent[0], sent[1], sent[2], sent[3],
                received[0], received[1], received[2], received[3]);
    bool is_intact = true;
    for (int i = 0; i < 4; ++i) is_intact = is_intact && received[i] == sent[i];
    return is_bound(__imp_probe_four_floats, "probe_four_floats") && is_intact ? 0 : 1;
}

// Integers in RCX and R8 between doubles and floats in XMM1 and XMM3, and a double on the stack.
int call_mixed_arguments() {
    const ProbeMixed sent{-7, 0.1, 65535, -1.0e-3f, 2.5e300};
    ProbeMixed received{};
    probe_mixed(sent.a, sent.b, sent.c, sent.d, sent.e, &received);
    std::printf("sent %d %.17g %d %.9g %.17g, received %d %.17g %d %.9g %.17g\n", sent.a, sent.b, sent.c,
                sent.d, sent.e, received.a, received.b, received.c, received.d, received.e);
    const bool is_intact = received.a == sent.a && received.b == sent.b && received.c == sent.c &&
                           received.d == sent.d && received.e == sent.e;
    return is_bound(__imp_probe_mixed, "probe_mixed") && is_intact ? 0 : 1;
}

int call_that_cannot_be_served(void (*call)(), bool is_on_thread) {
    if (is_on_thread) {
        std::thread(call).join();
    } else {
        call();
    }
    std::printf("the call came back\n");
    return EXIT_CALL_CAME_BACK;
}

int run(std::string_view mode) {
    if (mode == "four_floats") return call_four_floats();
    if (mode == "mixed_arguments") return call_mixed_arguments();
    if (mode == "absent_dll") return call_that_cannot_be_served(&absent_function, false);
    if (mode == "absent_dll_on_thread") return call_that_cannot_be_served(&absent_function, true);
    if (mode == "absent_function") return call_that_cannot_be_served(&probe_function_it_lacks, false);
    std::fprintf(stderr, "unknown mode %.*s\n", int(mode.size()), mode.data());
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: delay_load_probe.exe <mode>\n");
        return EXIT_USAGE;
    }
    const int code = run(argv[1]);
    std::fflush(stdout);
    return code;
}
