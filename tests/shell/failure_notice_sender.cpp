// Test helper: a GUI-subsystem program, like Tirzel.exe, that reports one start failure whose
// text goes beyond ASCII and beyond the Basic Multilingual Plane, so that a test can see it
// reach the message box intact.
#include "shell/failure_notice.h"

int main() {
    tirzel::report_start_failure("Error: Grafiktreiber fehlt – Größe ✓ 😀 漢字");
    return 1;
}
