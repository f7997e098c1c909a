#include "configure_dlg.h"

#include <cstdint>

#include "common/policy_reader.h"
#include "external/trayr/trayr_ids.h"
#include "tray/admin_note.h"
#include "tray/core/launch_decision.h"
#include "tray/proxy_settings.h"
#include "tray/settings.h"
#include "win32/handle.h"
#include "win32/strings.h"
#include "win32/ui_text.h"

namespace kmtray {

namespace {

const int kProxyControls[] = {IDC_CFG_PROXY_ADDR, IDC_CFG_PROXY_PORT, IDC_CFG_PROXY_LOGIN, IDC_CFG_ADDR_LABEL,
                              IDC_CFG_PORT_LABEL};
const int kLoginControls[] = {IDC_CFG_PROXY_USER, IDC_CFG_PROXY_PASSWORD, IDC_CFG_USER_LABEL,
                              IDC_CFG_PASSWORD_LABEL};

// "LaunchMode" with read access only, so that a user without write access
// still sees the stored mode; 0 when it cannot be read.
int StoredLaunchMode() {
    win::RegKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return 0;
    std::int32_t mode = 0;
    DWORD size = sizeof mode, type = 0;
    if (::RegQueryValueExA(key.get(), "LaunchMode", nullptr, &type, reinterpret_cast<BYTE*>(&mode), &size) !=
            ERROR_SUCCESS ||
        size != sizeof mode)
        return 0;
    return mode;
}

}  // namespace

INT_PTR CConfigureDlg::show(HINSTANCE resources, HWND owner) {
    resources_ = resources;
    return run(resources, IDD_CONFIGURE, owner);
}

// The proxy's values are kept in the ANSI code page (the registry's and the
// HTTP client's narrow texts); the fields show them as they are.
std::string CConfigureDlg::text(int id) const { return win::Utf8ToAnsi(win::ItemText(hwnd(), id)); }

BOOL CConfigureDlg::onInitDialog() {
    std::uint32_t fixedMode = 0;
    modeFixed_ = policy::ReadNumber(policy::Id::LaunchMode, &fixedMode);
    const int mode = modeFixed_ ? static_cast<int>(fixedMode) : StoredLaunchMode();
    ::CheckRadioButton(hwnd(), IDC_CFG_UPDATES_ONLY, IDC_CFG_NEVER,
                       mode == kmtray::kLaunchMonitorOff ? IDC_CFG_UPDATES_ONLY
                       : modeFixed_ && mode == kmtray::kLaunchOff ? IDC_CFG_NEVER
                                                                  : IDC_CFG_MONITOR);
    for (int id : {IDC_CFG_PROXY_ADDR, IDC_CFG_PROXY_PORT, IDC_CFG_PROXY_USER, IDC_CFG_PROXY_PASSWORD})
        ::SendDlgItemMessageW(hwnd(), id, EM_LIMITTEXT, proxy::kMaxText, 0);
    for (int id : kProxyControls) ::EnableWindow(item(id), FALSE);
    for (int id : kLoginControls) ::EnableWindow(item(id), FALSE);

    // The stored values fill the fields even while the proxy or its login is
    // off: OK writes the fields back, and must not wipe what the user keeps there.
    // What Group Policy fixes is shown in place of the stored value.
    const bool read = proxy::ReadStoredProxyValues(&stored_);
    useFixed_ = policy::IsFixed(policy::Id::UseProxy);
    addressFixed_ = policy::IsFixed(policy::Id::ProxyAddr);
    portFixed_ = policy::IsFixed(policy::Id::ProxyPort);
    settings::ProxySettings stored = stored_;
    if (proxy::ApplyPolicy(&stored) || read) {
        win::SetItemText(hwnd(), IDC_CFG_PROXY_ADDR, win::AnsiToUtf8(stored.address));
        win::SetItemText(hwnd(), IDC_CFG_PROXY_PORT, win::AnsiToUtf8(stored.port));
        win::SetItemText(hwnd(), IDC_CFG_PROXY_USER, win::AnsiToUtf8(stored.user));
        win::SetItemText(hwnd(), IDC_CFG_PROXY_PASSWORD, win::AnsiToUtf8(stored.password));
    }
    if (stored.useLogin) ::CheckDlgButton(hwnd(), IDC_CFG_PROXY_LOGIN, BST_CHECKED);
    if (stored.useProxy) {
        ::CheckDlgButton(hwnd(), IDC_CFG_USE_PROXY, BST_CHECKED);
        // The login box opens enabled with the proxy, as ticking the proxy
        // box would leave it: otherwise a stored proxy without a login could
        // only get one after the proxy box was cleared and ticked again.
        for (int id : kProxyControls) ::EnableWindow(item(id), TRUE);
        if (stored.useLogin)
            for (int id : kLoginControls) ::EnableWindow(item(id), TRUE);
    }
    holdFixed();
    if (modeFixed_ || useFixed_ || addressFixed_ || portFixed_) kmtray::ShowAdminNote(hwnd(), resources_);
    return TRUE;
}

// What Group Policy fixes stays disabled whatever the boxes say.
void CConfigureDlg::holdFixed() {
    if (modeFixed_)
        for (int id : {IDC_CFG_UPDATES_ONLY, IDC_CFG_MONITOR, IDC_CFG_NEVER}) ::EnableWindow(item(id), FALSE);
    if (useFixed_) ::EnableWindow(item(IDC_CFG_USE_PROXY), FALSE);
    if (addressFixed_)
        for (int id : {IDC_CFG_PROXY_ADDR, IDC_CFG_ADDR_LABEL}) ::EnableWindow(item(id), FALSE);
    if (portFixed_)
        for (int id : {IDC_CFG_PROXY_PORT, IDC_CFG_PORT_LABEL}) ::EnableWindow(item(id), FALSE);
}

void CConfigureDlg::applyProxyRule() {
    const BOOL on = ::IsDlgButtonChecked(hwnd(), IDC_CFG_USE_PROXY) == BST_CHECKED;
    for (int id : kProxyControls) ::EnableWindow(item(id), on);
    holdFixed();
    applyLoginRule();
}

void CConfigureDlg::applyLoginRule() {
    const BOOL on = ::IsWindowEnabled(item(IDC_CFG_PROXY_LOGIN)) &&
                    ::IsDlgButtonChecked(hwnd(), IDC_CFG_PROXY_LOGIN) == BST_CHECKED;
    for (int id : kLoginControls) ::EnableWindow(item(id), on);
}

void CConfigureDlg::keepPortDigits() {
    std::string port = text(IDC_CFG_PROXY_PORT);
    if (port.empty() || (port.back() >= '0' && port.back() <= '9')) return;
    ::MessageBeep(MB_OK);
    port.pop_back();
    // Setting the text comes back here once more, with a digit or nothing last.
    win::SetItemText(hwnd(), IDC_CFG_PROXY_PORT, win::AnsiToUtf8(port));
    const LPARAM end = static_cast<LPARAM>(port.size());
    ::SendDlgItemMessageW(hwnd(), IDC_CFG_PROXY_PORT, EM_SETSEL, end, end);
}

bool CConfigureDlg::onCommand(WORD id, WORD code, HWND) {
    switch (id) {
        case IDC_CFG_USE_PROXY:
            if (code == BN_CLICKED) applyProxyRule();
            return true;
        case IDC_CFG_PROXY_LOGIN:
            if (code == BN_CLICKED) applyLoginRule();
            return true;
        case IDC_CFG_PROXY_PORT:
            if (code == EN_CHANGE) keepPortDigits();
            return true;
        case IDOK:
            save();
            end(IDOK);
            return true;
    }
    return false;
}

void CConfigureDlg::save() {
    int mode = 1;
    if (::IsDlgButtonChecked(hwnd(), IDC_CFG_UPDATES_ONLY) == BST_CHECKED)
        mode = 0;
    else if (::IsDlgButtonChecked(hwnd(), IDC_CFG_NEVER) == BST_CHECKED)
        mode = 3;
    // A mode fixed by policy is neither stored nor handed back: nothing changes.
    if (!modeFixed_ && settings::WriteInt("LaunchMode", mode) && mode_) *mode_ = mode;
    // The proxy is saved even when the mode could not be; what the policy
    // fixes is written back as it was stored.
    WriteProxySettings(useFixed_ ? stored_.useProxy : ::IsDlgButtonChecked(hwnd(), IDC_CFG_USE_PROXY) == BST_CHECKED,
                       ::IsDlgButtonChecked(hwnd(), IDC_CFG_PROXY_LOGIN) == BST_CHECKED,
                       addressFixed_ ? stored_.address : text(IDC_CFG_PROXY_ADDR),
                       portFixed_ ? stored_.port : text(IDC_CFG_PROXY_PORT), text(IDC_CFG_PROXY_USER),
                       text(IDC_CFG_PROXY_PASSWORD));
}

}  // namespace kmtray
