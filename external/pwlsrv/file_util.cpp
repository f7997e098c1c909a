/*
 * Reads one of the engine's files into a string under a size cap, telling a missing file from a
 * failed read, and replaces a file by writing a ".new" sibling, flushing it and moving it over the
 * original.
 */
#include "external/pwlsrv/file_util.h"

#include <windows.h>

#include "win32/handle.h"

namespace pwl {

FileRead ReadWholeFile(const std::string& path, std::size_t maxSize, std::string& text) {
    win::Handle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::Missing : FileRead::Failed;
    }
    DWORD high = 0;
    const DWORD low = ::GetFileSize(file.get(), &high);
    // INVALID_FILE_SIZE can also be the true low word of a large file, so only a set last error
    // means failure.
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return FileRead::Failed;
    if (high != 0 || low > maxSize) return FileRead::TooLarge;
    std::string content(low, '\0');
    DWORD count = 0;
    // An empty file skips ReadFile; a short read fails, and text changes only on Ok.
    if (low && (!::ReadFile(file.get(), &content[0], low, &count, nullptr) || count != low)) return FileRead::Failed;
    text.swap(content);
    return FileRead::Ok;
}

bool WriteFileReplacing(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    {
        win::Handle file(::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        DWORD written = 0;
        if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size() || !::FlushFileBuffers(file.get()))
            return false;
    }
    // The block has closed the temporary, so the move can proceed.
    return ::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace pwl
