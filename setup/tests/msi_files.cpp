/*
 * Copies an installer package so that its package code is in lower case, and runs the system's
 * msiexec.exe for the tests. The copy reads the code from the summary information through MSI.DLL.
 * It then patches the raw file bytes in place, which is possible because lower-casing keeps the
 * text's length. The runner starts msiexec from the system folder and hands back its exit code.
 */
#include "msi_files.h"

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <cctype>
#include <fstream>
#include <iterator>

#include "setup/wide_calls.h"
#include "win32/handle.h"

bool CopyWithLowerCasePackageCode(const std::string& from, const std::string& to) {
    MSIHANDLE summary = 0;
    // Passing 0 as the database handle opens the summary information straight from the file path.
    if (::MsiGetSummaryInformationA(0, from.c_str(), 0, &summary) != ERROR_SUCCESS) return false;
    char code[64] = {};
    DWORD size = sizeof code;
    UINT type = 0;
    INT number = 0;
    FILETIME time{};
    // The handle is closed before the file is read as bytes, so the package is not held open while
    // it is copied.
    const UINT read = ::MsiSummaryInfoGetPropertyA(summary, 9, &type, &number, &time, code, &size);
    ::MsiCloseHandle(summary);
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find(code);
    // The code must appear exactly once in the bytes. A second match would leave it unclear which
    // one to patch, and an empty code would match anywhere.
    if (read != ERROR_SUCCESS || !code[0] || at == std::string::npos || bytes.find(code, at + 1) != std::string::npos)
        return false;
    std::string lower = code;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // On success `size` holds the text's length without its terminator. For example, the 38
    // characters of "{6A1F...}" are overwritten by the 38 of "{6a1f...}", so no other byte moves.
    bytes.replace(at, size, lower);
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

DWORD RunMsiexec(const std::string& arguments) {
    char system[MAX_PATH] = {};
    ::GetSystemDirectoryA(system, MAX_PATH);
    const std::string command = std::string(system) + "\\msiexec.exe " + arguments;
    PROCESS_INFORMATION info{};
    if (!WideCreateProcess(command.c_str(), nullptr, &info)) return ::GetLastError();
    win::Handle process(info.hProcess), thread(info.hThread);
    ::WaitForSingleObject(process.get(), 120000);
    // Starts at 1 so that a failed GetExitCodeProcess still answers a nonzero code.
    DWORD code = 1;
    ::GetExitCodeProcess(process.get(), &code);
    return code;
}
