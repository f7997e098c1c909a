// The pages kmtray opens in the user's browser.
#pragma once
#include <windows.h>

#include <string>

#include "tray/services.h"

namespace kmtray {

// Opens address in the browser registered for .htm documents; message 32900
// from app when there is none. False when it could not.
bool OpenInBrowser(const ITrayApp& app, const std::string& address, HWND owner = nullptr);
// app's region dialog; once confirmed, its page in the browser, or message
// 32843 when it gave no address.
void OpenRegionPage(const ITrayApp& app, HWND owner, const std::string& product, const std::string& type,
                    const std::string& language = std::string(), const std::string& oem = std::string());

}  // namespace kmtray
