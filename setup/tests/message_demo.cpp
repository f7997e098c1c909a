// Shows one of setup's messages in setup's message box, in the language of
// the user's locale, for looking at it (tests/screenshot.sh):
//   message_demo NUMBER STYLE [CLOSE_AFTER_MS]
//   message_demo wait PERCENT [CLOSE_AFTER_MS]   (the waiting dialog)
// The placeholders get sample values. After CLOSE_AFTER_MS (default 4000)
// the first button is clicked. Prints the button's id.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "setup/message_dialog.h"
#include "setup/core/messages.h"
#include "setup/setup_dialog.h"
#include "setup/setup_language.h"

namespace {

DWORD g_closeAfter = 4000;

DWORD WINAPI CloseLater(void*) {
    ::Sleep(g_closeAfter);
    HWND dialog = ::FindWindowW(L"#32770", nullptr);
    for (int id : {IDOK, IDYES, IDABORT, IDRETRY})
        if (HWND b = ::GetDlgItem(dialog, id); b && ::IsWindowVisible(b)) {
            ::PostMessageW(b, BM_CLICK, 0, 0);
            break;
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: message_demo NUMBER STYLE [CLOSE_AFTER_MS]\n");
        return 2;
    }
    if (std::string(argv[1]) == "wait") {
        CSetupDlg wait("SETUP.INI");
        if (!wait.Create(nullptr)) return 2;
        wait.ShowProgress(static_cast<int>(std::strtol(argv[2], nullptr, 0)));
        const DWORD until = ::GetTickCount() + (argc > 3 ? std::strtoul(argv[3], nullptr, 0) : 4000);
        while (::GetTickCount() < until) {
            win::MessageLoop::pumpPending();
            ::Sleep(20);
        }
        return 0;
    }
    const unsigned number = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 0));
    const UINT style = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
    if (argc > 3) g_closeAfter = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0));
    std::string text, caption;
    if (!LoadSetupMessage(number, text) || !LoadSetupMessage(kMsgTitle, caption)) return 2;
    char version[64];
    std::snprintf(version, sizeof version, text.c_str(), "2.0");  // message 13's "%s"
    if (number == kMsgInstallerTooOld) text = version;
    ReplacePlaceholders({"_OLD_PRODUCT_NAME_,Keepmark 1.0", "_PRODUCT_NAME_,Keepmark", "_PRODUCT_VERSION_,2.0.1",
                         "_NUMBER_,1"},
                        text);
    ::CloseHandle(::CreateThread(nullptr, 0, &CloseLater, nullptr, 0, nullptr));
    std::printf("%d\n", SetupMessageBox(nullptr, text, caption, style));
    return 0;
}
