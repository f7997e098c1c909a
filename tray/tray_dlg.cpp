/*
 * Implements the tray's modeless dialog: the notification-area icon, the monitor window with its
 * hosted buttons, tooltips and collapsible banner, the tray and system menus, and the update-check
 * timers. onInitDialog adds the icon, starts the monitor unless it is off, and arms the first
 * check. startMonitor builds the controls once, guarded by uiBuilt_, and later starts only
 * reconnect and show. Commands from the tray menu, the system menu, the buttons and the configure
 * dialog all meet in onCommand. Both exit routes reach shutdownTray: ID_TRAY_EXIT only when the
 * update runner does not take the command, WM_TRAY_SHUTDOWN directly. shutdownTray stops the
 * monitor, removes the icon and destroys the window, whose onDestroy may end the message loop.
 */
#include "tray_dlg.h"

#include <commctrl.h>
#include <ole2.h>
#include <olectl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/product_config.h"
#include "external/trayr/trayr_ids.h"
#include "tray/banner_cfg.h"
#include "tray/browser.h"
#include "tray/hosted_controls.h"
#include "tray/services.h"
#include "win32/diagnostic_log.h"
#include "win32/hresult.h"
#include "win32/strings.h"
#include "win32/ui_text.h"

namespace kmtray {

namespace {

// Registered once at static initialisation, and the shell broadcasts it when the taskbar is
// recreated. A failed registration gives 0, which onMessage guards against so WM_NULL is not taken
// for it.
const UINT kTaskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");

// Shell keyboard notifications an icon may receive (Shift+F10, Enter).
constexpr UINT kNinSelect = WM_USER + 0;
// kNinSelect and kNinKeySelect are handled in onTrayIcon as a double click.
constexpr UINT kNinKeySelect = WM_USER + 1;

// SetTimer takes milliseconds; minutes from banner.ini are held in range.
UINT MinutesToMs(int minutes) {
    // Zero or negative minutes give 0.
    if (minutes <= 0) return 0;
    // Computed in 64 bits so large values cannot wrap: 60 minutes gives 3,600,000 ms.
    const unsigned long long ms = static_cast<unsigned long long>(minutes) * 60000ull;
    // 40,000 minutes would be 2,400,000,000 ms, so the result is capped at 2,147,483,647.
    return ms > 0x7FFFFFFFull ? 0x7FFFFFFFu : static_cast<UINT>(ms);
}

// A missing key gives an empty string, and addTooltip adds no tool for that.
std::string ProductString(const char* key) {
    char buffer[260] = {};
    ProductConfig::instance().getString(key, "", buffer, sizeof buffer);
    return buffer;
}

// Any id not listed, including the scan button's, gets the scan caption.
UINT ButtonCaption(int id) {
    switch (id) {
        case IDC_BTN_ABOUT_BACKUP: return IDS_BTN_ABOUT_BACKUP;
        case IDC_BTN_START_BACKUP: return IDS_BTN_START_BACKUP;
        case IDC_BTN_DETAILS: return IDS_BTN_DETAILS;
        case IDC_BTN_FIND_PRODUCT: return IDS_BTN_FIND_PRODUCT;
        case IDC_BTN_OPTIONS: return IDS_BTN_OPTIONS;
        default: return IDS_BTN_SCAN;
    }
}

// The dialog's face ("MS Shell Dlg" unless the module's language names
// another), 8 points, bold, in the dialog font's character set, or the ANSI
// code page's when that font takes the default: a module in another
// language than the system's keeps its glyphs on the buttons.
win::ComPtr<IFontDisp> ButtonFont(HWND dialog) {
    // When the dialog has no font, or the font cannot be read, the face defaults and the character
    // set comes from the code page.
    LOGFONTW dialogFont = {};
    HFONT dialogHandle = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    const bool read = dialogHandle && ::GetObjectW(dialogHandle, sizeof dialogFont, &dialogFont);
    if (!read || !dialogFont.lfFaceName[0]) lstrcpynW(dialogFont.lfFaceName, L"MS Shell Dlg", LF_FACESIZE);
    CHARSETINFO charset = {};
    charset.ciCharset = dialogFont.lfCharSet;
    // With TCI_SRCCODEPAGE the code page is passed as the pointer's value. If the call fails,
    // ciCharset keeps the dialog font's set.
    if (!read || dialogFont.lfCharSet == DEFAULT_CHARSET)
        ::TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<UINT_PTR>(::GetACP())), &charset,
                               TCI_SRCCODEPAGE);
    FONTDESC desc = {};
    desc.cbSizeofstruct = sizeof desc;
    desc.lpstrName = dialogFont.lfFaceName;
    // cySize is an OLE currency value scaled by 10,000, so 80,000 means 8 points.
    desc.cySize.int64 = 8 * 10000;
    desc.sWeight = FW_BOLD;
    desc.sCharset = static_cast<SHORT>(charset.ciCharset);
    win::ComPtr<IFontDisp> font;
    ::OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(font.put()));
    return font;
}

}  // namespace

