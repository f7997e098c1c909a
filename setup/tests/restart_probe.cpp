// A helper of the restart test, run in the test's prefix:
//   restart_probe logon [yes|no]
//                            does what Windows does with the Startup folder at
//                            the next logon for setup's restart shortcut:
//                            prints "shortcut: DESCRIPTION|TARGET|ARGUMENTS",
//                            starts its target with its arguments and exits
//                            with that program's exit code (3 when there is
//                            no shortcut); with yes or no, watches and
//                            answers that run as drive does
//   restart_probe drive COMMAND [yes|no]
//                            runs COMMAND like a user at the screen: lists
//                            each dialog shown ("window: TITLE"), answers
//                            every question box Yes (or No; OK where it has
//                            neither) and prints it ("box: TEXT"), and
//                            watches the progress bar of setup's waiting
//                            dialog ("progress: the positions seen while it
//                            was visible"); exits with COMMAND's exit code
//   restart_probe endsession COMMAND RECORD RELEASE real|cancelled
//                            runs COMMAND and, once setup's waiting dialog is
//                            up and a stand-in has written its line to
//                            RECORD, sends the dialog WM_QUERYENDSESSION and
//                            WM_ENDSESSION as Windows ends the session, or
//                            as it does when another program refused
//                            (cancelled); prints "query: ANSWER" and
//                            "endsession: sent", then creates RELEASE (the
//                            stand-in's wait ends); exits with COMMAND's code
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

namespace {

const int kProgressBar = 1001;
const char kShortcutName[] = "Orvane Installdeck Setup.lnk";

// Starts the command line and waits for it, calling look every few
// milliseconds meanwhile; its exit code, or 5 when it did not start.
int Run(std::string line, const std::function<void()>& look) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 5;
    while (::WaitForSingleObject(info.hProcess, 5) == WAIT_TIMEOUT)
        if (look) look();
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    ::CloseHandle(info.hThread);
    return static_cast<int>(code);
}

int Drive(const char* command, const std::string& answer);

int Logon(const char* answer) {
    char folder[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathA(nullptr, folder, CSIDL_STARTUP, FALSE)) return 4;
    const std::string path = std::string(folder) + "\\" + kShortcutName;
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::printf("no shortcut\n");
        return 3;
    }
    ::CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    char description[MAX_PATH] = {}, target[MAX_PATH] = {}, arguments[MAX_PATH] = {};
    wchar_t wide[MAX_PATH] = {};
    ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                     reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(wide, STGM_READ))) {
        link->GetDescription(description, MAX_PATH);
        link->GetPath(target, MAX_PATH, nullptr, 0);
        link->GetArguments(arguments, MAX_PATH);
    }
    if (file) file->Release();
    if (link) link->Release();
    std::printf("shortcut: %s|%s|%s\n", description, target, arguments);
    std::fflush(stdout);
    ::CoUninitialize();
    // What the shell starts for it: the target with the arguments.
    if (!*target) return 5;
    const std::string command = "\"" + std::string(target) + "\" " + arguments;
    return answer ? Drive(command.c_str(), answer) : Run(command, nullptr);
}

struct Watch {
    int answer = IDYES;  // or IDNO; a box without either is answered OK
    std::set<int> positions;
    std::set<HWND> seen;
    std::set<HWND> answered;
};

std::string Texts(HWND box) {
    std::string text;
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {}, line[1024] = {};
        ::GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, "Static") == 0 && ::GetWindowTextA(child, line, sizeof line) > 0)
            text += (text.empty() ? "" : " ") + std::string(line);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

BOOL CALLBACK Look(HWND window, LPARAM value) {
    Watch& watch = *reinterpret_cast<Watch*>(value);
    char name[32] = {};
    ::GetClassNameA(window, name, sizeof name);
    if (lstrcmpA(name, "#32770") != 0 || !::IsWindowVisible(window)) return TRUE;
    if (watch.seen.insert(window).second) {
        char title[256] = {};
        ::GetWindowTextA(window, title, sizeof title);
        std::printf("window: %s\n", title);
        std::fflush(stdout);
    }
    if (HWND bar = ::GetDlgItem(window, kProgressBar)) {
        // setup's waiting dialog: watched, never answered
        if (::GetWindowLongA(bar, GWL_STYLE) & WS_VISIBLE)
            watch.positions.insert(static_cast<int>(::SendMessageA(bar, PBM_GETPOS, 0, 0)));
        return TRUE;
    }
    HWND button = ::GetDlgItem(window, watch.answer);
    if (!button) button = ::GetDlgItem(window, IDOK);
    if (button && !watch.answered.count(window)) {
        watch.answered.insert(window);
        std::printf("box: %s\n", Texts(window).c_str());
        std::fflush(stdout);
        ::PostMessageA(button, BM_CLICK, 0, 0);
    }
    return TRUE;
}

BOOL CALLBACK FindWaitingDialog(HWND window, LPARAM value) {
    char name[32] = {};
    ::GetClassNameA(window, name, sizeof name);
    if (lstrcmpA(name, "#32770") == 0 && ::IsWindowVisible(window) && ::GetDlgItem(window, kProgressBar)) {
        *reinterpret_cast<HWND*>(value) = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitingDialog() {
    HWND found = nullptr;
    ::EnumWindows(FindWaitingDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

int EndSession(const char* command, const char* record, const char* release, bool real) {
    bool sent = false;
    const int code = Run(command, [&] {
        if (sent || ::GetFileAttributesA(record) == INVALID_FILE_ATTRIBUTES) return;
        HWND dialog = WaitingDialog();
        if (!dialog) return;
        sent = true;
        DWORD_PTR answer = 0;
        if (!::SendMessageTimeoutA(dialog, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 30000, &answer))
            std::printf("query: no answer\n");
        else
            std::printf("query: %lu\n", static_cast<unsigned long>(answer));
        ::SendMessageTimeoutA(dialog, WM_ENDSESSION, real ? TRUE : FALSE, 0, SMTO_NORMAL, 30000, &answer);
        std::printf("endsession: sent\n");
        std::fflush(stdout);
        if (FILE* file = std::fopen(release, "w")) std::fclose(file);
    });
    return code;
}

int Drive(const char* command, const std::string& answer) {
    Watch watch;
    if (answer == "no") watch.answer = IDNO;
    const int code = Run(command, [&] { ::EnumWindows(Look, reinterpret_cast<LPARAM>(&watch)); });
    std::printf("progress:");
    for (int position : watch.positions) std::printf(" %d", position);
    std::printf("\n");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "logon") return Logon(argc > 2 ? argv[2] : nullptr);
    if (verb == "drive" && argc > 2) return Drive(argv[2], argc > 3 ? argv[3] : "yes");
    if (verb == "endsession" && argc > 5) return EndSession(argv[2], argv[3], argv[4], std::string(argv[5]) == "real");
    std::fprintf(stderr, "usage: restart_probe logon [yes|no] | drive COMMAND [yes|no] | endsession COMMAND RECORD RELEASE real|cancelled\n");
    return 2;
}
