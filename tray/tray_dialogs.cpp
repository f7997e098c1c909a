// The tray dialog's modal dialogs, each on the application's resource module.
#include "tray/about_dlg.h"
#include "tray/configure_dlg.h"
#include "tray/options_dlg.h"
#include "tray/services.h"

namespace kmtray {

namespace {

// Each dialog is made on the stack and shown modally from the application's resource module. The
// call returns when the dialog closes.
class TrayDialogs : public ITrayDialogs {
public:
    explicit TrayDialogs(const ITrayApp& app) : app_(app) {}
    bool showOptions(HWND parent, IOKMStorageVolume* volume) override {
        COptionsDlg dialog(volume);
        return dialog.show(app_.resources(), parent) == IDOK;
    }
    // chosen starts at -1, so a cancelled dialog or one without a choice returns false and leaves
    // *mode untouched.
    bool showConfigure(HWND parent, int* mode) override {
        int chosen = -1;
        CConfigureDlg dialog(&chosen);
        if (dialog.show(app_.resources(), parent) != IDOK || chosen < 0) return false;
        *mode = chosen;
        return true;
    }
    void showAbout(HWND parent) override {
        CAboutDlg dialog;
        dialog.show(app_.resources(), parent);
    }

private:
    // Held by reference, so the application must outlive these dialogs.
    const ITrayApp& app_;
};

}  // namespace

std::unique_ptr<ITrayDialogs> MakeTrayDialogs(const ITrayApp& app) {
    return std::unique_ptr<ITrayDialogs>(new TrayDialogs(app));
}

}  // namespace kmtray
