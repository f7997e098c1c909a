// The tray dialog: kmtray's one main window. It owns the tray icon and its
// menus, the system-menu commands, the update-check and flashing timers,
// and the status window's frame and painting; the engine behind the status
// window comes in through IMonitorEngine.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "external/trayr/trayr_ids.h"
#include "tray/core/launch_decision.h"
#include "tray/core/tray_core.h"
#include "tray/hosted_controls.h"
#include "tray/orvane_btn.h"
#include "tray/status_painter.h"
#include "tray/tray_icon.h"
#include "win32/control_host.h"
#include "win32/dialog.h"
#include "win32/handle.h"

namespace kmtray {

class CBannerCfg;
class ITrayApp;

class CTrayDlg : public win::ModelessDialog {
public:
    static constexpr UINT WM_TRAY_ICON = 0x500;
    static constexpr UINT WM_TRAY_DRIVE_DONE = 0x600;
    static constexpr UINT WM_TRAY_PROGRESS = 0x601;
    static constexpr UINT WM_TRAY_ADVICE = 0x602;
    static constexpr UINT WM_TRAY_SHUTDOWN = 0x605;
    static constexpr UINT WM_TRAY_ATTENTION = 0x606;
    static constexpr UINT kTrayIconId = 1280;

    enum Timer : UINT_PTR { kTimerStarted = 1, kTimerAgent = 2, kTimerFirstCheck = 3, kTimerCheck = 4, kTimerFlash = 5 };

    struct Params {
        bool startHidden = true;
        bool monitorOff = false;
        bool hideTrayIcon = false;
        bool exitAfterCheck = false;
        bool hideConfigureCommand = false;
        bool quitOnDestroy = true;  // the program's main window ends the message loop
    };

    CTrayDlg(const ITrayApp& app, CBannerCfg& banners, const Params& params);
    ~CTrayDlg() override;

    // Creates the window from template 102 of the resource module, hidden.
    bool create();
    // The message loop's hook: the tooltips see the mouse (the dialog keys follow in the layer's loop).
    bool preTranslateMessage(MSG& msg) override;

    // The tray menu as it would show now: the caller destroys the menu
    // returned (the first submenu is the tray menu); nullptr when it is missing.
    HMENU buildTrayMenu() const;

    bool monitorOff() const { return monitorOff_; }
    bool bannerVisible() const { return bannerVisible_; }
    int trayIconId() const { return iconId_; }
    bool trayIconShown() const { return shellIcon_.added(); }
    HPALETTE palette() const { return painter_.palette(); }
    // The button control in place of placeholder id; nullptr when there is none.
    win::ControlHost* buttonControl(int id) const;
    // The OEM logo button (attached at the monitor's first start).
    const COrvaneBtn& oemLogo() const { return oemLogo_; }
    // The placeholders of the template that the button controls take over.
    static constexpr int kButtonIds[6] = {IDC_BTN_ABOUT_BACKUP, IDC_BTN_START_BACKUP, IDC_BTN_DETAILS,
                                          IDC_BTN_FIND_PRODUCT, IDC_BTN_OPTIONS, IDC_BTN_SCAN};

protected:
    BOOL onInitDialog() override;
    bool onCommand(WORD id, WORD code, HWND control) override;
    bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
    void onDestroy() override;

    // Where the hosted controls of the status window are set up: banners,
    // button captions and fonts, OEM logo (first start of the monitor), and
    // their colours (also after every palette change). This class sets the
    // dialog's own brush.
    virtual void setUpControls();
    virtual void setUpColours();
    // The caption of the button control in place of placeholder id.
    void setButtonCaption(int id, const std::string& caption);

    void startMonitor();
    void stopMonitor();
    void shutdownTray();
    // The configure dialog's launch mode: off ends kmtray, monitor on starts the monitor, monitor off stops it.
    void applyLaunchMode(kmtray::LaunchMode mode);
    void setBannerVisible(bool visible);
    void showTrayMenu();
    void checkForUpdates();
    void runAutomaticCheck(bool first);
    void setTrayIcon(int iconId);
    void addTrayIcon();

    const ITrayApp& app_;
    CBannerCfg& banners_;
    Params params_;
    bool monitorOff_;
    bool showOnMonitorStart_;
    bool uiBuilt_ = false;
    bool timer1Elapsed_ = false;
    bool monitorRunning_ = false;
    bool bannerVisible_ = true;
    int iconId_ = kmtray::kIconNormal;
    RECT expandedRect_ = {};
    int bannerShift_ = 0;
    kmtray::FlashSequence flash_;
    std::string aboutBackupUrl_, webStoreUrl_, detailsUrl_, oemUrl_;

    HICON mainIconLarge_ = nullptr;
    HICON mainIconSmall_ = nullptr;
    HWND tooltip_ = nullptr;
    HIMAGELIST driveImages_ = nullptr;
    kmtray::CStatusPainter painter_;
    COrvaneBtn oemLogo_;
    kmtray::CTrayIcon shellIcon_;

private:
    void onTrayIcon(UINT mouseMessage);
    void onTimer(UINT_PTR id) override;
    void addTooltip(int controlId, const std::string& text);
    HICON trayIcon(int id);

    HICON icons_[3] = {};

protected:
    // The six button controls in place of their placeholders, by index of kButtonIds.
    std::unique_ptr<kmtray::CBtnEnh> buttons_[6];
};

}  // namespace kmtray
