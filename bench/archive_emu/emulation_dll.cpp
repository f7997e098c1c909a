// kmarchemu.dll: loaded into a program by the bench's runner (kmrun.exe
// injects it when KM_ARCHIVE_EMU_DLL names it), it gives the program's file
// attribute calls NTFS's archive semantics over the state in
// KM_ARCHIVE_STATE (see archive_store.h).
//
// Technique: the import address tables of every module are patched, those
// loaded already when the DLL arrives and those loaded later (the engine
// through CoCreateInstance), which the loader reports through
// LdrRegisterDllNotification. Wine resolves a module's imports before it
// sends the notification, and a table entry is a plain pointer, so this needs
// no code rewriting in Wine's own DLLs (whose entry points differ from
// Windows' and change between versions). Calls inside the system DLLs
// themselves (the A forms calling the W forms) stay unpatched: every form a
// program imports has its own hook.
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <string>
#include <unordered_map>

#include "bench/archive_emu/archive_store.h"
#include "win32/strings.h"

namespace {

using archemu::ArchiveStore;

ArchiveStore* g_store = nullptr;
HMODULE g_self = nullptr;

// Open searches and file handles: the folder key of a search, the key of a file.
win::CriticalSection* g_handles = nullptr;
std::unordered_map<HANDLE, std::string>* g_searches = nullptr;
std::unordered_map<HANDLE, std::string>* g_files = nullptr;

#define REAL(name) real_##name
#define DECLARE_REAL(name) decltype(&::name) real_##name = nullptr

DECLARE_REAL(FindFirstFileW);
DECLARE_REAL(FindFirstFileA);
DECLARE_REAL(FindFirstFileExW);
DECLARE_REAL(FindFirstFileExA);
DECLARE_REAL(FindNextFileW);
DECLARE_REAL(FindNextFileA);
DECLARE_REAL(FindClose);
DECLARE_REAL(GetFileAttributesW);
DECLARE_REAL(GetFileAttributesA);
DECLARE_REAL(GetFileAttributesExW);
DECLARE_REAL(GetFileAttributesExA);
DECLARE_REAL(SetFileAttributesW);
DECLARE_REAL(SetFileAttributesA);
DECLARE_REAL(CreateFileW);
DECLARE_REAL(CreateFileA);
DECLARE_REAL(GetFileInformationByHandle);
DECLARE_REAL(CloseHandle);

std::wstring Wide(const char* text) { return win::ToWide(text ? text : ""); }

void Remember(std::unordered_map<HANDLE, std::string>* map, HANDLE handle, std::string key) {
    win::ScopedLock lock(*g_handles);
    (*map)[handle] = std::move(key);
}

bool Lookup(std::unordered_map<HANDLE, std::string>* map, HANDLE handle, std::string* key) {
    win::ScopedLock lock(*g_handles);
    const auto found = map->find(handle);
    if (found == map->end()) return false;
    *key = found->second;
    return true;
}

void Forget(std::unordered_map<HANDLE, std::string>* map, HANDLE handle) {
    win::ScopedLock lock(*g_handles);
    map->erase(handle);
}

// ---- searches ----

void ShowFound(const std::string& folder, WIN32_FIND_DATAW* data) {
    if (g_store->empty()) return;
    data->dwFileAttributes =
        g_store->shown(folder + archemu::NameKeyOf(data->cFileName), data->dwFileAttributes, data->ftLastWriteTime);
}
void ShowFound(const std::string& folder, WIN32_FIND_DATAA* data) {
    if (g_store->empty()) return;
    data->dwFileAttributes = g_store->shown(folder + archemu::NameKeyOf(Wide(data->cFileName).c_str()),
                                            data->dwFileAttributes, data->ftLastWriteTime);
}

template <class Data>
HANDLE StartSearch(HANDLE search, const std::wstring& pattern, Data* data) {
    if (search == INVALID_HANDLE_VALUE) return search;
    const DWORD error = ::GetLastError();
    g_store->refresh();  // once a folder: another process may have changed the state
    std::string folder = archemu::FolderKeyOf(pattern);
    ShowFound(folder, data);
    Remember(g_searches, search, std::move(folder));
    ::SetLastError(error);
    return search;
}

HANDLE WINAPI HookFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    return StartSearch(REAL(FindFirstFileW)(pattern, data), pattern, data);
}
HANDLE WINAPI HookFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    return StartSearch(REAL(FindFirstFileA)(pattern, data), Wide(pattern), data);
}
HANDLE WINAPI HookFindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS op,
                                   LPVOID filter, DWORD flags) {
    return StartSearch(REAL(FindFirstFileExW)(pattern, level, data, op, filter, flags), pattern,
                       static_cast<WIN32_FIND_DATAW*>(data));
}
HANDLE WINAPI HookFindFirstFileExA(LPCSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS op,
                                   LPVOID filter, DWORD flags) {
    return StartSearch(REAL(FindFirstFileExA)(pattern, level, data, op, filter, flags), Wide(pattern),
                       static_cast<WIN32_FIND_DATAA*>(data));
}

