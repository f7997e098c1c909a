/*
 * Builds the internal-error text and shows it. The quiet flag is read once from the command line,
 * and a quiet reporter neither logs nor shows anything.
 */
#include "setup_error_reporter.h"

#include <cstdio>

#include "setup/core/command_line.h"
#include "setup/message_dialog.h"
#include "setup/core/messages.h"
#include "setup/setup_language.h"
#include "setup/core/setup_log.h"

// Falls back to English when the message cannot be loaded. Location 0x12 with hr 0x80004005 gives
// "0012" and "80004005".
std::string InternalErrorText(std::uint16_t location, std::uint32_t hr) {
    std::string text;
    if (!LoadSetupMessage(kMsgInternalErrorText, text)) text = "Error Code: %04X.%08X";
    char where[8], result[12];
    std::snprintf(where, sizeof where, "%04X", static_cast<unsigned>(location));
    std::snprintf(result, sizeof result, "%08X", static_cast<unsigned>(hr));
    ReplacePlaceholders({std::string("%04X,") + where, std::string("%08X,") + result}, text);
    return text;
}

// Read once, without the setup description: errors while it loads count too.
SetupErrorReporter::SetupErrorReporter(const std::string& commandLine) {
    // This parse runs without the setup description, so errors raised while it loads are reported
    // the same way.
    CSetupCommandLine line;
    line.ParseWithoutSetupData(ArgumentsOf(commandLine).c_str());
    quiet_ = line.AsksNoQuestions();
}

// Returning here skips the log lines too.
void SetupErrorReporter::ReportInternalError(std::uint16_t location, std::uint32_t hr, void* owner) {
    if (quiet_) return;
    const std::string text = InternalErrorText(location, hr);
    std::string caption;
    if (!LoadSetupMessage(kMsgInternalErrorCaption, caption)) caption = "Internal Error";
    SetupLog("Internal Error");
    SetupLog(text);
    SetupMessageBox(static_cast<HWND>(owner), text, caption, MB_ICONERROR | MB_SETFOREGROUND);
}
