// The archive state of one Wine prefix as a file shared by its processes:
// KM_ARCHIVE_STATE names it (the bench puts it beside the prefix, outside
// every drive a census sees). Writers take a named mutex and rewrite the
// file; readers re-read it when its size or last-write time changed, and a
// writer moves the time forward on every write so that no change goes unseen.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/archive_emu/core/archive_state.h"
#include "win32/handle.h"
#include "win32/sync.h"

namespace archemu {

// A path as the state keys it: full, without "\\?\", upper-cased, UTF-8.
std::string KeyOf(const std::wstring& path);
// The key of the folder a search pattern names, ending in a backslash.
std::string FolderKeyOf(const std::wstring& pattern);
// A file name's part of a key (upper-cased, UTF-8).
std::string NameKeyOf(const wchar_t* name);

std::uint64_t Ticks(const FILETIME& time);

class ArchiveStore {
public:
    explicit ArchiveStore(const std::wstring& stateFile);
    // The store KM_ARCHIVE_STATE names, or null when it names none.
    static ArchiveStore* FromEnvironment();

    // Attributes as shown, from the state as last read; refresh() first
    // where a change by another process must be seen.
    std::uint32_t shown(const std::string& key, std::uint32_t attributes, const FILETIME& lastWrite);
    bool empty();
    void refresh();
    // A SetFileAttributes that succeeded on PATH: recorded for a file.
    void record(const std::wstring& path, DWORD attributes);

private:
    bool lockFile();
    bool readLocked(ArchiveState* state);
    void noteFileStamp();

    std::wstring file_;
    win::Handle mutex_;
    win::CriticalSection section_;
    ArchiveState state_;
    std::uint64_t stampSize_ = ~0ull, stampTime_ = ~0ull;
};

}  // namespace archemu

namespace archemu {

// Each entry below FOLDER as FindFirstFileW/FindNextFileW give it, a
// folder before its contents, with its path relative to FOLDER.
using EntryVisitor = std::function<void(const std::wstring& relative, const WIN32_FIND_DATAW& data)>;
void ForEachBelow(const std::wstring& folder, const EntryVisitor& visit);
// The files below FOLDER (a file path: that file), sorted by path.
std::vector<std::wstring> FilesBelow(const std::wstring& folder);
// Clears (or sets) a file's archive bit as a backup program does, through
// SetFileAttributesW; STORE, when given, records it directly (a program
// the bench did not load the emulation into).
bool SetArchiveBit(const std::wstring& path, bool set, ArchiveStore* store);

}  // namespace archemu
