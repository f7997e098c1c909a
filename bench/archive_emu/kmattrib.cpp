// kmattrib.exe: the archive bit under the bench's emulation, from the shell
// (./x run's demo volume, the emulation's test). Runs only with the
// emulation loaded (KM_ARCHIVE_EMU=1 for wine-run.sh), whose hooks record
// what it sets.
//   kmattrib -a|+a PATH...           clear/set the bit of a file, or of every file below a folder
//   kmattrib -a --percent N FOLDER   clear it on N % of the files below FOLDER (every file whose
//                                    place in path order falls into the first N of each hundred)
//   kmattrib show FOLDER             each file below FOLDER and its archive bit as four calls
//                                    read it: FindFirstFileW/FindNextFileW, FindFirstFileA,
//                                    GetFileAttributesW, GetFileAttributesExW, the file's handle
//                                    (A: set, -: clear), then the totals
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "bench/archive_emu/archive_store.h"
#include "win32/handle.h"
#include "win32/strings.h"

namespace {

char Bit(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return '?';
    return (attributes & FILE_ATTRIBUTE_ARCHIVE) ? 'A' : '-';
}

// What FindFirstFileW says of one file.
DWORD ByFindW(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    win::FindHandle search(::FindFirstFileW(path.c_str(), &data));
    return search ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}
DWORD ByFindA(const std::wstring& path) {
    // An ANSI name exists only for names the code page can spell.
    BOOL lossy = FALSE;
    const int n = ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (lossy || n <= 0 || path.size() >= MAX_PATH) return ByFindW(path);
    WIN32_FIND_DATAA data;
    win::FindHandle search(::FindFirstFileA(win::ToNarrow(path).c_str(), &data));
    return search ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}
DWORD ByAttributesEx(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ? data.dwFileAttributes
                                                                             : INVALID_FILE_ATTRIBUTES;
}
DWORD ByHandle(const std::wstring& path) {
    win::Handle file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    return file && ::GetFileInformationByHandle(file.get(), &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// Walks ROOT as the census does (FindFirstFileW/FindNextFileW); relative
// names with anything outside ASCII as \uXXXX.
void Show(const std::wstring& root, int* files, int* archive) {
    archemu::ForEachBelow(root, [&](const std::wstring& rel, const WIN32_FIND_DATAW& data) {
        const std::wstring path = root + L"\\" + rel;
        std::string shown;
        for (wchar_t c : rel) {
            char u[8];
            if (c >= 0x20 && c < 0x7f) {
                shown += static_cast<char>(c);
            } else {
                std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned>(c));
                shown += u;
            }
        }
        const bool folderEntry = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        std::printf("%s%s %c%c%c%c%c\n", shown.c_str(), folderEntry ? "\\" : "", Bit(data.dwFileAttributes),
                    Bit(ByFindA(path)), Bit(::GetFileAttributesW(path.c_str())), Bit(ByAttributesEx(path)),
                    Bit(ByHandle(path)));
        if (!folderEntry) {
            ++*files;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) ++*archive;
        }
    });
}

int Usage() {
    std::fprintf(stderr, "usage: kmattrib -a|+a PATH... | kmattrib -a --percent N FOLDER | kmattrib show FOLDER\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return Usage();
    if (!::GetModuleHandleW(L"kmarchemu.dll")) {
        std::fprintf(stderr, "kmattrib: the archive emulation is not loaded (wine-run.sh with KM_ARCHIVE_EMU=1)\n");
        return 2;
    }
    const std::wstring command = argv[1];
    if (command == L"show") {
        std::wstring root = argv[2];
        while (!root.empty() && root.back() == L'\\') root.pop_back();
        int files = 0, archive = 0;
        Show(root, &files, &archive);
        std::printf("%d files, %d with the archive bit\n", files, archive);
        return 0;
    }
    if (command != L"-a" && command != L"+a") return Usage();
    const bool set = command == L"+a";
    int percent = 100, first = 2;
    if (std::wstring(argv[2]) == L"--percent") {
        if (set || argc != 5) return Usage();
        percent = _wtoi(argv[3]);
        if (percent < 0 || percent > 100) return Usage();
        first = 4;
    }
    int changed = 0, total = 0, failed = 0;
    for (int i = first; i < argc; ++i) {
        const auto files = archemu::FilesBelow(argv[i]);
        if (files.empty()) {
            std::fprintf(stderr, "kmattrib: no file at %ls\n", argv[i]);
            ++failed;
        }
        for (size_t k = 0; k < files.size(); ++k, ++total) {
            if (static_cast<int>(k % 100) >= percent) continue;
            if (archemu::SetArchiveBit(files[k], set, nullptr)) {
                ++changed;
            } else {
                std::fprintf(stderr, "kmattrib: %ls: error %lu\n", files[k].c_str(), ::GetLastError());
                ++failed;
            }
        }
    }
    std::printf("archive bit %s on %d of %d files\n", set ? "set" : "cleared", changed, total);
    return failed ? 1 : 0;
}
