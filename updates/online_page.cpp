/*
 * Opens one of the tray dialog's two pages. OpenOnlinePage checks that the server answers, and
 * otherwise searches kmtray's folder for a local copy. OpenInBrowser then starts the program the
 * registry names as the "open" command of .htm files, found through RegistryDefault. showMessage
 * reports a missing copy or a browser that does not start.
 */
#include "updates/online_page.h"

#include <windows.h>

#include <vector>

#include "common/language_files.h"
#include "httpclient/ovhttp.h"
#include "updates/core/update_choices.h"
#include "win32/handle.h"

namespace updates {

namespace {

std::string RegistryDefault(HKEY root, const std::string& path) {
    win::RegKey key;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};
    char value[1024] = {};
    // The buffer is zero-filled, so holding back its last byte guarantees a terminated string.
    DWORD size = sizeof value - 1;  // room for a terminator the value may lack
    DWORD type = REG_NONE;
    if (::RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    if (type == REG_EXPAND_SZ) {
        char expanded[1024] = {};
        // The length counts the terminator: 0 means failure and a value above the buffer size
        // means the text did not fit, and both give an empty string.
        const DWORD length = ::ExpandEnvironmentStringsA(value, expanded, sizeof expanded);
        return length && length <= sizeof expanded ? expanded : std::string();
    }
    return value;
}

// False when no program is registered or it does not start.
bool OpenInBrowser(const std::string& address) {
    // The default value of .htm names the file type, whose shell\open\command holds the program.
    const std::string type = RegistryDefault(HKEY_CLASSES_ROOT, ".htm");
    if (type.empty()) return false;
    const std::string command = RegistryDefault(HKEY_CLASSES_ROOT, type + "\\shell\\open\\command");
    if (command.empty()) return false;
    std::string line = BrowserCommandLine(command, address);
    // CreateProcessA takes a non-const command line, so the text is copied into a terminated,
    // writable buffer.
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Nothing waits for the browser, so both handles are closed as soon as it starts.
    if (!::CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

bool ServerAnswers(const std::string& address, const OVHTTPProxySettings* proxy) {
    OVHTTP http;
    // Without settings the connection goes direct.
    if (proxy) {
        http.UseProxyServer(true);
        http.SetProxySettings(proxy);
    }
    return http.SetURL(address.c_str()) == 0 && http.CheckConnection(5);
}

}  // namespace

const char* LocalPageBase(OnlinePage page) { return page == OnlinePage::AboutBackup ? "kmaboutbkup" : "kmfaq"; }

void OpenOnlinePage(OnlinePage page, const std::string& address, const std::string& kmtrayFolder,
                    const std::string& language, const OVHTTPProxySettings* proxy,
                    const std::function<void(unsigned)>& showMessage) {
    std::string target = address;
    if (!ServerAnswers(address, proxy)) {
        target.clear();
        // Names are tried in km::HelpPageNames's order, and the first file that exists wins.
        for (const std::string& name : km::HelpPageNames(LocalPageBase(page), language)) {
            const std::string path = kmtrayFolder + "\\" + name;
            if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
                target = path;
                break;
            }
        }
        if (target.empty()) {
            showMessage(page == OnlinePage::AboutBackup ? 32840 : 32839);
            return;
        }
    }
    if (!OpenInBrowser(target)) showMessage(32900);
}

}  // namespace updates
