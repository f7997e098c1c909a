// The restart shortcut: "Orvane Installdeck Setup.lnk" in the user's Startup
// folder makes Windows start setup again after a restart. Its description
// is a marker; a shortcut with another marker belongs to another setup and
// is never changed. A failing shell call shows a coded message box (owner:
// window) and the operation answers false. COM must be initialized on the
// calling thread.
#pragma once
#include <windows.h>

#include <string>

struct ShortcutParts {
    std::string target, arguments, description;
};

// Answers true when the shortcut now exists with marker, program and
// arguments.
bool HookReboot(HWND window, const std::string& marker, const std::string& program, const std::string& arguments);
// Answers true when a shortcut with marker was found and deleted.
bool UnhookReboot(HWND window, const std::string& marker);
// Reads a shortcut file; false, quietly, when there is none.
bool ReadShortcut(HWND window, const std::string& path, ShortcutParts& parts);
// The shortcut's path; false (after the coded message box) when the Startup
// folder cannot be had.
bool RestartShortcutPath(HWND window, std::string& path);

// The coded message box's text: "Error Code: %04X.%08X" from the string table.
std::string ShortcutErrorText(unsigned code, HRESULT hr);
