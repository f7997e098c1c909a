// How the program reports an internal error: message 3 with the location and
// the HRESULT, under message 2, logged and shown in setup's message box,
// unless the command line asks for a quiet run.
#pragma once
#include <windows.h>

#include <string>

#include "setup/core/internal_error.h"

// "Error Code: %04X.%08X" in the user's language with the numbers put in;
// the table's text is never used as a format.
std::string InternalErrorText(std::uint16_t location, std::uint32_t hr);

class SetupErrorReporter : public InternalErrorReporter {
public:
    // commandLine: the whole process command line; quiet when its arguments
    // ask no questions (CSetupCommandLine::AsksNoQuestions).
    explicit SetupErrorReporter(const std::string& commandLine = ::GetCommandLineA());
    void ReportInternalError(std::uint16_t location, std::uint32_t hr, void* owner) override;

private:
    bool quiet_;
};
