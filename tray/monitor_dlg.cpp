/*
 * Ties the tray dialog to the monitor engine. The constructor registers this dialog as the
 * engine's view and the destructor clears it. Every command, notification and message goes to the
 * engine first, and CTrayDlg gets only what the engine leaves. The banner reel and graph are
 * created on the first setUpControls, while the banners are filled on each call. Their colours are
 * set on every setUpColours once they exist.
 */
#include "tray/monitor_dlg.h"

#include <shellapi.h>

#include "external/trayr/trayr_ids.h"
#include "tray/banner_cfg.h"
#include "tray/browser.h"

namespace kmtray {

CMonitorDlg::CMonitorDlg(const ITrayApp& app, CBannerCfg& banners, const Params& params)
    : CTrayDlg(app, banners, params) {
    // Registered for the dialog's whole life; the destructor hands the engine nullptr.
    app_.services().engine->attachView(this);
}

CMonitorDlg::~CMonitorDlg() { app_.services().engine->attachView(nullptr); }

void CMonitorDlg::setTrayTip(const std::string& tip) {
    // With the tray icon hidden there is no icon to carry the tip.
    if (params_.hideTrayIcon) return;
    shellIcon_.setTip(tip);
}

// Both conditions must hold: the window is visible and timer1Elapsed_ is true.
bool CMonitorDlg::readyForAnimation() const { return ::IsWindowVisible(hwnd()) && timer1Elapsed_; }

void CMonitorDlg::setScanCaption(const std::string& caption) { setButtonCaption(IDC_BTN_SCAN, caption); }

bool CMonitorDlg::onCommand(WORD id, WORD code, HWND control) {
    if (app_.services().engine->handleCommand(id, code)) return true;
    return CTrayDlg::onCommand(id, code, control);
}

bool CMonitorDlg::onNotify(NMHDR* header, LRESULT* result) {
    // Notifications reach the engine in the form the window procedure would give them: idFrom as
    // wParam and the header as lParam.
    if (app_.services().engine->handleMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header), result))
        return true;
    return CTrayDlg::onNotify(header, result);
}

bool CMonitorDlg::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (app_.services().engine->handleMessage(msg, wp, lp, result)) return true;
    return CTrayDlg::onMessage(msg, wp, lp, result);
}

void CMonitorDlg::setUpControls() {
    CTrayDlg::setUpControls();  // the buttons
    // Creation and the click handler happen only once, however often setUpControls runs.
    if (!controlsCreated_) {
        controlsCreated_ = true;
        banner_.create(hwnd(), IDC_BANNER);
        graph_.create(hwnd(), IDC_GRAPH);
        // Starts hidden; showDriveDetails shows it once there are details.
        graph_.show(false);
        banner_.host().setEventHandler([this](DISPID id, DISPPARAMS&) {
            // Other events are ignored, and a banner with no address opens nothing.
            if (id != DISPID_CLICK) return;
            const std::string address = banner_.currentItemData();
            if (!address.empty()) OpenInBrowser(app_, address, hwnd());
        });
    }
    fillBanners();
}

void CMonitorDlg::fillBanners() {
    int interval = 0;
    // An interval of 0, or none in the configuration, keeps the control's own.
    if (banners_.bannerInterval(&interval) && interval != 0) banner_.setInterval(interval);
    BannerInfo info;
    // nextBanner is asked with first true once, then with false until it returns false;
    // bannersAdded_ counts only the GIFs the control accepted.
    for (bool first = true; banners_.nextBanner(&info, first); first = false) {
        const std::string path = banners_.folder() + info.fileName;
        // A banner whose file has gone since banner.ini was read is left out.
        if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        if (SUCCEEDED(banner_.addGif(path, info.address))) ++bannersAdded_;
    }
}

// Runs after setUpControls at the first start and after every palette change.
void CMonitorDlg::setUpColours() {
    CTrayDlg::setUpColours();
    // Before the controls exist there is nothing to colour; at the first start setUpControls
    // creates them before this runs.
    if (controlsCreated_) setUpControlColours();
}

void CMonitorDlg::setUpControlColours() {
    const bool eightBit = kmtray::PaletteDisplay();
    // The graph gets the palette only on an 8-bit display, the banner only when a palette exists
    // there; the banner's grey back colour is the same at every depth.
    graph_.setColours(eightBit, eightBit ? palette() : nullptr);
    if (eightBit && palette()) banner_.setPalette(palette());
    banner_.setBackColor(kmtray::PaletteColour(192, 192, 192));
}

}  // namespace kmtray
