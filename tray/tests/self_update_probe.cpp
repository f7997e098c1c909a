// Drives the running kmtray's update from outside, as a user does:
//   self_update_probe check   "Check for updates" from the tray menu, Next on
//                             the first page, Finish at the end, No to a
//                             question, OK to a message (a message before
//                             any wizard ends the run);
//                             prints what it saw.
//   self_update_probe running exit status 0 when a kmtray window exists.
// Each step is printed on its own line for the test to read.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <string>

#include "external/trayr/trayr_ids.h"

namespace {

const char kTrayClass[] = KM_TRAY_WINDOW_CLASS;
const int kFinishButton = 0x3025;  // the wizard's Finish button

std::string Text(HWND window) {
    char text[2048] = {};
    ::SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    std::string s(text);
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

struct Windows {
    DWORD process;
    HWND sheet = nullptr;
    HWND box = nullptr;
};

BOOL CALLBACK Collect(HWND window, LPARAM context) {
    auto* found = reinterpret_cast<Windows*>(context);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != found->process || !::IsWindowVisible(window)) return TRUE;
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    if (std::string(name) != "#32770") return TRUE;
    if (PropSheet_GetCurrentPageHwnd(window))
        found->sheet = window;
    else if (::GetDlgItem(window, IDOK) || ::GetDlgItem(window, IDNO))
        found->box = window;
    return TRUE;
}

// A message box's text: its longest static.
std::string BoxText(HWND box) {
    std::string best;
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {};
        ::GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, "Static") != 0) continue;
        const std::string text = Text(child);
        if (text.size() > best.size()) best = text;
    }
    return best;
}

int Check() {
    HWND tray = ::FindWindowA(kTrayClass, nullptr);
    if (!tray) {
        std::printf("no kmtray window\n");
        return 1;
    }
    Windows found{0};
    ::GetWindowThreadProcessId(tray, &found.process);
    ::PostMessageA(tray, WM_COMMAND, ID_TRAY_CHECK_UPDATES, 0);
    std::printf("asked kmtray to check for updates\n");
    bool sawSheet = false, pressedNext = false, pressedFinish = false;
    // A bound for a stuck run, not a measurement.
    for (int round = 0; round < 1200; ++round) {
        ::Sleep(100);
        if (!::IsWindow(tray)) {
            std::printf("kmtray exited\n");
            return 0;
        }
        found.sheet = found.box = nullptr;
        ::EnumWindows(&Collect, reinterpret_cast<LPARAM>(&found));
        if (found.box) {
            const bool question = ::GetDlgItem(found.box, IDNO) != nullptr;
            std::printf("message: %s\n", BoxText(found.box).c_str());
            std::printf("answered %s\n", question ? "No" : "OK");
            ::PostMessageA(found.box, WM_COMMAND, question ? IDNO : IDOK, 0);
            // A message (not a question such as the backup warning) before any wizard ends the run.
            if (!sawSheet && !question) {
                std::printf("no wizard\n");
                return 0;
            }
            ::Sleep(500);
            continue;
        }
        if (found.sheet) {
            sawSheet = true;
            HWND page = PropSheet_GetCurrentPageHwnd(found.sheet);
            const bool second = ::GetDlgItem(page, IDC_UPD_PROGRESS) != nullptr;
            if (!second && !pressedNext) {
                std::printf("first page: Next\n");
                ::PostMessageA(found.sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
                pressedNext = true;
            }
            HWND finish = ::GetDlgItem(found.sheet, kFinishButton);
            if (second && !pressedFinish && finish && ::IsWindowVisible(finish) && ::IsWindowEnabled(finish)) {
                ::Sleep(200);  // the outcome text is set as the first row is selected
                std::printf("second page finished: %s\n", Text(::GetDlgItem(page, IDC_UPD_DESCRIPTION)).c_str());
                ::PostMessageA(found.sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
                pressedFinish = true;
            }
            continue;
        }
        if (sawSheet) {
            // Give a message after the wizard (the restart question) its chance.
            for (int after = 0; after < 20 && !found.box; ++after) {
                ::Sleep(100);
                ::EnumWindows(&Collect, reinterpret_cast<LPARAM>(&found));
            }
            if (found.box) continue;
            std::printf("wizard closed\n");
            std::printf(::IsWindow(tray) ? "kmtray still running\n" : "kmtray exited\n");
            return 0;
        }
    }
    std::printf("gave up waiting\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (verb == "check") return Check();
    if (verb == "running") return ::FindWindowA(kTrayClass, nullptr) ? 0 : 1;
    std::fprintf(stderr, "usage: self_update_probe check|running\n");
    return 2;
}
