// The Windows launcher's seam: where it gets the shell's window list from, so tests can give
// it a shell that is not there.
#pragma once

#include <windows.h>
#include <exdisp.h>

#include <string>
#include <vector>

#include "platform/result.h"

namespace tirzel::platform {

// Gives an owned reference to the shell's window list, or the failure of getting one.
using ShellWindowsSource = HRESULT (*)(IShellWindows** windows);

// The running desktop shell's list: fails (REGDB_E_CLASSNOTREG) when no shell runs.
HRESULT running_shell_windows(IShellWindows** windows);

// start_process_as_desktop_user over a given source. Joins the calling thread to COM for the
// call when it is not already.
Status start_through_shell(ShellWindowsSource source, const std::string& program,
                           const std::vector<std::string>& args);

}  // namespace tirzel::platform
