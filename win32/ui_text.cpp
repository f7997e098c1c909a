/*
 * Bridges the program's UTF-8 strings and the wide Windows calls: setters convert with Utf8ToWide
 * before the W call, getters read wide text at its full length and return it through WideToUtf8.
 * LoadText walks the string table resource directly, and the locale and font helpers size buffers
 * first, giving empty text or nullptr when a call fails.
 */
#include "ui_text.h"

#include "strings.h"

namespace win {

std::string LoadText(HINSTANCE module, UINT id) {
    // Strings live in blocks of sixteen, each a count of UTF-16 units and the units.
    if (!module) return std::string();
    // Block id / 16 + 1 holds the string at index id % 16; for id 35 that is block 3, entry 3, so
    // the loop skips three length-prefixed entries.
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id / 16 + 1), MAKEINTRESOURCEW(6) /* RT_STRING */);
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const auto* at = static_cast<const WCHAR*>(loaded ? ::LockResource(loaded) : nullptr);
    if (!at) return std::string();
    const WCHAR* end = at + ::SizeofResource(module, found) / sizeof(WCHAR);
    for (UINT i = 0; i < id % 16; ++i) {
        if (at >= end) return std::string();
        at += 1 + *at;
    }
    // Rejects an entry whose stated length would run past the resource's end.
    if (at >= end || at + 1 + *at > end) return std::string();
    return WideToUtf8(at + 1, *at);
}

bool SetText(HWND window, const std::string& text) {
    return ::SetWindowTextW(window, Utf8ToWide(text).c_str()) != FALSE;
}

bool SetItemText(HWND dialog, int id, const std::string& text) {
    return ::SetDlgItemTextW(dialog, id, Utf8ToWide(text).c_str()) != FALSE;
}

std::string WindowText(HWND window) {
    const int length = window ? ::GetWindowTextLengthW(window) : 0;
    if (length <= 0) return std::string();
    // One extra unit for the terminator GetWindowTextW writes; n, the count copied, may be shorter
    // if the text changed in between.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int n = ::GetWindowTextW(window, &text[0], length + 1);
    return WideToUtf8(text.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

std::string ItemText(HWND dialog, int id) { return WindowText(::GetDlgItem(dialog, id)); }

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    return ::MessageBoxW(owner, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), flags);
}

bool InsertMenuText(HMENU menu, UINT position, UINT flags, UINT_PTR id, const std::string& text) {
    return ::InsertMenuW(menu, position, flags | MF_STRING, id, Utf8ToWide(text).c_str()) != FALSE;
}

bool ModifyMenuText(HMENU menu, UINT position, UINT flags, UINT_PTR id, const std::string& text) {
    return ::ModifyMenuW(menu, position, flags | MF_STRING, id, Utf8ToWide(text).c_str()) != FALSE;
}

namespace {

using Format = int(WINAPI*)(LCID, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR, int);

std::string LocaleText(Format format, const SYSTEMTIME* time, DWORD flags) {
    // A size-zero call returns the units needed including the terminator; 0 means failure and 1 an
    // empty text, both giving an empty string, and written - 1 drops the terminator.
    const int n = format(LOCALE_USER_DEFAULT, flags, time, nullptr, nullptr, 0);
    if (n <= 1) return std::string();
    std::wstring text(static_cast<size_t>(n), L'\0');
    const int written = format(LOCALE_USER_DEFAULT, flags, time, nullptr, &text[0], n);
    return written > 1 ? WideToUtf8(text.data(), static_cast<size_t>(written - 1)) : std::string();
}

}  // namespace

std::string DateText(const SYSTEMTIME* time, DWORD flags) { return LocaleText(&::GetDateFormatW, time, flags); }

std::string TimeText(const SYSTEMTIME* time, DWORD flags) { return LocaleText(&::GetTimeFormatW, time, flags); }

HFONT FontWithWeight(HFONT font, LONG weight) {
    LOGFONTW face = {};
    if (!font || !::GetObjectW(font, sizeof face, &face)) return nullptr;
    face.lfWeight = weight;
    // The returned font is a new object, which the caller must delete.
    return ::CreateFontIndirectW(&face);
}

}  // namespace win
