/*
 * Converts between code pages and UTF-16 in two system calls: the first measures, the second fills
 * a string of exactly that length. Empty input or a failed measurement gives an empty result. The
 * UTF-8 and ANSI pairs are built by going through UTF-16.
 */
#include "strings.h"

#include <objbase.h>

namespace win {

std::wstring ToWide(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    // The length is passed explicitly, so embedded NULs are converted and n counts no terminator.
    const int n = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string ToNarrow(const std::wstring& text, UINT codePage) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

std::wstring Utf8ToWide(const std::string& text) { return ToWide(text, CP_UTF8); }

std::string WideToUtf8(const std::wstring& text) { return ToNarrow(text, CP_UTF8); }

std::string WideToUtf8(const wchar_t* text, size_t length) {
    return text ? WideToUtf8(std::wstring(text, length)) : std::string();
}

std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(ToWide(text, CP_ACP)); }

std::string Utf8ToAnsi(const std::string& text) { return ToNarrow(Utf8ToWide(text), CP_ACP); }

std::wstring GuidToString(REFGUID guid) {
    wchar_t buffer[40] = {};
    const int n = ::StringFromGUID2(guid, buffer, 40);
    // n counts the terminating NUL, 39 for a GUID's 38 characters, so n - 1 characters are kept.
    return n > 0 ? std::wstring(buffer, static_cast<size_t>(n - 1)) : std::wstring();
}

}  // namespace win
