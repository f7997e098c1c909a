/*
 * Windows implementation of RawFile over Win32 handles. Open keeps a handle only after checking
 * that it names a disk file; Read and Write pass straight to ReadFile and WriteFile. Each failure
 * stores a GetLastError number, which LastError later answers.
 */
#include "setup/core/raw_file.h"

#include <windows.h>

namespace {

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

RawFile::~RawFile() { Close(); }

// The handle is kept as an integer, and -1 converts back to INVALID_HANDLE_VALUE, so resetting
// handle_ to -1 in Close marks the object closed.
bool RawFile::IsOpen() const { return AsHandle(handle_) != INVALID_HANDLE_VALUE; }

bool RawFile::Open(const std::string& path, Access access) {
    // Opening again first closes any handle already held, so one object never holds two handles.
    Close();
    const bool read = access == Access::Read;
    HANDLE file = ::CreateFileA(path.c_str(), read ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, read ? OPEN_EXISTING : CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = ::GetLastError();
        return false;
    }
    // Only disk files: a device name such as CON would make a read wait forever.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        error_ = ERROR_ACCESS_DENIED;
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

long RawFile::Read(void* buffer, std::size_t size) {
    DWORD done = 0;
    // A successful ReadFile that reports 0 bytes done is the end of the file, and it is answered
    // as 0.
    if (!::ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(size), &done, nullptr)) {
        error_ = ::GetLastError();
        return -1;
    }
    return static_cast<long>(done);
}

bool RawFile::Write(const void* data, std::size_t size) {
    DWORD done = 0;
    if (!::WriteFile(AsHandle(handle_), data, static_cast<DWORD>(size), &done, nullptr)) {
        error_ = ::GetLastError();
        return false;
    }
    if (done != size) {  // a short write without an error: the disk is full
        error_ = ERROR_HANDLE_DISK_FULL;
        return false;
    }
    return true;
}

bool RawFile::Close() {
    if (!IsOpen()) return true;
    const bool ok = ::CloseHandle(AsHandle(handle_)) != FALSE;
    if (!ok) error_ = ::GetLastError();
    handle_ = -1;
    return ok;
}
