// Without a desktop shell to ask, the launcher fails and starts nothing: the program is never
// started with this process's own rights instead. Wine always runs its shell, so its absence
// is staged through the launcher's source of the shell's window list.
#include <gtest/gtest.h>

#include <windows.h>
#include <exdisp.h>

#include <filesystem>
#include <string>

#include "platform/desktop_user_win32.h"
#include "support/chrome_standin.h"
#include "support/test_env.h"

namespace tirzel::platform {
namespace {

int live_windows_lists = 0;

// A shell's window list that has no desktop window, as while the shell is still starting or
// after it ended.
class WindowsWithoutDesktop final : public IShellWindows {
public:
    WindowsWithoutDesktop() { ++live_windows_lists; }
    ~WindowsWithoutDesktop() { --live_windows_lists; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_IUnknown || id == IID_IDispatch || id == IID_IShellWindows) {
            *out = static_cast<IShellWindows*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(VARIANT, IDispatch** folder) override {
        *folder = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE _NewEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Register(IDispatch*, LONG, int, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterPending(LONG, VARIANT*, VARIANT*, int, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revoke(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnNavigate(LONG, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnActivated(LONG, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindWindowSW(VARIANT*, VARIANT*, int, LONG* window, int, IDispatch** found) override {
        *window = 0;
        *found = nullptr;
        return S_FALSE;  // what the shell answers when it has no such window
    }
    HRESULT STDMETHODCALLTYPE OnCreated(LONG, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessAttachDetach(VARIANT_BOOL) override { return E_NOTIMPL; }

private:
    ULONG references_ = 1;
};

HRESULT no_shell_running(IShellWindows** windows) {
    *windows = nullptr;
    return REGDB_E_CLASSNOTREG;  // the shell registers its window list while it runs
}

HRESULT shell_without_desktop(IShellWindows** windows) {
    *windows = new WindowsWithoutDesktop;
    return S_OK;
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(StartAsDesktopUser, WithoutAShellToAskNothingStarts) {
    const struct {
        const char* name;
        ShellWindowsSource source;
    } cases[] = {{"no shell running", no_shell_running}, {"shell without a desktop", shell_without_desktop}};
    const test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path chrome = dir.path() / c.name / "chrome.exe";
        test::install_chrome_standin(chrome);

        const Status started = start_through_shell(c.source, utf8(chrome), {"chrome://policy"});

        EXPECT_FALSE(started.ok());
        EXPECT_FALSE(test::standin_record(chrome, 3).has_value()) << "started some other way";
        EXPECT_EQ(live_windows_lists, 0) << "the shell's window list was not released";
    }
}

}  // namespace
}  // namespace tirzel::platform