template <class Data>
BOOL NextFound(BOOL found, HANDLE search, Data* data) {
    if (!found) return found;
    std::string folder;
    if (Lookup(g_searches, search, &folder)) ShowFound(folder, data);
    return found;
}
BOOL WINAPI HookFindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data) {
    return NextFound(REAL(FindNextFileW)(search, data), search, data);
}
BOOL WINAPI HookFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data) {
    return NextFound(REAL(FindNextFileA)(search, data), search, data);
}
BOOL WINAPI HookFindClose(HANDLE search) {
    Forget(g_searches, search);
    return REAL(FindClose)(search);
}

// ---- attributes by name ----

DWORD ShownByName(const std::wstring& path, DWORD attributes, const FILETIME* lastWrite) {
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return attributes;
    const DWORD error = ::GetLastError();
    g_store->refresh();
    if (!g_store->empty()) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!lastWrite && REAL(GetFileAttributesExW)(path.c_str(), GetFileExInfoStandard, &data))
            lastWrite = &data.ftLastWriteTime;
        if (lastWrite) attributes = g_store->shown(archemu::KeyOf(path), attributes, *lastWrite);
    }
    ::SetLastError(error);
    return attributes;
}

DWORD WINAPI HookGetFileAttributesW(LPCWSTR path) {
    return ShownByName(path, REAL(GetFileAttributesW)(path), nullptr);
}
DWORD WINAPI HookGetFileAttributesA(LPCSTR path) {
    const DWORD attributes = REAL(GetFileAttributesA)(path);
    return attributes == INVALID_FILE_ATTRIBUTES ? attributes : ShownByName(Wide(path), attributes, nullptr);
}
BOOL WINAPI HookGetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    const BOOL ok = REAL(GetFileAttributesExW)(path, level, info);
    if (ok && level == GetFileExInfoStandard) {
        auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
        data->dwFileAttributes = ShownByName(path, data->dwFileAttributes, &data->ftLastWriteTime);
    }
    return ok;
}
BOOL WINAPI HookGetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    const BOOL ok = REAL(GetFileAttributesExA)(path, level, info);
    if (ok && level == GetFileExInfoStandard) {
        auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
        data->dwFileAttributes = ShownByName(Wide(path), data->dwFileAttributes, &data->ftLastWriteTime);
    }
    return ok;
}

// The real call is made (it may fail, and it sets the other attributes);
// the archive bit is what the state records.
BOOL WINAPI HookSetFileAttributesW(LPCWSTR path, DWORD attributes) {
    const BOOL ok = REAL(SetFileAttributesW)(path, attributes);
    if (ok) {
        const DWORD error = ::GetLastError();
        g_store->record(path, attributes);
        ::SetLastError(error);
    }
    return ok;
}
BOOL WINAPI HookSetFileAttributesA(LPCSTR path, DWORD attributes) {
    const BOOL ok = REAL(SetFileAttributesA)(path, attributes);
    if (ok) {
        const DWORD error = ::GetLastError();
        g_store->record(Wide(path), attributes);
        ::SetLastError(error);
    }
    return ok;
}

// ---- attributes by handle ----

// The key of each opened file, for a later query by handle.
HANDLE Opened(HANDLE file, const std::wstring& path) {
    if (file == INVALID_HANDLE_VALUE) return file;
    const DWORD error = ::GetLastError();
    Remember(g_files, file, archemu::KeyOf(path));
    ::SetLastError(error);
    return file;
}
HANDLE WINAPI HookCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
    return Opened(REAL(CreateFileW)(path, access, share, security, disposition, flags, templateFile),
                  path ? path : L"");
}
HANDLE WINAPI HookCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile) {
    return Opened(REAL(CreateFileA)(path, access, share, security, disposition, flags, templateFile), Wide(path));
}
BOOL WINAPI HookGetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    const BOOL ok = REAL(GetFileInformationByHandle)(file, info);
    if (ok && !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::string key;
        if (Lookup(g_files, file, &key)) {
            const DWORD error = ::GetLastError();
            g_store->refresh();
            info->dwFileAttributes = g_store->shown(key, info->dwFileAttributes, info->ftLastWriteTime);
            ::SetLastError(error);
        }
    }
    return ok;
}
BOOL WINAPI HookCloseHandle(HANDLE handle) {
    Forget(g_files, handle);
    return REAL(CloseHandle)(handle);
}

// ---- the import tables ----

