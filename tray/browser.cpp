/*
 * Opens web pages in the browser that the registry links to .htm documents, and sends the region
 * dialog's chosen address there. OpenInBrowser follows HKEY_CLASSES_ROOT\.htm to a document class,
 * reads that class's shell\open\command, takes the program out of it with BrowserProgram, checks
 * that the file exists and starts it with the address as its only argument. Every failed step
 * shows the no-browser message and returns false. OpenRegionPage asks the app's region service
 * first and only reaches OpenInBrowser when the dialog is confirmed and gives an address.
 */
#include "tray/browser.h"

#include "external/trayr/trayr_ids.h"
#include "tray/core/tray_core.h"

namespace kmtray {

void OpenRegionPage(const ITrayApp& app, HWND owner, const std::string& product, const std::string& type,
                    const std::string& language, const std::string& oem) {
    std::string address;
    // A false return from show means the dialog was not confirmed, so nothing further is shown.
    if (!app.services().region->show(owner, product, type, language, oem, &address)) return;
    if (!address.empty())
        OpenInBrowser(app, address, owner);
    else
        app.messageBox(IDS_NO_REGION_ADDRESS, MB_OK | MB_ICONEXCLAMATION, nullptr, owner);
}

bool OpenInBrowser(const ITrayApp& app, const std::string& address, HWND owner) {
    auto fail = [&app, owner] {
        app.messageBox(IDS_ERR_NO_BROWSER, MB_OK | MB_ICONEXCLAMATION, nullptr, owner);
        return false;
    };
    char docClass[260] = {};
    LONG size = sizeof docClass;
    // RegQueryValueA reads the key's default value; a class name that reads as empty counts as no
    // browser.
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", docClass, &size) != ERROR_SUCCESS || !docClass[0]) return fail();
    char command[1024] = {};
    size = sizeof command;
    const std::string key = std::string(docClass) + "\\shell\\open\\command";
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), command, &size) != ERROR_SUCCESS) return fail();
    const std::string program = kmtray::BrowserProgram(command);
    if (program.empty() || ::GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES) return fail();
    const std::string arguments = " " + address;
    // The address travels as the argument text; it never becomes a command.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    std::string line = "\"" + program + "\"" + arguments;
    if (!::CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return fail();
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

}  // namespace kmtray
