// Shows the graph and the banner control in one dialog: the banner control
// gets the GIF files named on the command line, the graph steps through a
// list of percentages. For tests and for a person to look at.
//   controlhost [--quit-after=MS] [--percent=N] FILE.gif...
// Exit code 0 when both controls were created, 1 otherwise.
#include <windows.h>
#include <olectl.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "resource.h"
#include "win32/control_host.h"
#include "win32/dialog.h"
#include "win32/hresult.h"

namespace {

// Class ids handed to createInDialog for the graph and the Gifreel banner control.
const CLSID kGraph = {0xC6173BC5, 0x55C5, 0x11D3, {0x80, 0xB8, 0x00, 0x50, 0x04, 0xAD, 0x33, 0xD2}};
const CLSID kGifreel = {0xC8373FCA, 0xE31B, 0x11D3, {0xA0, 0x8C, 0x00, 0xC0, 0x4F, 0x68, 0xFC, 0x09}};
constexpr UINT_PTR kStepTimer = 1, kQuitTimer = 2;
// step() shows these in order; after the ninth, 100, it wraps back to -1.
const long kSteps[] = {-1, 0, 10, 25, 50, 51, 75, 90, 100};

class HostDialog final : public win::ModalDialog {
public:
    HostDialog(std::vector<std::wstring> files, DWORD quitAfter, long percent)
        : files_(std::move(files)), quitAfter_(quitAfter), fixedPercent_(percent) {}
    // Both controls must have been created; wWinMain turns this into exit code 0.
    bool ok() const { return graphOk_ && bannerOk_; }

protected:
    BOOL onInitDialog() override {
        win::Ambient ambient;
        // Each control is created on its own, so one failing leaves the other in place, and each
        // gets its properties only when its own creation succeeded.
        graphOk_ = SUCCEEDED(graph_.createInDialog(hwnd(), IDC_GRAPH, kGraph, ambient));
        bannerOk_ = SUCCEEDED(banner_.createInDialog(hwnd(), IDC_BANNER, kGifreel, ambient));
        if (graphOk_) {
            graph_.putLong(DISPID_BACKCOLOR, RGB(107, 125, 156));
            graph_.putLong(2, RGB(165, 176, 192));
            graph_.putLong(3, RGB(0, 101, 206));
            graph_.putLong(4, RGB(0, 64, 128));
        }
        if (bannerOk_) {
            banner_.putLong(DISPID_BACKCOLOR, RGB(192, 192, 192));
            banner_.putLong(3, 3000);
            // Each file name is passed as both arguments of method 4.
            for (const auto& f : files_) banner_.call(4, {win::Variant(f.c_str()), win::Variant(f.c_str())});
            // On a click the handler reads the banner's string property 1 and shows it in the
            // IDC_CLICKED text.
            banner_.setEventHandler([this](DISPID id, DISPPARAMS&) {
                if (id != DISPID_CLICK) return;
                std::wstring data;
                banner_.getString(1, &data);
                ::SetDlgItemTextW(hwnd(), IDC_CLICKED, (L"Clicked: " + data).c_str());
            });
        }
        // A fixed percent is shown once and no step timer is started; otherwise the first value is
        // shown at once and then one more each second.
        if (fixedPercent_ != kNoPercent) {
            setPercent(fixedPercent_);
        } else {
            step();
            ::SetTimer(hwnd(), kStepTimer, 1000, nullptr);
        }
        // A quitAfter_ of 0 starts no quit timer, so the dialog stays until it is closed by hand.
        if (quitAfter_) ::SetTimer(hwnd(), kQuitTimer, quitAfter_, nullptr);
        return TRUE;
    }
    bool onCommand(WORD id, WORD, HWND) override {
        if (id != IDC_STEP) return false;
        step();
        return true;
    }
    void onTimer(UINT_PTR id) override {
        if (id == kStepTimer) step();
        // The dialog's result is not used; the exit code comes from ok() alone.
        if (id == kQuitTimer) end(IDCANCEL);
    }
    void onDestroy() override {
        graph_.destroy();
        banner_.destroy();
    }

private:
    // This value lies outside kSteps, so --percent=-1000 on the command line is taken as no
    // percent and the graph steps.
    static constexpr long kNoPercent = -1000;
    void step() {
        setPercent(kSteps[next_]);
        // With nine entries, next_ runs from 0 to 8 and then back to 0.
        next_ = (next_ + 1) % (sizeof kSteps / sizeof kSteps[0]);
    }
    void setPercent(long percent) {
        graph_.putLong(1, percent);
        ::SetDlgItemTextW(hwnd(), IDC_PERCENT, (L"Percent: " + std::to_wstring(percent)).c_str());
    }

    std::vector<std::wstring> files_;
    DWORD quitAfter_;
    long fixedPercent_;
    win::ControlHost graph_, banner_;
    bool graphOk_ = false, bannerOk_ = false;
    std::size_t next_ = 0;

public:
    static long noPercent() { return kNoPercent; }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    std::vector<std::wstring> files;
    DWORD quitAfter = 0;
    long percent = HostDialog::noPercent();
    // argv is null when the command line cannot be split, and then no argument is read.
    for (int i = 1; argv && i < argc; ++i) {
        const std::wstring a = argv[i];
        // rfind at position 0 matches only at the start, so this is a prefix test. 13 and 10 are
        // the prefix lengths, and a value that is not a number reads as 0.
        if (a.rfind(L"--quit-after=", 0) == 0)
            quitAfter = static_cast<DWORD>(std::wcstoul(a.c_str() + 13, nullptr, 10));
        else if (a.rfind(L"--percent=", 0) == 0)
            percent = std::wcstol(a.c_str() + 10, nullptr, 10);
        else
            files.push_back(a);
    }
    ::LocalFree(argv);
    if (FAILED(::OleInitialize(nullptr))) return 1;
    bool ok = false;
    {
        // The dialog lives in its own block so that it is destroyed before OleUninitialize.
        HostDialog dialog(files, quitAfter, percent);
        dialog.run(instance, IDD_HOST, nullptr);
        ok = dialog.ok();
    }
    ::OleUninitialize();
    return ok ? 0 : 1;
}
