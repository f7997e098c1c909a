// The tray dialog's modal dialogs, each on the running application's resource module.
#include "tray/about_dlg.h"
#include "tray/configure_dlg.h"
#include "tray/options_dlg.h"
#include "tray/services.h"
#include "tray/tray_app.h"

namespace {

HINSTANCE Resources() {
    CTrayApp* app = CTrayApp::current();
    return app ? app->resources() : nullptr;
}

class TrayDialogs : public ITrayDialogs {
public:
    bool showOptions(HWND parent, IOKMStorageVolume* volume) override {
        COptionsDlg dialog(volume);
        return dialog.show(Resources(), parent) == IDOK;
    }
    bool showConfigure(HWND parent, int* mode) override {
        int chosen = -1;
        CConfigureDlg dialog(&chosen);
        if (dialog.show(Resources(), parent) != IDOK || chosen < 0) return false;
        *mode = chosen;
        return true;
    }
    void showAbout(HWND parent) override {
        CAboutDlg dialog;
        dialog.show(Resources(), parent);
    }
};

}  // namespace

ITrayDialogs& StandardTrayDialogs() {
    static TrayDialogs dialogs;
    return dialogs;
}