// The window shows on the monitor's start only when neither a hidden start nor monitor-off was
// asked for. A tray double click or Open sets this later.
CTrayDlg::CTrayDlg(const ITrayApp& app, CBannerCfg& banners, const Params& params)
    : app_(app),
      banners_(banners),
      params_(params),
      monitorOff_(params.monitorOff),
      showOnMonitorStart_(!params.startHidden && !params.monitorOff),
      oemLogo_(KM_OEM_BITMAP_PREFIX),
      shellIcon_(kTrayIconId, WM_TRAY_ICON) {}

// Covers a dialog destroyed without shutdownTray.
CTrayDlg::~CTrayDlg() {
    // Disconnects only while the monitor runs, which is the same test stopMonitor uses.
    if (monitorRunning_) app_.services().engine->disconnect();
    if (hwnd()) {
        // Whatever NIM_ADD said: the shell may hold the icon all the same.
        if (!params_.hideTrayIcon) shellIcon_.remove();
        // From here, onDestroy posts no WM_QUIT for this window.
        params_.quitOnDestroy = false;
    }
    // The list shares the drive images (LVS_SHAREIMAGELISTS): this dialog is their one owner.
    if (driveImages_) {
        // The list is detached first, so it does not keep a destroyed image list.
        if (hwnd() && item(IDC_DRIVE_LIST)) ListView_SetImageList(item(IDC_DRIVE_LIST), nullptr, LVSIL_SMALL);
        ImageList_Destroy(driveImages_);
    }
    if (mainIconLarge_) ::DestroyIcon(mainIconLarge_);
    if (mainIconSmall_) ::DestroyIcon(mainIconSmall_);
    for (HICON icon : icons_)
        if (icon) ::DestroyIcon(icon);
}

// Made from the resource module's IDD_TRAY without an owner, and onInitDialog runs inside this
// call.
bool CTrayDlg::create() { return ModelessDialog::create(app_.resources(), IDD_TRAY, nullptr) != nullptr; }

// Returns null both for an id that is not a button's and for a button whose control failed to
// create.
win::ControlHost* CTrayDlg::buttonControl(int id) const {
    for (int i = 0; i < 6; ++i)
        if (kButtonIds[i] == id) return buttons_[i] ? &buttons_[i]->host() : nullptr;
    return nullptr;
}

HICON CTrayDlg::trayIcon(int id) {
    // Warning uses slot 1, attention slot 2, and every other id slot 0.
    const int slot = id == kmtray::kIconWarning ? 1 : id == kmtray::kIconAttention ? 2 : 0;
    // Each slot is loaded once at small-icon size, and the destructor frees it.
    if (!icons_[slot])
        icons_[slot] = static_cast<HICON>(::LoadImageA(app_.resources(), MAKEINTRESOURCEA(id), IMAGE_ICON,
                                                       ::GetSystemMetrics(SM_CXSMICON),
                                                       ::GetSystemMetrics(SM_CYSMICON), 0));
    return icons_[slot];
}

void CTrayDlg::addTrayIcon() {
    // The window is set again each time because this also runs after Explorer restarts.
    shellIcon_.setWindow(hwnd());
    // Adds the current iconId_, so an icon re-added after a taskbar restart keeps its state.
    const bool added = shellIcon_.add(trayIcon(iconId_), app_.name());
    // Another process cannot ask Wine's shell about the icon: tray-bench.sh
    // times the start to this line.
    if (win::DiagnosticLog* log = win::ModuleLog())
        log->write(added ? win::kLogInfo : win::kLogWarning, added ? "tray icon added" : "the shell refused the tray icon");
}

void CTrayDlg::setTrayIcon(int iconId) {
    // With the icon hidden, iconId_ is not updated either.
    if (params_.hideTrayIcon) return;
    iconId_ = iconId;
    shellIcon_.setIcon(trayIcon(iconId));
}

