// Chrome and the like must not inherit our elevated token. The desktop shell (Explorer) runs
// with the signed-in user's rights, so we ask it over COM to start the program for us: the
// desktop's shell view hands out the Shell.Application object of the shell's own process, and
// its ShellExecute runs there. Duplicating the shell's token for CreateProcessWithTokenW would
// do too, but needs the Secondary Logon service and more privileges than the shell way.
#include "platform/desktop_user_win32.h"

#include <windows.h>
#include <exdisp.h>
#include <objbase.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <cstdio>
#include <utility>

#include "platform/common.h"
#include "platform/desktop_user.h"
#include "platform/wide_win32.h"

namespace tirzel::platform {
namespace {

// An owned COM reference, released on every way out.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (raw_) raw_->Release();
    }
    T* get() const { return raw_; }
    T* operator->() const { return raw_; }
    T** put() { return &raw_; }
    void** put_void() { return reinterpret_cast<void**>(&raw_); }

private:
    T* raw_ = nullptr;
};

// A VARIANT cleared (and its BSTR freed) on every way out.
class Variant {
public:
    Variant() { VariantInit(&raw_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&raw_); }
    VARIANT& get() { return raw_; }

private:
    VARIANT raw_;
};

Failure com_failure(const char* step, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return Failure{std::string("the desktop shell could not start the program: ") + step + " failed (" + code + ")"};
}

std::string command_arguments(const std::vector<std::string>& args) {
    std::string joined;
    for (const std::string& arg : args) {
        if (!joined.empty()) joined += ' ';
        joined += quote_windows_arg(arg);
    }
    return joined;
}

// The shell's own Shell.Application: the desktop window -> its browser -> the active view ->
// the view's background object -> its Application.
Status shell_dispatch(IShellWindows* windows, IShellDispatch2** out) {
    Variant desktop_location;
    desktop_location.get().vt = VT_I4;
    desktop_location.get().lVal = CSIDL_DESKTOP;
    Variant no_root;
    long window = 0;
    ComRef<IDispatch> desktop;
    HRESULT hr = windows->FindWindowSW(&desktop_location.get(), &no_root.get(), SWC_DESKTOP, &window,
                                       SWFO_NEEDDISPATCH, desktop.put());
    // S_FALSE: a shell without a desktop window.
    if (hr != S_OK || !desktop.get()) return com_failure("finding the desktop window", hr == S_OK ? E_FAIL : hr);

    ComRef<IServiceProvider> services;
    if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, services.put_void()))) {
        return com_failure("asking the desktop for its services", hr);
    }
    ComRef<IShellBrowser> browser;
    if (FAILED(hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.put_void()))) {
        return com_failure("finding the desktop's browser", hr);
    }
    ComRef<IShellView> view;
    if (FAILED(hr = browser->QueryActiveShellView(view.put()))) return com_failure("finding the desktop's view", hr);
    ComRef<IDispatch> background;
    if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.put_void()))) {
        return com_failure("reaching the desktop's view", hr);
    }
    ComRef<IShellFolderViewDual> folder_view;
    if (FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folder_view.put_void()))) {
        return com_failure("reaching the desktop's folder view", hr);
    }
    ComRef<IDispatch> application;
    if (FAILED(hr = folder_view->get_Application(application.put())) || !application.get()) {
        return com_failure("reaching the shell's application object", FAILED(hr) ? hr : E_FAIL);
    }
    if (FAILED(hr = application->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(out)))) {
        return com_failure("reaching the shell's ShellExecute", hr);
    }
    return {};
}

Status shell_execute(ShellWindowsSource source, const std::string& program, const std::vector<std::string>& args) {
    ComRef<IShellWindows> windows;
    HRESULT hr = source(windows.put());
    if (FAILED(hr) || !windows.get()) return com_failure("reaching the desktop shell", FAILED(hr) ? hr : E_FAIL);
    ComRef<IShellDispatch2> shell;
    if (const Status found = shell_dispatch(windows.get(), shell.put()); !found.ok()) return found;

    BSTR file = SysAllocString(to_wide(program).c_str());
    if (!file) return com_failure("copying the program's path", E_OUTOFMEMORY);
    Variant arguments;
    arguments.get().vt = VT_BSTR;
    arguments.get().bstrVal = SysAllocString(to_wide(command_arguments(args)).c_str());
    if (!arguments.get().bstrVal) {
        SysFreeString(file);
        return com_failure("copying the arguments", E_OUTOFMEMORY);
    }
    Variant folder;     // empty: no working folder of our own
    Variant operation;  // empty: the default verb, "open"
    Variant show;
    show.get().vt = VT_I4;
    show.get().lVal = SW_SHOWNORMAL;
    // Lets the shell hand the foreground on to the new window; without it, it may open behind.
    (void)CoAllowSetForegroundWindow(shell.get(), nullptr);
    hr = shell->ShellExecute(file, arguments.get(), folder.get(), operation.get(), show.get());
    SysFreeString(file);
    if (FAILED(hr)) return com_failure("ShellExecute", hr);
    return {};
}

}  // namespace

HRESULT running_shell_windows(IShellWindows** windows) {
    return CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                            reinterpret_cast<void**>(windows));
}

Status start_through_shell(ShellWindowsSource source, const std::string& program,
                           const std::vector<std::string>& args) {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // RPC_E_CHANGED_MODE: the thread is already in the multithreaded apartment, which works as well.
    if (FAILED(joined) && joined != RPC_E_CHANGED_MODE) return com_failure("joining COM", joined);
    Status started = shell_execute(source, program, args);
    if (SUCCEEDED(joined)) CoUninitialize();  // every reference is released by now
    return started;
}

Status start_process_as_desktop_user(const std::string& program, const std::vector<std::string>& args) {
    return start_through_shell(running_shell_windows, program, args);
}

}  // namespace tirzel::platform