struct Hook {
    const char* name;
    void* hook;
    void** real;
};
#define HOOK(name) {#name, reinterpret_cast<void*>(&Hook##name), reinterpret_cast<void**>(&real_##name)}
Hook g_hooks[] = {
    HOOK(FindFirstFileW),     HOOK(FindFirstFileA),     HOOK(FindFirstFileExW),     HOOK(FindFirstFileExA),
    HOOK(FindNextFileW),      HOOK(FindNextFileA),      HOOK(FindClose),            HOOK(GetFileAttributesW),
    HOOK(GetFileAttributesA), HOOK(GetFileAttributesExW), HOOK(GetFileAttributesExA), HOOK(SetFileAttributesW),
    HOOK(SetFileAttributesA), HOOK(CreateFileW),        HOOK(CreateFileA),          HOOK(GetFileInformationByHandle),
    HOOK(CloseHandle),
};

// Every address under which a program may have imported a hooked function
// (kernel32's export, kernelbase's) -> its hook.
std::unordered_map<void*, void*>* g_targets = nullptr;

bool ResolveTargets() {
    g_targets = new std::unordered_map<void*, void*>;
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    HMODULE kernelbase = ::GetModuleHandleW(L"kernelbase.dll");
    for (auto& h : g_hooks) {
        void* fn = reinterpret_cast<void*>(::GetProcAddress(kernel32, h.name));
        if (!fn) return false;
        (*g_targets)[fn] = h.hook;
        // The call goes to the implementation itself: kernel32's own
        // export may be a stub that calls kernelbase's through its imports.
        if (void* base = kernelbase ? reinterpret_cast<void*>(::GetProcAddress(kernelbase, h.name)) : nullptr) {
            (*g_targets)[base] = h.hook;
            fn = base;
        }
        *h.real = fn;
    }
    return true;
}

// The system's own file functions call one another through these two:
// patched, a hook would call itself.
bool IsFileSystemLayer(void* base) {
    return base == ::GetModuleHandleW(L"kernel32.dll") || base == ::GetModuleHandleW(L"kernelbase.dll") ||
           base == ::GetModuleHandleW(L"ntdll.dll");
}

void PatchModule(void* base) {
    if (!base || base == g_self || IsFileSystemLayer(base)) return;
    auto* bytes = static_cast<unsigned char*>(base);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(bytes);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(bytes + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress || !imports.Size) return;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(bytes + imports.VirtualAddress); d->Name; ++d) {
        for (auto* t = reinterpret_cast<IMAGE_THUNK_DATA*>(bytes + d->FirstThunk); t->u1.Function; ++t) {
            const auto found = g_targets->find(reinterpret_cast<void*>(t->u1.Function));
            if (found == g_targets->end()) continue;
            DWORD old = 0;
            if (!::VirtualProtect(&t->u1.Function, sizeof t->u1.Function, PAGE_READWRITE, &old)) continue;
            t->u1.Function = reinterpret_cast<ULONG_PTR>(found->second);
            ::VirtualProtect(&t->u1.Function, sizeof t->u1.Function, old, &old);
        }
    }
}

void PatchLoadedModules() {
    // The loader lock is held (DllMain), so the list stands still. (GCC
    // takes the TEB's fs-relative read for an access to an empty array.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    PEB_LDR_DATA* loader = NtCurrentTeb()->ProcessEnvironmentBlock->Ldr;
#pragma GCC diagnostic pop
    LIST_ENTRY* head = &loader->InMemoryOrderModuleList;
    for (LIST_ENTRY* link = head->Flink; link != head; link = link->Flink) {
        auto* entry = CONTAINING_RECORD(link, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
        PatchModule(entry->DllBase);
    }
}

struct DllNotificationData {
    ULONG flags;
    const UNICODE_STRING* fullName;
    const UNICODE_STRING* baseName;
    void* base;
    ULONG size;
};
using DllNotification = VOID(CALLBACK*)(ULONG reason, const DllNotificationData* data, void* context);
using RegisterDllNotification = LONG(NTAPI*)(ULONG flags, DllNotification callback, void* context, void** cookie);
constexpr ULONG kDllLoaded = 1;

VOID CALLBACK OnDllNotification(ULONG reason, const DllNotificationData* data, void*) {
    if (reason == kDllLoaded && data) PatchModule(data->base);
}

bool Install() {
    g_store = ArchiveStore::FromEnvironment();
    if (!g_store) return true;  // nothing to emulate: the program runs as it is
    g_handles = new win::CriticalSection;
    g_searches = new std::unordered_map<HANDLE, std::string>;
    g_files = new std::unordered_map<HANDLE, std::string>;
    if (!ResolveTargets()) {
        std::fprintf(stderr, "archive emulation: a file function is missing from kernel32\n");
        return false;
    }
    auto reg = reinterpret_cast<RegisterDllNotification>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "LdrRegisterDllNotification")));
    void* cookie = nullptr;
    if (!reg || reg(0, &OnDllNotification, nullptr, &cookie) != 0) {
        std::fprintf(stderr, "archive emulation: no DLL notifications from the loader\n");
        return false;
    }
    g_store->refresh();
    PatchLoadedModules();
    return true;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        ::DisableThreadLibraryCalls(instance);
        return Install() ? TRUE : FALSE;
    }
    return TRUE;
}
