/*
 * Keeps this process's copy of the shared archive state in step with the state file, and turns
 * paths into the keys that state uses. Keys are full, unprefixed, upper-cased paths, so different
 * spellings of one file share one record. refresh() re-reads the file only when its size or
 * last-write time differs from the stamp noted after the last read or write. record() re-reads the
 * file under a named mutex, applies one change, rewrites the file and pushes its time forward. A
 * critical section guards state_ and the stamp inside the process.
 */
#include "bench/archive_emu/archive_store.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "win32/strings.h"

namespace archemu {

namespace {

// Uses the invariant locale so keys don't depend on the user's locale. If LCMapStringW fails, the
// text keeps its case; a zero length skips the call.
std::wstring Upper(const wchar_t* text, int length) {
    std::wstring out(length, L'\0');
    if (length && !::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text, length, &out[0], length))
        out.assign(text, length);
    for (auto& c : out)
        if (c == L'/') c = L'\\';
    return out;
}

std::wstring WithoutLongPrefix(const std::wstring& path) {
    // "\\?\UNC\host\share\a" becomes "\\host\share\a" and "\\?\C:\a" becomes "C:\a", so a
    // long-form path and its plain form give one key.
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
    return path;
}

std::wstring FullPath(const std::wstring& path) {
    const std::wstring plain = WithoutLongPrefix(path);
    DWORD size = ::GetFullPathNameW(plain.c_str(), 0, nullptr, nullptr);
    if (!size) return plain;
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(plain.c_str(), size, &full[0], nullptr);
    full.resize(size);
    return WithoutLongPrefix(full);
}

class MutexLock {
public:
    explicit MutexLock(HANDLE mutex) : mutex_(mutex) {
        const DWORD wait = ::WaitForSingleObject(mutex_, 30000);
        // WAIT_ABANDONED still grants ownership, so a process that died holding the mutex doesn't
        // lock the file out for good.
        held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~MutexLock() {
        if (held_) ::ReleaseMutex(mutex_);
    }
    bool held() const { return held_; }

private:
    HANDLE mutex_;
    bool held_ = false;
};

}  // namespace

std::uint64_t Ticks(const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

std::string KeyOf(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    return win::ToNarrow(Upper(full.c_str(), static_cast<int>(full.size())), CP_UTF8);
}

std::string FolderKeyOf(const std::wstring& pattern) {
    std::wstring full = FullPath(pattern);
    const size_t slash = full.find_last_of(L"\\/");
    // Keeps everything up to and including the last separator: "c:\data\*.txt" gives "C:\DATA\",
    // and callers append each found name's NameKeyOf.
    full.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return win::ToNarrow(Upper(full.c_str(), static_cast<int>(full.size())), CP_UTF8);
}

std::string NameKeyOf(const wchar_t* name) {
    return win::ToNarrow(Upper(name, static_cast<int>(wcslen(name))), CP_UTF8);
}

ArchiveStore::ArchiveStore(const std::wstring& stateFile) : file_(stateFile) {
    // One mutex per state file: its name from the file's key.
    unsigned long hash = 5381;
    // Hashes the key, not the raw path, so every spelling of the same state file opens the same
    // mutex in every process.
    for (char c : KeyOf(stateFile)) hash = hash * 33 + static_cast<unsigned char>(c);
    wchar_t name[64];
    swprintf(name, 64, L"KeepmarkArchiveState-%08lx", hash);
    mutex_.reset(::CreateMutexW(nullptr, FALSE, name));
}

ArchiveStore* ArchiveStore::FromEnvironment() {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = ::GetEnvironmentVariableW(L"KM_ARCHIVE_STATE", path, MAX_PATH * 2);
    if (!n || n >= MAX_PATH * 2) return nullptr;
    // Built on the first call that finds the variable; later calls return that store whatever the
    // variable holds then.
    static ArchiveStore* store = new ArchiveStore(path);  // lives as long as the process
    return store;
}

// A missing file counts as an empty state and succeeds. Any other open failure empties state but
// returns false, as does text that Parse rejects, whose reason goes to stderr.
bool ArchiveStore::readLocked(ArchiveState* state) {
    win::Handle file(::CreateFileW(file_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    if (!file) {
        *state = ArchiveState();
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
    std::string error;
    if (!Parse(text, state, &error)) {
        std::fprintf(stderr, "archive emulation: %ls: %s\n", file_.c_str(), error.c_str());
        return false;
    }
    return true;
}

// A missing file is noted as 0 and 0, the same values refresh() computes for it, so the file isn't
// re-read until it appears.
void ArchiveStore::noteFileStamp() {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (::GetFileAttributesExW(file_.c_str(), GetFileExInfoStandard, &data)) {
        stampSize_ = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        stampTime_ = Ticks(data.ftLastWriteTime);
    } else {
        stampSize_ = stampTime_ = 0;
    }
}

// Stats the file before taking any lock, so the unchanged case costs one call. The stamps start as
// all ones, so the first call always reads. A failed read keeps the old state_ but still notes the
// stamp, so a damaged file is not parsed on every call.
void ArchiveStore::refresh() {
    WIN32_FILE_ATTRIBUTE_DATA data;
    std::uint64_t size = 0, time = 0;
    if (::GetFileAttributesExW(file_.c_str(), GetFileExInfoStandard, &data)) {
        size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        time = Ticks(data.ftLastWriteTime);
    }
    win::ScopedLock lock(section_);
    if (size == stampSize_ && time == stampTime_) return;
    MutexLock shared(mutex_.get());
    ArchiveState fresh;
    if (readLocked(&fresh)) state_ = std::move(fresh);
    noteFileStamp();
}

bool ArchiveStore::empty() {
    win::ScopedLock lock(section_);
    return state_.cleared.empty();
}

std::uint32_t ArchiveStore::shown(const std::string& key, std::uint32_t attributes, const FILETIME& lastWrite) {
    win::ScopedLock lock(section_);
    return ShownAttributes(state_, key, attributes, Ticks(lastWrite));
}

// Applies the change to the file's present contents rather than to state_, so changes that other
// processes wrote since the last refresh are kept. Folders are not recorded.
void ArchiveStore::record(const std::wstring& path, DWORD attributes) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    const std::string key = KeyOf(path);
    win::ScopedLock lock(section_);
    MutexLock shared(mutex_.get());
    if (!shared.held()) {
        std::fprintf(stderr, "archive emulation: %ls stays locked; not recorded\n", file_.c_str());
        return;
    }
    ArchiveState state;
    if (!readLocked(&state)) return;  // said why; a damaged file is not overwritten
    // When nothing changes, nothing is written, but the freshly read state is still adopted.
    if (!RecordAttributes(state, key, attributes, Ticks(data.ftLastWriteTime))) {
        state_ = std::move(state);
        noteFileStamp();
        return;
    }
    FILETIME before = {};
    WIN32_FILE_ATTRIBUTE_DATA old;
    if (::GetFileAttributesExW(file_.c_str(), GetFileExInfoStandard, &old)) before = old.ftLastWriteTime;
    const std::string text = Serialize(state);
    win::Handle file(::CreateFileW(file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        std::fprintf(stderr, "archive emulation: cannot write %ls (error %lu)\n", file_.c_str(), ::GetLastError());
        return;
    }
    // Each write moves the time forward, so that a reader comparing size
    // and time sees every change, even two within the clock's resolution.
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    std::uint64_t stamp = Ticks(now);
    // If the old time is 1000 and the clock still reads 1000, the new time is 1010, ten 100-ns
    // ticks later.
    if (stamp <= Ticks(before)) stamp = Ticks(before) + 10;
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(stamp);
    t.dwHighDateTime = static_cast<DWORD>(stamp >> 32);
    ::SetFileTime(file.get(), nullptr, nullptr, &t);
    // Closed before the stamp is noted, so the stamp holds the time just set and this process's
    // next refresh() doesn't re-read its own write.
    file.reset();
    state_ = std::move(state);
    noteFileStamp();
}

}  // namespace archemu

namespace archemu {

namespace {
// A folder is visited before its contents are walked; relative is empty or ends in a backslash.
void Walk(const std::wstring& root, const std::wstring& relative, const EntryVisitor& visit) {
    WIN32_FIND_DATAW data;
    win::FindHandle search(::FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &data));
    if (!search) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        visit(relative + name, data);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Walk(root, relative + name + L"\\", visit);
    } while (::FindNextFileW(search.get(), &data));
}
}  // namespace

void ForEachBelow(const std::wstring& folder, const EntryVisitor& visit) {
    std::wstring root = folder;
    while (!root.empty() && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
    Walk(root, L"", visit);
}

std::vector<std::wstring> FilesBelow(const std::wstring& folder) {
    std::vector<std::wstring> files;
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return files;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {folder};
    std::wstring root = folder;
    while (!root.empty() && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
    ForEachBelow(root, [&](const std::wstring& relative, const WIN32_FIND_DATAW& data) {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(root + L"\\" + relative);
    });
    std::sort(files.begin(), files.end());
    return files;
}

bool SetArchiveBit(const std::wstring& path, bool set, ArchiveStore* store) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // NORMAL is valid only alone, so it comes back only when nothing else remains. For example,
    // 0x21 cleared gives 0x01, and 0x20 cleared gives 0, then NORMAL.
    attributes &= ~(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL);
    if (set) attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (!attributes) attributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileAttributesW(path.c_str(), attributes)) return false;
    if (store) store->record(path, attributes);
    return true;
}

}  // namespace archemu
