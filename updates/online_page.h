// The tray dialog's two links: the page on the web when the server answers,
// otherwise its copy in kmtray's folder, both opened with the program
// registered for .htm files.
#pragma once
#include <functional>
#include <string>

class OVHTTPProxySettings;

namespace updates {

enum class OnlinePage { AboutBackup, Questions };

// "kmaboutbkup.htm" or "kmfaq.htm".
const char* LocalPageName(OnlinePage page);

// proxy: the settings when a proxy is in use, otherwise none. showMessage
// gets 32840 (about-backup) or 32839 (questions) when the local copy is
// missing too, and 32900 when no program opens .htm files.
void OpenOnlinePage(OnlinePage page, const std::string& address, const std::string& kmtrayFolder,
                    const OVHTTPProxySettings* proxy, const std::function<void(unsigned)>& showMessage);

}  // namespace updates
