#include "tray/tray_icon.h"

#include <cstring>

#include "tray/core/tray_core.h"

namespace kmtray {

NOTIFYICONDATAA CTrayIcon::record(UINT flags) const {
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = window_;
    data.uID = id_;
    data.uFlags = flags;
    return data;
}

void CTrayIcon::SetRecordTip(NOTIFYICONDATAA& data, const std::string& tip) {
    const std::string cut =
        kmtray::CutToBytes(tip, kmtray::kTrayTipBytes, [](unsigned char c) { return ::IsDBCSLeadByte(c) != FALSE; });
    static_assert(sizeof data.szTip > kmtray::kTrayTipBytes, "room for the tip and its terminator");
    std::memcpy(data.szTip, cut.c_str(), cut.size() + 1);
}

bool CTrayIcon::add(HICON icon, const std::string& tip) {
    NOTIFYICONDATAA data = record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = icon;
    SetRecordTip(data, tip);
    added_ = ::Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
    return added_;
}

void CTrayIcon::setIcon(HICON icon) {
    NOTIFYICONDATAA data = record(NIF_ICON);
    data.hIcon = icon;
    ::Shell_NotifyIconA(NIM_MODIFY, &data);
}

void CTrayIcon::setTip(const std::string& tip) {
    NOTIFYICONDATAA data = record(NIF_TIP);
    SetRecordTip(data, tip);
    ::Shell_NotifyIconA(NIM_MODIFY, &data);
}

void CTrayIcon::remove() {
    NOTIFYICONDATAA data = record(0);
    ::Shell_NotifyIconA(NIM_DELETE, &data);
    added_ = false;
}

}  // namespace kmtray
