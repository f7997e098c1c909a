/*
 * The Windows side of the exclusion list: the narrow code page's CharSet, registry readers that
 * feed CompileExclusionLists, the system folders behind the path macros, and the one list per
 * process that callers retain, compile, test and free. A compile builds a new list aside and then
 * publishes it, or no list when it fails. Each test takes its own reference through
 * Shared().current().
 */
#include "raredaro/exclusions.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <optional>

#include "raredaro/core/exclusion_compile.h"
#include "raredaro/core/shared_exclusions.h"
#include "win32/com_ptr.h"
#include "win32/handle.h"
#include "win32/strings.h"
#include "win32/wow64.h"

namespace raredaro {

namespace {

const char kAppPaths[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr DWORD kValueBuffer = 2048;

// IsDBCSLeadByte and CharUpperBuffA follow the system's ANSI code page, the same one the narrow
// registry and shell calls here return text in.
bool AnsiLeadByte(unsigned char c) { return ::IsDBCSLeadByte(c) != 0; }

void AnsiUpper(std::string* text) {
    if (!text->empty()) ::CharUpperBuffA(&(*text)[0], static_cast<DWORD>(text->size()));
}

std::string WithoutTrailingBackslash(std::string path) {
    const CharSet chars = AnsiCharSet();
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); i += chars.charLength(path, i)) last = i;
    if (last != std::string::npos && last + 1 == path.size() && path[last] == '\\') path.pop_back();
    return path;
}

// A REG_SZ or REG_EXPAND_SZ value of at most size bytes; nothing when
// missing, of another type or too long. *expandable says which it was.
std::optional<std::string> ReadString(HKEY key, const char* name, DWORD size, bool* expandable) {
    // length goes in as the buffer size and comes back as the bytes written; a value longer than
    // size makes the query fail and gives nothing.
    std::string data(size, '\0');
    DWORD type = 0, length = size;
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &length) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    *expandable = type == REG_EXPAND_SZ;
    data.resize(length);
    // A terminator and anything after it are cut; data without one is kept whole.
    const std::size_t end = data.find('\0');  // the terminator, when the value has one
    if (end != std::string::npos) data.resize(end);
    return data;
}

class PidlOwner {
public:
    // The ID list is freed through the shell's IMalloc, and only when one was returned.
    ~PidlOwner() {
        win::ComPtr<IMalloc> malloc;
        if (pidl_ && SUCCEEDED(::SHGetMalloc(malloc.put()))) malloc->Free(pidl_);
    }
    LPITEMIDLIST* put() { return &pidl_; }
    LPITEMIDLIST get() const { return pidl_; }

private:
    LPITEMIDLIST pidl_ = nullptr;
};

std::string PathOf(const PidlOwner& pidl) {
    char path[MAX_PATH] = {};
    if (!pidl.get() || !::SHGetPathFromIDListA(pidl.get(), path)) return std::string();
    return path;
}

std::string ShellFolder(int csidl) {
    PidlOwner pidl;
    // A folder the shell cannot locate expands to "", which makes ExpandMacros fail for any entry
    // that uses it.
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, pidl.put()))) return std::string();
    return WithoutTrailingBackslash(PathOf(pidl));
}

// The long form of a path, through the shell; the path itself when that fails.
std::string LongForm(const std::string& path) {
    win::ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.put()))) return path;
    std::wstring wide = win::ToWide(path);
    PidlOwner pidl;
    ULONG eaten = 0;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, &wide[0], &eaten, pidl.put(), nullptr))) return path;
    const std::string full = PathOf(pidl);
    return full.empty() ? path : full;
}

std::string SystemFolder(UINT(WINAPI* get)(LPSTR, UINT)) {
    char path[MAX_PATH + 1] = {};
    const UINT n = get(path, MAX_PATH + 1);
    // 0 is a failure and a value over MAX_PATH is the size the path would need, so either gives
    // "".
    if (n == 0 || n > MAX_PATH) return std::string();
    return WithoutTrailingBackslash(path);
}

