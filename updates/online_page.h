// The tray dialog's two links: the page on the web when the server answers,
// otherwise its copy in kmtray's folder (in the user's language when there
// is one), both opened with the program registered for .htm files.
#pragma once
#include <functional>
#include <string>

class OVHTTPProxySettings;

namespace updates {

enum class OnlinePage { AboutBackup, Questions };

// "kmaboutbkup" or "kmfaq": the local copy is this name with the language
// code, else without (km::HelpPageNames).
const char* LocalPageBase(OnlinePage page);

// language: "BuildLang", whose copy of the page is taken when it is there.
// proxy: the settings when a proxy is in use, otherwise none. showMessage
// gets 32840 (about-backup) or 32839 (questions) when the local copy is
// missing too, and 32900 when no program opens .htm files.
void OpenOnlinePage(OnlinePage page, const std::string& address, const std::string& kmtrayFolder,
                    const std::string& language, const OVHTTPProxySettings* proxy,
                    const std::function<void(unsigned)>& showMessage);

}  // namespace updates