BOOL CTrayDlg::onInitDialog() {
    // 1. Icons and a window that cannot be maximised or sized.
    mainIconLarge_ = static_cast<HICON>(::LoadImageA(app_.resources(), MAKEINTRESOURCEA(IDI_TRAY_NORMAL),
                                                     IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                                     ::GetSystemMetrics(SM_CYICON), 0));
    // Both sizes are kept in members, and the destructor destroys them after the window no longer
    // uses them.
    mainIconSmall_ = static_cast<HICON>(::LoadImageA(app_.resources(), MAKEINTRESOURCEA(IDI_TRAY_NORMAL),
                                                     IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                     ::GetSystemMetrics(SM_CYSMICON), 0));
    ::SendMessageA(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(mainIconLarge_));
    ::SendMessageA(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(mainIconSmall_));
    // FALSE gets the window's own copy of the menu, which startMonitor extends.
    HMENU system = ::GetSystemMenu(hwnd(), FALSE);
    ::EnableMenuItem(system, SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
    ::EnableMenuItem(system, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
    // 2. Title.
    win::SetText(hwnd(), app_.name());
    // 3. Tray icon.
    if (!params_.hideTrayIcon) {
        addTrayIcon();
    } else if (win::DiagnosticLog* log = win::ModuleLog()) {
        log->write(win::kLogInfo, "tray icon hidden by the configuration");
    }
    // 4. The monitor.
    if (!monitorOff_) startMonitor();
    // 5. The first automatic update check.
    int delay = 0;
    // Armed only when banner.ini gives a delay. A delay of 0 minutes gives a 0 ms timer.
    if (banners_.updateDelay(&delay)) ::SetTimer(hwnd(), kTimerFirstCheck, MinutesToMs(delay), nullptr);
    // 6. No control has the focus at first.
    return FALSE;
}

// Called from onInitDialog and from applyLaunchMode when the monitor is switched back on.
void CTrayDlg::startMonitor() {
    IMonitorEngine& engine = *app_.services().engine;
    // The agent timer polls the engine every second, only after a successful connect.
    if (engine.connect(hwnd())) ::SetTimer(hwnd(), kTimerAgent, 1000, nullptr);
    // Set even after a failed connect, so stopMonitor and the destructor still call disconnect.
    monitorRunning_ = true;
    // Controls, tooltips, the image list and the system menu entries are made only on the first
    // start, so switching the monitor off and on does not repeat them.
    if (!uiBuilt_) {
        uiBuilt_ = true;
        setUpControls();
        setUpColours();
        painter_.makeBoldFont(hwnd());
        // Kept for the button commands and the tooltips. Empty values add no tooltip.
        aboutBackupUrl_ = ProductString("AboutBackupURL");
        webStoreUrl_ = ProductString("WebStoreURL");
        detailsUrl_ = ProductString("DetailsURL");
        oemUrl_ = ProductString("OemURL");
        ::SetTimer(hwnd(), kTimerStarted, 250, nullptr);
        // Owned by the dialog, found by the tests as a tooltip window whose owner is the dialog,
        // and destroyed in onDestroy.
        tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd(), nullptr,
                                     app_.instance(), nullptr);
        // The addresses and the agent's name come in the ANSI code page.
        addTooltip(IDC_BTN_ABOUT_BACKUP, win::AnsiToUtf8(aboutBackupUrl_));
        addTooltip(IDC_BTN_DETAILS, win::AnsiToUtf8(detailsUrl_));
        addTooltip(IDC_OEM_LOGO, win::AnsiToUtf8(oemUrl_));
        const std::string agent = engine.agentName();
        if (!agent.empty()) {
            addTooltip(IDC_BTN_START_BACKUP, win::AnsiToUtf8(agent));
            // The agent name is compared without case.
            if (::lstrcmpiA(agent.c_str(), "Microsoft Backup") == 0) banners_.setBackupApplet(true);
        }
        // Centred on the work area.
        RECT window, work;
        ::GetWindowRect(hwnd(), &window);
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        ::SetWindowPos(hwnd(), nullptr,
                       work.left + ((work.right - work.left) - (window.right - window.left)) / 2,
                       work.top + ((work.bottom - work.top) - (window.bottom - window.top)) / 2, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Example of the centring: a 1024-pixel work area and a 400-pixel window put the left edge
        // at 312.
        bool hide = false;
        // A stored "hide" state collapses the banner before the first show.
        if (banners_.hideBanner(&hide) && hide) {
            ::CheckDlgButton(hwnd(), IDC_HIDE_BANNER, BST_CHECKED);
            setBannerVisible(false);
        }
        // When the drive icon is missing, no image list is made and the list shows no icons.
        if (HICON drive = static_cast<HICON>(
                ::LoadImageA(app_.resources(), MAKEINTRESOURCEA(IDI_DRIVE), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                             ::GetSystemMetrics(SM_CYSMICON), 0))) {
            // The system's small icon size, as the tray icon: 16 pixels at 96 DPI, more above.
            driveImages_ = ImageList_Create(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                            ILC_COLOR32 | ILC_MASK, 1, 1);
            // The image list keeps its own copy, so the loaded icon is destroyed at once.
            ImageList_AddIcon(driveImages_, drive);
            ::DestroyIcon(drive);
            ListView_SetImageList(item(IDC_DRIVE_LIST), driveImages_, LVSIL_SMALL);
        }
        // The system menu gains the tray's commands before its last item.
        HMENU system = ::GetSystemMenu(hwnd(), FALSE);
        struct Entry {
            UINT id;
            UINT text;
        } entries[] = {{ID_TRAY_ABOUT, IDS_SYSMENU_ABOUT},
                       {ID_TRAY_FEEDBACK, IDS_SYSMENU_FEEDBACK},
                       {ID_TRAY_CHECK_UPDATES, IDS_SYSMENU_UPDATES},
                       {ID_TRAY_CONFIGURE, IDS_SYSMENU_CONFIGURE}};
        // Each insert goes before the current last item, so the entries keep this order, followed
        // by the separator, ahead of Close.
        for (const Entry& e : entries) {
            // Skipped when Configure is hidden.
            if (e.id == ID_TRAY_CONFIGURE && params_.hideConfigureCommand) continue;
            win::InsertMenuText(system, ::GetMenuItemCount(system) - 1, MF_BYPOSITION, e.id, app_.loadString(e.text));
        }
        ::InsertMenuW(system, ::GetMenuItemCount(system) - 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    // WM_NEXTDLGCTL with TRUE takes a window handle, and it puts the focus on the scan button.
    if (showOnMonitorStart_) ::ShowWindow(hwnd(), SW_SHOW);
    ::SendMessageA(hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item(IDC_BTN_SCAN)), TRUE);
}

// Called on a monitor switch-off and from shutdownTray.
void CTrayDlg::stopMonitor() {
    ::KillTimer(hwnd(), kTimerAgent);
    // KillTimer above is harmless when the agent timer was never set.
    if (monitorRunning_) app_.services().engine->disconnect();
    monitorRunning_ = false;
    // The icon returns to normal and the tip to the plain name, which is sent again even when
    // unchanged.
    if (!params_.hideTrayIcon) {
        setTrayIcon(kmtray::kIconNormal);
        shellIcon_.setTip(app_.name());
    }
}

// A mode equal to the present state, or any other mode, changes nothing.
void CTrayDlg::applyLaunchMode(kmtray::LaunchMode mode) {
    if (mode == kmtray::kLaunchOff) {
        // Through the exit command, so that an open update wizard can still refuse.
        ::SendMessageA(hwnd(), WM_COMMAND, ID_TRAY_EXIT, 0);
    } else if (mode == kmtray::kLaunchMonitorOn && monitorOff_) {
        // The flag is set before startMonitor so the two stay in step.
        monitorOff_ = false;
        startMonitor();
    } else if (mode == kmtray::kLaunchMonitorOff && !monitorOff_) {
        // The window is hidden because a monitor that is off has no window to show.
        monitorOff_ = true;
        stopMonitor();
        ::ShowWindow(hwnd(), SW_HIDE);
    }
}

// Reached from the exit commands and WM_TRAY_SHUTDOWN.
void CTrayDlg::shutdownTray() {
    // The monitor stops before the window goes, so the engine is disconnected while the handle is
    // valid.
    if (!monitorOff_) stopMonitor();
    ::KillTimer(hwnd(), kTimerCheck);
    if (!params_.hideTrayIcon) {  // also when NIM_ADD failed: the shell may hold the icon all the same
        shellIcon_.remove();
    }
    ::DestroyWindow(hwnd());
}

// Does nothing without the tooltip control, without the control, or for an empty text.
void CTrayDlg::addTooltip(int controlId, const std::string& text) {
    HWND control = item(controlId);
    if (!tooltip_ || !control || text.empty()) return;
    TOOLINFOW info = {};
    // The V1 size is the one every common controls version accepts, and the tests read tools with
    // the same size.
    info.cbSize = TTTOOLINFOW_V1_SIZE;
    // TTF_IDISHWND makes the control's handle the tool id, so the tip covers the whole control,
    // and lookups use that handle.
    info.uFlags = TTF_IDISHWND;
    info.hwnd = hwnd();
    info.uId = reinterpret_cast<UINT_PTR>(control);
    std::wstring copy = win::Utf8ToWide(text);
    info.lpszText = &copy[0];  // the control copies the text
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

// Without TTF_SUBCLASS the tooltip sees no mouse input unless it is relayed here.
bool CTrayDlg::preTranslateMessage(MSG& msg) {
    // The return is false, so each message is still dispatched as usual.
    if (tooltip_ && msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
        ::SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    return false;
}

// Hiding collapses the window by the banner's height and moves the other controls up, while
// showing reverses that.
void CTrayDlg::setBannerVisible(bool visible) {
    // A repeated call returns here, so the shift is never applied twice.
    if (visible == bannerVisible_) return;
    HWND frame = item(IDC_BANNER_FRAME);
    std::vector<HWND> others;
    // Only direct children are moved, and owned popups such as the tooltip are left out.
    for (HWND child = ::GetWindow(hwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (child != frame && child != item(IDC_BANNER) && ::GetParent(child) == hwnd()) others.push_back(child);
    auto moveChildren = [&](int dy) {
        for (HWND child : others) {
            RECT r;
            ::GetWindowRect(child, &r);
            ::MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&r), 2);
            ::SetWindowPos(child, nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    };
    if (!visible) {
        ::GetWindowRect(hwnd(), &expandedRect_);
        RECT frameRect = {};
        ::GetWindowRect(frame, &frameRect);
        // The shift is the frame's bottom measured from the window's top, less the caption. A top
        // of 100, frame bottom 220 and caption 19 give 101 pixels.
        bannerShift_ = frameRect.bottom - expandedRect_.top - ::GetSystemMetrics(SM_CYCAPTION);
        ::ShowWindow(frame, SW_HIDE);
        ::ShowWindow(item(IDC_BANNER), SW_HIDE);
        // The controls move up by the shift, and the window keeps its width but loses that height.
        moveChildren(-bannerShift_);
        ::SetWindowPos(hwnd(), nullptr, 0, 0, expandedRect_.right - expandedRect_.left,
                       expandedRect_.bottom - expandedRect_.top - bannerShift_,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        // Showing restores expandedRect_ in full, position included, so the window returns to
        // where it was when the banner was hidden.
        moveChildren(bannerShift_);
        ::ShowWindow(frame, SW_SHOW);
        ::ShowWindow(item(IDC_BANNER), SW_SHOW);
        ::SetWindowPos(hwnd(), nullptr, expandedRect_.left, expandedRect_.top,
                       expandedRect_.right - expandedRect_.left, expandedRect_.bottom - expandedRect_.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    bannerVisible_ = visible;
    ::InvalidateRect(hwnd(), nullptr, TRUE);
}

// The caller owns the returned menu bar. Its first submenu is the popup.
HMENU CTrayDlg::buildTrayMenu() const {
    // Separate templates serve the monitor-on and monitor-off states.
    HMENU menu = ::LoadMenuW(app_.resources(), MAKEINTRESOURCEW(monitorOff_ ? IDR_MENU_MONITOR_OFF
                                                                          : IDR_MENU_MONITOR_ON));
    HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (!popup) {
        if (menu) ::DestroyMenu(menu);
        return nullptr;
    }
    if (!monitorOff_) {
        // IDS_MENU_OPEN's "%1" becomes the application's name. An empty text leaves the template's
        // item.
        const std::string text = app_.loadString(IDS_MENU_OPEN, app_.name().c_str());
        if (!text.empty()) win::ModifyMenuText(popup, ID_TRAY_OPEN, MF_BYCOMMAND, ID_TRAY_OPEN, text);
    } else if (params_.hideConfigureCommand) {
        ::DeleteMenu(popup, ID_TRAY_CONFIGURE, MF_BYCOMMAND);
    }
    // After the text: replacing an item's text also clears its default state.
    ::SetMenuDefaultItem(popup, monitorOff_ ? ID_TRAY_CHECK_UPDATES : ID_TRAY_OPEN, FALSE);
    // Returned whole, so DestroyMenu in showTrayMenu frees the popup with it.
    return menu;
}

void CTrayDlg::showTrayMenu() {
    // Opening the menu clears the engine's report flag first.
    app_.services().engine->clearReportFlag();
    HMENU menu = buildTrayMenu();
    if (!menu) return;
    // The window must be in the foreground for the menu to close on a click elsewhere. With the
    // icon hidden this is skipped.
    if (!params_.hideTrayIcon) ::SetForegroundWindow(hwnd());
    POINT at;
    ::GetCursorPos(&at);
    ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd(), nullptr);
    // Without this the menu would not close when the user clicks elsewhere.
    ::PostMessageA(hwnd(), WM_NULL, 0, 0);
    ::DestroyMenu(menu);
}

// The tray icon's callback passes the mouse or keyboard message in lParam.
void CTrayDlg::onTrayIcon(UINT mouseMessage) {
    switch (mouseMessage) {
        // A single left click only brings the window forward.
        case WM_LBUTTONUP:
            ::SetForegroundWindow(hwnd());
            break;
        case WM_LBUTTONDBLCLK:
        case kNinSelect:
        case kNinKeySelect:  // Enter or space on the focused icon
            // With the monitor off there is no window to show, so selecting the icon runs an
            // update check.
            if (monitorOff_) {
                ::SendMessageA(hwnd(), WM_COMMAND, ID_TRAY_CHECK_UPDATES, 0);
                break;
            }
            // Marks the window as wanted, so a later monitor start shows it.
            showOnMonitorStart_ = true;
            app_.services().engine->clearReportFlag();
            if (!::IsWindowVisible(hwnd())) ::ShowWindow(hwnd(), SW_SHOW);
            ::SetForegroundWindow(hwnd());
            break;
        // Any other message is ignored.
        case WM_RBUTTONDOWN:
        case WM_CONTEXTMENU:  // Shift+F10 or the menu key on the focused icon
            showTrayMenu();
            break;
    }
}

// Reached from the tray menu, the system menu, Open with the monitor off, and selecting the icon
// while off.
void CTrayDlg::checkForUpdates() {
    ::SetForegroundWindow(hwnd());
    const UpdateRunResult r = app_.services().updates->run(false, false, hwnd(), std::string());
    // A runner that is not set up is reported in a box owned by this dialog.
    if (r.code == CUpdateRunner::NotSetUp) app_.messageBox(IDS_ERR_UPDATE_SETUP, MB_OK | MB_ICONEXCLAMATION, nullptr, hwnd());
    if (r.code == CUpdateRunner::Restart) app_.restartWindows();
    // An exit asked for by the runner shuts down directly, without going through forwardCommand.
    if (r.exitRequested) ::SendMessageA(hwnd(), WM_TRAY_SHUTDOWN, 0, 0);
}

// Passes first as true for the first timer's check and false for the periodic checks.
void CTrayDlg::runAutomaticCheck(bool first) {
    const UpdateRunResult r = app_.services().updates->run(true, false, hwnd(), std::string());
    if (r.code == CUpdateRunner::Restart) app_.restartWindows();
    if (r.exitRequested) {
        ::SendMessageA(hwnd(), WM_TRAY_SHUTDOWN, 0, 0);
        return;
    }
    // Exit after check applies only to the first check.
    if (first && params_.exitAfterCheck) {
        // Through the exit command, so that an update wizard the user has open can refuse.
        ::SendMessageA(hwnd(), WM_COMMAND, ID_TRAY_EXIT, 0);
        return;
    }
    int interval = 0;
    // Only the first check starts the periodic timer. It keeps firing because kTimerCheck is not
    // killed in onTimer.
    if (first && banners_.updateInterval(&interval) && interval > 0)
        ::SetTimer(hwnd(), kTimerCheck, MinutesToMs(interval), nullptr);
}

void CTrayDlg::onTimer(UINT_PTR id) {
    switch (id) {
        // A one-shot 250 ms timer that only sets timer1Elapsed_.
        case kTimerStarted:
            ::KillTimer(hwnd(), kTimerStarted);
            timer1Elapsed_ = true;
            break;
        case kTimerAgent:
            app_.services().engine->poll();
            break;
        // One-shot, killed before the check so a check that runs long cannot fire it again.
        case kTimerFirstCheck:
            ::KillTimer(hwnd(), kTimerFirstCheck);
            runAutomaticCheck(true);
            break;
        case kTimerCheck:
            runAutomaticCheck(false);
            break;
        case kTimerFlash: {
            // Each 250 ms tick advances the flash, given whether the engine's threshold is still
            // exceeded.
            const kmtray::FlashSequence::Step step = flash_.step(app_.services().engine->thresholdExceeded());
            // When the sequence ends the timer stops, and that step's icon stays.
            if (!step.running) ::KillTimer(hwnd(), kTimerFlash);
            setTrayIcon(step.icon);
            break;
        }
    }
}

bool CTrayDlg::onCommand(WORD id, WORD, HWND) {
    switch (id) {
        // The update runner may take the command while its wizard is open. Only when it does not
        // does the tray shut down.
        case ID_TRAY_EXIT:
        case ID_TRAY_EXIT_UPDATE:
            if (!app_.services().updates->forwardCommand(id)) shutdownTray();
            return true;
        // With the monitor on, this shows the window and restores it from minimised.
        case ID_TRAY_OPEN:
            if (monitorOff_) {
                checkForUpdates();
                return true;
            }
            showOnMonitorStart_ = true;
            if (!::IsWindowVisible(hwnd())) ::ShowWindow(hwnd(), SW_SHOW);
            if (::IsIconic(hwnd())) ::ShowWindow(hwnd(), SW_RESTORE);
            return true;
        case ID_TRAY_CHECK_UPDATES:
            checkForUpdates();
            return true;
        case ID_TRAY_ABOUT:
            app_.services().dialogs->showAbout(hwnd());
            return true;
        case ID_TRAY_CONFIGURE: {
            // Cancelling the configure dialog leaves the launch mode as it is.
            int mode = kmtray::kLaunchUndecided;
            if (app_.services().dialogs->showConfigure(hwnd(), &mode))
                applyLaunchMode(static_cast<kmtray::LaunchMode>(mode));
            return true;
        }
        case IDC_BTN_OPTIONS: {
            IMonitorEngine& engine = *app_.services().engine;
            // The engine is told before and after the options dialog, and optionsChanged runs only
            // when it closed with OK.
            engine.optionsOpening();
            if (app_.services().dialogs->showOptions(hwnd(), engine.storageVolume())) engine.optionsChanged();
            return true;
        }
        case IDC_BTN_FIND_PRODUCT:
            OpenRegionPage(app_, hwnd(), std::string(), "retail");
            return true;
        case IDC_BTN_ABOUT_BACKUP:
            app_.services().pages->open(updates::OnlinePage::AboutBackup, aboutBackupUrl_, hwnd());
            return true;
        case IDC_BTN_DETAILS:
            app_.services().pages->open(updates::OnlinePage::Questions, detailsUrl_, hwnd());
            return true;
        case ID_TRAY_FEEDBACK: {
            std::string address;
            // Without a configured address nothing happens, and a missing browser is reported by
            // OpenInBrowser.
            if (banners_.feedbackAddress(&address)) OpenInBrowser(app_, address, hwnd());
            return true;
        }
        // The check box's new state both resizes the window and is saved.
        case IDC_HIDE_BANNER: {
            const bool hide = ::IsDlgButtonChecked(hwnd(), IDC_HIDE_BANNER) == BST_CHECKED;
            setBannerVisible(!hide);
            banners_.setHideBanner(hide);
            return true;
        }
        // The OEM menu item and the logo both open oemUrl_, and an empty address does nothing.
        case ID_TRAY_OEM:
        case IDC_OEM_LOGO:
            if (!oemUrl_.empty()) ::ShellExecuteA(hwnd(), "open", oemUrl_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return true;
        case IDOK:
            return true;  // Enter does nothing
        case IDCANCEL:
            ::ShowWindow(hwnd(), SW_HIDE);  // Escape only hides this window
            return true;
    }
    return false;
}

// Returns true with *result set when it handles a message, and false to leave the message to
// default processing.
bool CTrayDlg::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    // The kTaskbarCreated test rules out a failed registration's 0, which would otherwise match
    // WM_NULL.
    if (msg == kTaskbarCreated && kTaskbarCreated) {
        // Explorer restarted: its notification area forgot the icon.
        if (!params_.hideTrayIcon) addTrayIcon();
        // Returns false so default processing still sees the broadcast.
        return false;
    }
    switch (msg) {
        case WM_TRAY_ICON:
            onTrayIcon(static_cast<UINT>(lp));
            *result = TRUE;
            return true;
        case WM_TRAY_SHUTDOWN:
            shutdownTray();
            *result = TRUE;
            return true;
        case WM_TRAY_ATTENTION:
            setTrayIcon(flash_.start());
            ::SetTimer(hwnd(), kTimerFlash, 250, nullptr);
            *result = TRUE;
            return true;
        // The tray's system menu entries arrive as system commands and are resent as WM_COMMAND,
        // so they act as the tray menu's items do.
        case WM_SYSCOMMAND:
            if (wp == ID_TRAY_ABOUT || wp == ID_TRAY_FEEDBACK || wp == ID_TRAY_CHECK_UPDATES ||
                wp == ID_TRAY_CONFIGURE) {
                ::SendMessageA(hwnd(), WM_COMMAND, wp, 0);
                *result = TRUE;
                return true;
            }
            // The system keeps the low four bits of wParam for its own use, so they are masked
            // before comparing. Close only hides the window.
            if ((wp & 0xFFF0) == SC_CLOSE) {
                ::ShowWindow(hwnd(), SW_HIDE);
                *result = TRUE;
                return true;
            }
            return false;
        case WM_SHOWWINDOW:
            // Each time the window is shown with the monitor on, the engine rescans.
            if (wp && !monitorOff_) app_.services().engine->rescanAll(false);
            return false;
        case WM_ERASEBKGND:
            *result = TRUE;  // painted whole in WM_PAINT
            return true;
        case WM_PAINT:
            painter_.paint(hwnd(), bannerVisible_);
            *result = TRUE;
            return true;
        // A null brush from the painter leaves the default colours.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            HBRUSH brush = painter_.controlColour(hwnd(), reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
            if (!brush) return false;
            *result = reinterpret_cast<INT_PTR>(brush);
            return true;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            // The OEM logo is an owner-drawn button that draws itself.
            if (item->CtlType == ODT_BUTTON && item->hwndItem == oemLogo_.hwnd()) {
                oemLogo_.drawItem(*item);
                *result = TRUE;
                return true;
            }
            // Any other owner-drawn button falls through to default handling.
            if (item->CtlType != ODT_STATIC) return false;
            painter_.drawOwnerStatic(hwnd(), *item, kmtray::PaletteDisplay());
            *result = TRUE;
            return true;
        }
        case WM_QUERYNEWPALETTE:
        case WM_PALETTECHANGED:
            // Palette changes this window caused itself are skipped so realising does not loop,
            // and without a palette nothing is done.
            if (!painter_.palette() || (msg == WM_PALETTECHANGED && reinterpret_cast<HWND>(wp) == hwnd()))
                return false;
            {
                // Realises the palette on a temporary DC, then the colours are rebuilt and the
                // window repainted.
                HDC dc = ::GetDC(hwnd());
                painter_.realise(dc);
                ::ReleaseDC(hwnd(), dc);
                setUpColours();
                ::InvalidateRect(hwnd(), nullptr, TRUE);
            }
            *result = TRUE;
            return true;
    }
    return false;
}

void CTrayDlg::onDestroy() {
    // The hosted buttons are released while the dialog window still exists.
    for (auto& button : buttons_) button.reset();
    if (tooltip_) ::DestroyWindow(tooltip_);
    tooltip_ = nullptr;
    // Posts WM_QUIT only while quitOnDestroy is set.
    if (params_.quitOnDestroy) ::PostQuitMessage(0);
}

void CTrayDlg::setUpControls() {
    // Without its bitmaps the logo stays a blank owner-drawn button.
    oemLogo_.attach(hwnd(), IDC_OEM_LOGO, app_.resources(), IDC_CURSOR_LINK);
    // One font for all six buttons.
    win::ComPtr<IFontDisp> font = ButtonFont(hwnd());
    const COLORREF text = kmtray::PaletteRgb(0, 64, 128);
    for (int i = 0; i < 6; ++i) {
        const int id = kButtonIds[i];
        // Its clicks come as WM_COMMAND BN_CLICKED; without the button
        // control the placeholder stays, with its caption.
        std::unique_ptr<kmtray::CBtnEnh> button(new kmtray::CBtnEnh);
        // A button that fails to create leaves its slot null, and every user of buttons_ checks
        // for that.
        if (FAILED(button->create(hwnd(), id))) continue;
        button->setLook(app_.loadString(ButtonCaption(id)), text, font.get());
        buttons_[i] = std::move(button);
    }
}

// Does nothing for an unknown id or a button that was not created.
void CTrayDlg::setButtonCaption(int id, const std::string& caption) {
    for (int i = 0; i < 6; ++i)
        if (kButtonIds[i] == id && buttons_[i]) buttons_[i]->setCaption(caption);
}

// Called when the monitor's UI is built and again on palette messages.
void CTrayDlg::setUpColours() {
    painter_.setUpColours(app_.resources(), kmtray::ScreenBits());
    // On a low-colour display the buttons get white and light grey colours.
    if (kmtray::LowColourDisplay()) {
        for (auto& button : buttons_)
            if (button) button->setLowColour(kmtray::PaletteRgb(255, 255, 255), kmtray::PaletteRgb(192, 192, 192));
    }
}

}  // namespace kmtray