std::string TempFolder() {
    char temp[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathA(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return std::string();
    // The chosen folder goes through LongForm, so the macro expands to the long form of the path.
    const std::string chosen = ChooseTempFolder(temp, SystemFolder(&::GetWindowsDirectoryA), AnsiCharSet());
    return chosen.empty() ? chosen : LongForm(chosen);
}

// The folder above the backup application's own, from its App Paths entry,
// as the walk (redirection off) names it.
std::string ProgramFolder() {
    win::RegKey key;
    win::RegistryView view = win::RegistryView::Own;
    // The first App Paths entry that opens is used; view records the registry view it came from,
    // for ProductPath.
    for (const char* app : {"bwwin32.exe", "eswin32.exe"}) {
        if (win::OpenOtherProductKey(HKEY_LOCAL_MACHINE, (std::string(kAppPaths) + app).c_str(), KEY_READ, &key,
                                     &view) == ERROR_SUCCESS)
            break;
    }
    if (!key) return std::string();
    bool expandable = false;
    const std::optional<std::string> path = ReadString(key.get(), "Path", MAX_PATH, &expandable);
    if (!path) return std::string();
    return ParentFolder(win::ProductPath(*path, expandable, view, win::PathUse::Walk), AnsiCharSet());
}

// The system's folders, each looked up once per compile.
class SystemMacros final : public MacroSource {
public:
    std::string expand(PathMacro macro) override {
        std::optional<std::string>& cached = cache_[static_cast<int>(macro)];
        // An empty result is cached too, so a failed lookup is not tried again within one compile.
        if (!cached) cached = lookUp(macro);
        return *cached;
    }

private:
    static std::string lookUp(PathMacro macro) {
        switch (macro) {
            case PathMacro::AnyDir: return "*";
            case PathMacro::UserProfile: return ShellFolder(CSIDL_PROFILE);
            case PathMacro::ProgDir: return ProgramFolder();
            case PathMacro::SystemDir: return SystemFolder(&::GetSystemDirectoryA);
            case PathMacro::Temp: return TempFolder();
            case PathMacro::WinDir: return SystemFolder(&::GetWindowsDirectoryA);
            case PathMacro::InternetCache: return ShellFolder(CSIDL_INTERNET_CACHE);
            case PathMacro::InternetCookies: return ShellFolder(CSIDL_COOKIES);
            case PathMacro::InternetHistory: return ShellFolder(CSIDL_HISTORY);
        }
        return std::string();
    }

    std::optional<std::string> cache_[9];
};

class RegistryListReader final : public ListReader {
public:
    explicit RegistryListReader(win::RegKey key) : key_(std::move(key)) {}

    bool next(ListValue* value) override {
        for (;;) {
            DWORD nameLength = kValueBuffer, dataLength = kValueBuffer, type = 0;
            // index_ advances on every call, past skipped values too, so each value is read once.
            const LONG rc = ::RegEnumValueA(key_.get(), index_++, name_, &nameLength, nullptr, &type, data_,
                                            &dataLength);
            // A value too long for the buffers is passed over; the rest of
            // the list still counts.
            if (rc == ERROR_MORE_DATA) continue;
            // Any other code, ERROR_NO_MORE_ITEMS at the end included, ends the list.
            if (rc != ERROR_SUCCESS) return false;
            // Only REG_SZ counts as a string; REG_EXPAND_SZ and every other type come back as not
            // a string.
            value->isString = type == REG_SZ;
            value->name.assign(name_, nameLength < kValueBuffer ? nameLength : kValueBuffer);
            const char* data = reinterpret_cast<const char*>(data_);
            std::size_t size = dataLength < kValueBuffer ? dataLength : kValueBuffer;
            // Cuts at the first '\0': once it is found, size drops to i and the loop stops.
            for (std::size_t i = 0; i < size; ++i)
                if (data[i] == '\0') size = i;
            value->data.assign(data, size);
            return true;
        }
    }

private:
    win::RegKey key_;
    DWORD index_ = 0;
    char name_[kValueBuffer];
    BYTE data_[kValueBuffer];
};

class RegistryListSource final : public ListSource {
public:
    std::unique_ptr<ListReader> open(const char* keyPath) override {
        win::RegKey key;
        if (win::OpenOtherProductKey(HKEY_LOCAL_MACHINE, keyPath, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
        return std::make_unique<RegistryListReader>(std::move(key));
    }
};

SharedExclusions& Shared() {
    // A function-local static, built on first use, so every caller in the process shares one list
    // and one user count.
    static SharedExclusions shared;
    return shared;
}

}  // namespace

CharSet AnsiCharSet() {
    CharSet chars;
    chars.isLeadByte = &AnsiLeadByte;
    chars.upper = &AnsiUpper;
    return chars;
}

std::int32_t CompileExclusionList(ExclusionList* list) {
    try {
        RegistryListSource source;
        SystemMacros macros;
        return CompileExclusionLists(*list, source, macros);
    } catch (const std::bad_alloc&) {
        // Clears whatever was compiled before the allocation failed.
        list->clear();
        return kOutOfMemory;
    }
}

void RetainExclusions() { Shared().addUser(); }

void FreeExclusions() { Shared().removeUser(); }

std::int32_t CompileExclusions() {
    std::shared_ptr<ExclusionList> list;
    try {
        list = std::make_shared<ExclusionList>(AnsiCharSet());
    } catch (const std::bad_alloc&) {
        // Publishing null drops the old list too, so after a failed compile every test finds no
        // list and answers not excluded.
        Shared().publish(nullptr);
        return kOutOfMemory;
    }
    const std::int32_t result = CompileExclusionList(list.get());
    // A negative result publishes no list; otherwise the new list replaces the old, which stays
    // valid for anyone still holding it.
    Shared().publish(result < 0 ? nullptr : std::move(list));
    return result;
}

bool IsDirectoryExcluded(const std::string& directory) {
    const std::shared_ptr<const ExclusionList> list = Shared().current();
    // kListEmpty, kBadArgument and kNotExcluded all answer false.
    return list && list->directoryTest(directory.c_str(), nullptr) == kExcluded;
}

bool IsFileExcluded(const std::string& directory, const std::string& name) {
    const std::shared_ptr<const ExclusionList> list = Shared().current();
    return list && list->fileTest(name.c_str(), directory.c_str()) == kExcluded;
}

}  // namespace raredaro
