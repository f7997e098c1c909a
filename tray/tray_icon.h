// The tray icon: the one owner of its shell record (NOTIFYICONDATAW), one
// call per operation. Always the record's first version (152 bytes), which
// every system reads; its tip holds 63 UTF-16 units and a terminator.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace kmtray {

class CTrayIcon {
public:
    CTrayIcon(UINT id, UINT callbackMessage) : id_(id), callbackMessage_(callbackMessage) {}

    // The window whose messages the icon sends; set before the first add.
    void setWindow(HWND window) { window_ = window; }
    // Adds the icon (also again, after Explorer restarted); true when the
    // shell said it took it.
    bool add(HICON icon, const std::string& tip);
    void setIcon(HICON icon);
    void setTip(const std::string& tip);
    // Deletes the icon whatever add reported: the shell may show it all the same.
    void remove();

    bool added() const { return added_; }
    UINT id() const { return id_; }

    // Puts tip (UTF-8) into the record, cut to what the first version holds
    // without splitting a surrogate pair.
    static void SetRecordTip(NOTIFYICONDATAW& data, const std::string& tip);

private:
    NOTIFYICONDATAW record(UINT flags) const;

    UINT id_;
    UINT callbackMessage_;
    HWND window_ = nullptr;
    bool added_ = false;
};

}  // namespace kmtray
