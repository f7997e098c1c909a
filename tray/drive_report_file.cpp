/*
 * Stores, finds and copies per-drive report files. WriteDriveReportFile tries the program's folder
 * first and falls back to a per-user application data folder. Each file is written under a ".new"
 * name and then moved over the final one, so the final name holds either the old text or the whole
 * new text. FindDriveReportFile looks in the user's folder before the program's. ReportCopies
 * makes temporary .txt copies for viewing and deletes earlier ones, keeping those it cannot delete
 * for a later try.
 */
#include "tray/drive_report_file.h"

#include <windows.h>
#include <shlobj.h>

#include "win32/handle.h"

namespace kmtray {

namespace {

bool FileExists(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    // A directory with that name does not count as a file.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring WithBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// Replaces any existing file and succeeds only if every byte was written and flushed.
bool WriteWhole(const std::wstring& path, const std::string& text) {
    win::Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
    if (!file) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && ::FlushFileBuffers(file.get());
    return ok;
}

bool WriteInPlace(const std::wstring& folder, char letter, const std::string& text) {
    if (folder.empty()) return false;
    const std::wstring final = folder + DriveReportFileName(letter);
    const std::wstring fresh = final + L".new";
    // On any failure the .new file is removed, and the previous report stays in place.
    if (!WriteWhole(fresh, text) ||
        !::MoveFileExW(fresh.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(fresh.c_str());
        return false;
    }
    return true;
}

}  // namespace

ReportFolders DefaultReportFolders() {
    ReportFolders f;
    wchar_t path[MAX_PATH + 1] = L"";
    // A path that fills the buffer leaves program empty, so only the per-user folder is used.
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        std::wstring exe(path, n);
        // The folder keeps its trailing backslash.
        f.program = exe.substr(0, exe.find_last_of(L'\\') + 1);
    }
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        f.perUser = WithBackslash(path) + L"Orvane\\Keepmark\\";
    return f;
}

std::wstring DriveReportFileName(char letter) {
    // For example, letter 'C' gives "kmCreport.txt".
    return std::wstring(L"km") + static_cast<wchar_t>(static_cast<unsigned char>(letter)) + L"report.txt";
}

bool WriteDriveReportFile(const ReportFolders& folders, char letter, const std::string& text,
                          std::wstring* writtenTo) {
    if (WriteInPlace(folders.program, letter, text)) {
        // An older copy in the user's folder would be found first.
        if (!folders.perUser.empty()) ::DeleteFileW((folders.perUser + DriveReportFileName(letter)).c_str());
        if (writtenTo) *writtenTo = folders.program + DriveReportFileName(letter);
        return true;
    }
    if (folders.perUser.empty()) return false;
    ::SHCreateDirectoryExW(nullptr, folders.perUser.c_str(), nullptr);
    if (!WriteInPlace(folders.perUser, letter, text)) return false;
    if (writtenTo) *writtenTo = folders.perUser + DriveReportFileName(letter);
    return true;
}

std::wstring FindDriveReportFile(const ReportFolders& folders, char letter) {
    // The user's folder is searched first.
    for (const std::wstring* folder : {&folders.perUser, &folders.program}) {
        if (folder->empty()) continue;
        const std::wstring path = *folder + DriveReportFileName(letter);
        if (FileExists(path)) return path;
    }
    return L"";
}

ReportCopies::ReportCopies(std::wstring tempFolder) : folder_(std::move(tempFolder)) {
    if (folder_.empty()) {
        wchar_t path[MAX_PATH + 1] = L"";
        const DWORD n = ::GetTempPathW(MAX_PATH, path);
        if (n > 0 && n < MAX_PATH) folder_ = path;
    }
    folder_ = WithBackslash(folder_);
}

ReportCopies::~ReportCopies() {
    // The last entry in made_ is the copy just opened, which the editor may still be reading;
    // earlier entries kept by make are tried once more here.
    for (size_t i = 0; i + 1 < made_.size(); ++i) removePair(made_[i]);  // never the latest
}

bool ReportCopies::removePair(const std::wstring& tmp) {
    // The .tmp goes last: while it is there the pair is found again.
    const std::wstring txt = tmp.substr(0, tmp.size() - 4) + L".txt";
    // A .txt that is already gone counts as removed; any other failure, such as a file held open,
    // keeps both files.
    if (!::DeleteFileW(txt.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    ::DeleteFileW(tmp.c_str());
    return true;
}

bool ReportCopies::make(std::wstring* txt) {
    wchar_t name[MAX_PATH + 1] = {};
    // GetTempFileNameW with 0 creates an empty, uniquely named .tmp file, whose name then serves
    // as the stem of the .txt copy.
    if (folder_.empty() || !::GetTempFileNameW(folder_.c_str(), L"kmr", 0, name)) return false;
    const std::wstring tmp = name;
    if (tmp.size() < 4) return false;
    // Earlier pairs, of this run or one before: kmr*.tmp with its .txt.
    std::vector<std::wstring> kept;  // held open by a viewer: tried again at the end of the run
    WIN32_FIND_DATAW found;
    win::FindHandle find(::FindFirstFileW((folder_ + L"kmr*.tmp").c_str(), &found));
    if (find.valid()) {
        do {
            const std::wstring other = folder_ + found.cFileName;
            // Every other kmr*.tmp file is removed along with its .txt; the new one is skipped by
            // a case-insensitive comparison.
            if (::lstrcmpiW(other.c_str(), tmp.c_str()) != 0 && !removePair(other)) kept.push_back(other);
        } while (::FindNextFileW(find.get(), &found));
    }
    kept.push_back(tmp);
    // made_ now lists only the pairs that were kept, with the new one last.
    made_.swap(kept);
    *txt = tmp.substr(0, tmp.size() - 4) + L".txt";
    return true;
}

}  // namespace kmtray
