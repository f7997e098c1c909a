/*
 * Reads the user default locale's ANSI and OEM code pages and converts text between them and wide
 * strings, cutting each result to kMostCharacters. Conversion to wide first tries a fixed buffer,
 * and only when that fails does it convert the whole into a string sized by a measuring call.
 * Conversion to OEM always measures first, then cuts at a character's start.
 */
#include "code_pages.h"

namespace {

// MAX_PATH is 260, so 259 characters leave room for a terminator.
constexpr std::size_t kMostCharacters = MAX_PATH - 1;

UINT LocaleCodePage(LCTYPE type) {
    char text[16] = {};
    if (!::GetLocaleInfoA(::GetUserDefaultLCID(), type, text, sizeof text)) return 0;
    UINT number = 0;
    // The locale gives the number as decimal text; reading stops at the first non-digit, so "1252"
    // gives 1252 and an empty text gives 0.
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) number = number * 10 + static_cast<UINT>(*p - '0');
    return number;
}

std::wstring ToWide(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    wchar_t buffer[MAX_PATH] = {};
    const int n = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), buffer,
                                        static_cast<int>(kMostCharacters));
    // A zero n also comes from a buffer too small for the text, which is why the whole is
    // converted below.
    if (n > 0) return std::wstring(buffer, static_cast<std::size_t>(n));
    // Too long for the room: convert the whole and keep what fits.
    const int whole = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (whole <= 0) return {};
    std::wstring all(static_cast<std::size_t>(whole), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &all[0], whole);
    all.resize(kMostCharacters);
    return all;
}

}  // namespace

UINT GetUserAnsiCodePage() { return LocaleCodePage(LOCALE_IDEFAULTANSICODEPAGE); }
UINT GetUserOemCodePage() { return LocaleCodePage(LOCALE_IDEFAULTCODEPAGE); }

std::wstring AnsiToWide(const std::string& text) { return ToWide(text, GetUserAnsiCodePage()); }
std::wstring OemToWide(const std::string& text) { return ToWide(text, GetUserOemCodePage()); }

std::string WideToOem(const std::wstring& text) {
    if (text.empty()) return {};
    const UINT codePage = GetUserOemCodePage();
    const int whole = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                            nullptr, nullptr);
    if (whole <= 0) return {};
    std::string out(static_cast<std::size_t>(whole), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], whole, nullptr, nullptr);
    if (out.size() > kMostCharacters) {
        // Cut at a character's start, never inside a double-byte one.
        std::size_t keep = 0;
        for (std::size_t i = 0; i < kMostCharacters;) {
            // A lead byte takes two bytes: with a lead byte at 258, the sum 260 passes 259, so the
            // loop stops and keeps 258 bytes.
            const std::size_t step = ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(out[i])) ? 2 : 1;
            if (i + step > kMostCharacters) break;
            i += step;
            keep = i;
        }
        out.resize(keep);
    }
    return out;
}
