/*
 * Builds the restarted run's arguments and the single-instance mutex name, both by plain string
 * edits with no system calls.
 */
#include "setup/core/restart_settings.h"

#include "setup/core/command_line.h"

void AdjustRestartArguments(int copyState, std::string& arguments) {
    const std::size_t at = arguments.find("/~");
    if (at == std::string::npos) {
        if (copyState == CSetupCommandLine::kCopyCopied) arguments += " /~";
        if (copyState == CSetupCommandLine::kCopyFailed) arguments += " /~-";
    } else if (at + 2 < arguments.size() && arguments[at + 2] == '-') {
        // Blanking the "-" keeps the string's length, so "/~- /q" becomes "/~  /q" rather than "/~
        // /q".
        arguments[at + 2] = ' ';
    }
}

std::string InstanceMutexName(const std::string& setupFileName, bool global) {
    std::string name = setupFileName;
    for (char& c : name)
        if (c == '\\') c = '_';
    return (global ? "Global\\SETUP " : "SETUP ") + name;
}
