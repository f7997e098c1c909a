/*
 * Turns the tray's command-line text into TrayOptions. ParseTrayCommandLine splits the text at
 * spaces and tabs, and ApplyToken matches the part of each token before its first '=' against the
 * switch names without regard to case, then sets a flag or stores the part after '='. The four
 * launch switches record a mode through SetOverride. ApplyConfiguredOverride runs after parsing,
 * so a configured mode replaces whatever the command line chose, and unknown switches are ignored.
 */
#include "command_line.h"

#include <cctype>
#include <cstring>

namespace kmtray {

namespace {

// The lengths are compared first, so "/o" never matches "/ou". Each character goes to tolower as
// an unsigned char, so bytes above 127 are never passed as negative values.
bool SameName(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void SetOverride(TrayOptions& options, int mode) {
    options.launchOverrideGiven = true;
    options.launchOverride = mode;
}

// Without '=' the name is the whole token and the value is empty, so "/p" stores an empty product.
// A switch given twice keeps its last value.
void ApplyToken(const std::string& token, TrayOptions& o) {
    const size_t eq = token.find('=');
    const std::string name = token.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : token.substr(eq + 1);
    if (SameName(name, "/n")) o.startHidden = false;
    else if (SameName(name, "/x")) o.exitRunning = true;
    else if (SameName(name, "/i")) o.unattended = true;
    else if (SameName(name, "/r")) o.autoStart = true;
    else if (SameName(name, "/u")) o.updateOnly = true;
    else if (SameName(name, "/p")) o.productArg = value;
    else if (SameName(name, "/t")) o.updateType = value;
    else if (SameName(name, "/v")) o.versionArg = value;
    else if (SameName(name, "/l")) o.languageArg = value;
    else if (SameName(name, "/m")) o.oemArg = value;
    else if (SameName(name, "/ou")) SetOverride(o, 0);
    else if (SameName(name, "/om")) SetOverride(o, 1);
    else if (SameName(name, "/od")) {
        SetOverride(o, 2);
        // "/od" alone gives 30 days, "/od=7x" gives 7, and "/od=x" gives 0, because LeadingNumber
        // stops at the first non-digit.
        o.remindDays = value.empty() ? 30 : LeadingNumber(value.c_str());
    } else if (SameName(name, "/on")) SetOverride(o, 3);
}

}  // namespace

// The cap is applied after every digit, so n stays at most 2^31−1 before the next n*10+9, which
// always fits in long long. No sign or blanks are accepted.
int LeadingNumber(const char* text) {
    long long n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = n * 10 + (*text - '0');
        if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    }
    return static_cast<int>(n);
}

// The terminating zero counts as a separator, so the last token is applied. Quotes are not
// special: a quoted path containing blanks becomes several tokens.
bool ParseTrayCommandLine(const char* text, TrayOptions& options) {
    std::string token;
    for (const char* p = text ? text : "";; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\0') {
            if (!token.empty()) ApplyToken(token, options);
            token.clear();
            if (*p == '\0') break;
        } else {
            token += *p;
        }
    }
    // The update type defaults to "update", so it is empty only when "/t" or "/t=" was given.
    return !(options.updateOnly && options.updateType.empty());
}

// Remind days are replaced only for mode 2, which is kLaunchPostponed; any other mode keeps
// remindDays from the command line.
void ApplyConfiguredOverride(TrayOptions& options, int overrideLaunchMode, int overrideRemindDays) {
    if (overrideLaunchMode == -1) return;
    options.launchOverrideGiven = true;
    options.launchOverride = overrideLaunchMode;
    if (overrideLaunchMode == 2) options.remindDays = overrideRemindDays;
}

}  // namespace kmtray
