/*
 * Picks the language for the user's default locale again on every call. It then reads message
 * texts in that language, or converts text through the language's code page.
 */
#include "setup_language.h"

#include "setup/core/messages.h"
#include "win32/strings.h"

namespace {

std::uint16_t UserLangId() { return LANGIDFROMLCID(::GetUserDefaultLCID()); }

}  // namespace

bool LoadSetupMessage(unsigned number, std::string& text) { return FindSetupMessage(UserLangId(), number, text); }

std::string SetupMessage(unsigned number) {
    std::string text;
    LoadSetupMessage(number, text);
    return text;
}

unsigned SetupLanguageId() {
    const SetupLanguage* language = ChooseSetupLanguage(UserLangId());
    return language ? language->langId : 0;
}

std::wstring SetupTextForWindow(const std::string& text) {
    const SetupLanguage* language = ChooseSetupLanguage(UserLangId());
    // An uninstalled or unknown code page falls back to the system ANSI code page rather than
    // failing the conversion.
    if (language && ::IsValidCodePage(language->codePage)) return win::ToWide(text, language->codePage);
    return win::ToWide(text, CP_ACP);
}
