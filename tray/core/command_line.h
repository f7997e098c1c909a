// kmtray's command line: switches split at blanks, "name=value" tokens,
// names compared without regard to case. Pure code, built natively too.
#pragma once
#include <string>

namespace kmtray {

struct TrayOptions {
    bool startHidden = true;
    bool exitRunning = false;
    bool autoStart = false;
    bool unattended = false;
    bool updateOnly = false;
    std::string updateType = "update";
    std::string productArg;
    std::string languageArg;
    std::string oemArg;
    std::string versionArg;  // "/v": kept, not used
    bool launchOverrideGiven = false;
    int launchOverride = -1;
    int remindDays = -1;
};

// Fills options from the command line text (without the program name).
// False when "/u" was given and the update type ended up empty.
bool ParseTrayCommandLine(const char* text, TrayOptions& options);

// The product configuration's override wins over the command line's;
// -1 means none was configured.
void ApplyConfiguredOverride(TrayOptions& options, int overrideLaunchMode, int overrideRemindDays);

// The leading decimal digits of text as a number (0 when there are none),
// held below 2^31 so that a long run of digits cannot overflow.
int LeadingNumber(const char* text);

}  // namespace kmtray
