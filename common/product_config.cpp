/*
 * Finds PCONFIG.DCF beside a module and decodes it block by block with the cipher into a fresh
 * temporary file. INI reads are then served from that copy through the GetPrivateProfile calls.
 * The singleton owns the temporary file: a new decode and the destructor both delete the previous
 * one. getInt lets a Group Policy number for the ProductConfig store win over the file's value.
 */
#include "product_config.h"

#include <cstring>

#include "common/policy_reader.h"
#include "win32/handle.h"

namespace {

const char kFileName[] = "pconfig.dcf";

bool IsDirectory(const char* path) {
    const DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

ProductConfig& ProductConfig::instance() {
    static ProductConfig config;
    return config;
}

ProductConfig::~ProductConfig() { deleteTempFile(); }

void ProductConfig::deleteTempFile() {
    if (tempPath_[0]) ::DeleteFileA(tempPath_);
}

bool ProductConfig::decodeToTempFile(HMODULE module) {
    bool ok = true;
    deleteTempFile();  // a second decode must not leave the first copy behind
    tempPath_[0] = '\0';

    char path[MAX_PATH + 1] = {};
    const DWORD n = ::GetModuleFileNameA(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {  // a cut path would name the wrong file
        ok = false;
        path[0] = '\0';
    }
    char* slash = std::strrchr(path, '\\');
    // folderLength counts the trailing backslash: "C:\Apps\kmtray.exe" gives 8, so the file name
    // is appended straight after "C:\Apps\". With no backslash it is 0, and the bare name is used.
    const size_t folderLength = slash ? static_cast<size_t>(slash - path + 1) : 0;
    // sizeof kFileName includes its terminator, so the folder and the name together must fit
    // configPath_, which is MAX_PATH+1 bytes.
    if (folderLength + sizeof kFileName > sizeof configPath_) return false;
    std::memcpy(configPath_, path, folderLength);
    std::memcpy(configPath_ + folderLength, kFileName, sizeof kFileName);
    if (::GetFileAttributesA(configPath_) == INVALID_FILE_ATTRIBUTES) return false;

    // The temporary folder, or the program's own folder when there is none.
    char folder[MAX_PATH + 1] = {};
    const DWORD tempLength = ::GetTempPathA(MAX_PATH, folder);
    bool useTemp = tempLength > 0 && tempLength < MAX_PATH;
    if (useTemp) {
        char trailing = 0;
        // The trailing separator is dropped only for the directory check and is put back at 311. A
        // root such as "C:\" (length 3) keeps its separator, because it needs it.
        if (tempLength > 3 && (folder[tempLength - 1] == '\\' || folder[tempLength - 1] == '/')) {
            trailing = folder[tempLength - 1];
            folder[tempLength - 1] = '\0';
        }
        useTemp = IsDirectory(folder);
        if (trailing) folder[tempLength - 1] = trailing;
    }
    // Falls back to the folder part of configPath_, cut just after its backslash.
    if (!useTemp) {
        std::memcpy(folder, configPath_, folderLength);
        folder[folderLength] = '\0';
    }

    // With 0 as the unique number, GetTempFileNameA creates the empty file itself; it returns 0 on
    // failure.
    if (!::GetTempFileNameA(folder, "pcf", 0, tempPath_)) {
        tempPath_[0] = '\0';
        ok = false;
    }

    win::Handle target;
    if (ok) {
        target.reset(::CreateFileA(tempPath_, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!target) ok = false;
    }
    win::Handle source(::CreateFileA(configPath_, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source) ok = false;
    if (ok) ok = writeDecoded(source.get(), target.get());
    if (!ok) {
        // Closes the copy before deleting it, because the file was opened without delete sharing.
        target.reset();
        deleteTempFile();  // a half-written copy would be read as the real thing
        tempPath_[0] = '\0';
    }
    return ok;
}

bool ProductConfig::writeDecoded(HANDLE source, HANDLE target) const {
    // Positions follow the file offset, so a short read mid-file cannot shift them.
    for (size_t offset = 0;;) {
        unsigned char block[256];
        DWORD read = 0;
        if (!::ReadFile(source, block, sizeof block, &read, nullptr)) return false;
        // A zero-byte read is end of file, so the whole file has been copied.
        if (read == 0) return true;
        cipher_.decodeBlock(block, read, offset);
        offset += read;
        DWORD written = 0;
        if (!::WriteFile(target, block, read, &written, nullptr) || written != read) return false;
    }
}

DWORD ProductConfig::getString(const char* key, const char* defaultValue, char* buffer, DWORD size,
                               const char* section) const {
    return ::GetPrivateProfileStringA(section, key, defaultValue, buffer, size, tempPath_);
}

UINT ProductConfig::getInt(const char* key, int defaultValue, const char* section) const {
    std::uint32_t fixed = 0;
    // When policy::NumberFor reports a value for this key in the ProductConfig store, that value
    // is returned and the decoded file is not read.
    if (policy::NumberFor(policy::Store::ProductConfig, key, &fixed)) return fixed;
    return ::GetPrivateProfileIntA(section, key, defaultValue, tempPath_);
}
