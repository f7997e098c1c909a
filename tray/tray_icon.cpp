/*
 * Wraps one shell notification-area icon. Each call builds a fresh record keyed by the owning
 * window and icon id, fills in only the flagged fields, and passes it to Shell_NotifyIconW to add,
 * modify or delete the icon. added_ records whether the add succeeded, and remove clears it.
 */
#include "tray/tray_icon.h"

#include <cstring>

#include "tray/core/tray_core.h"
#include "win32/strings.h"

namespace kmtray {

NOTIFYICONDATAW CTrayIcon::record(UINT flags) const {
    NOTIFYICONDATAW data = {};
    // The version-1 size has the shell read only the original fields, so the tip must fit that
    // record's short buffer.
    data.cbSize = NOTIFYICONDATAW_V1_SIZE;
    data.hWnd = window_;
    data.uID = id_;
    data.uFlags = flags;
    return data;
}

void CTrayIcon::SetRecordTip(NOTIFYICONDATAW& data, const std::string& tip) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units");
    const std::wstring wide = win::Utf8ToWide(tip);
    const std::u16string cut = kmtray::CutToUtf16Units(std::u16string(wide.begin(), wide.end()), kTrayTipUnits);
    static_assert(sizeof data.szTip / sizeof data.szTip[0] > kTrayTipUnits, "room for the tip and its terminator");
    // Copies size()+1 units so the terminator comes along; the static_assert above keeps this
    // within szTip.
    std::memcpy(data.szTip, cut.c_str(), (cut.size() + 1) * sizeof(char16_t));
}

bool CTrayIcon::add(HICON icon, const std::string& tip) {
    NOTIFYICONDATAW data = record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = icon;
    SetRecordTip(data, tip);
    added_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return added_;
}

void CTrayIcon::setIcon(HICON icon) {
    NOTIFYICONDATAW data = record(NIF_ICON);
    data.hIcon = icon;
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void CTrayIcon::setTip(const std::string& tip) {
    NOTIFYICONDATAW data = record(NIF_TIP);
    SetRecordTip(data, tip);
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void CTrayIcon::remove() {
    NOTIFYICONDATAW data = record(0);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = false;
}

}  // namespace kmtray
