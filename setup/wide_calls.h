// The system calls setup makes with narrow texts, wide-aware: on Windows NT
// each looks up the wide (W) function in its system library, converts narrow
// inputs with the OEM code page (OemToWide) and wide outputs back
// (WideToOem); on Windows 9x it calls the narrow (A) function. A W function
// that cannot be found fails the call as the function would (0 or none).
#pragma once
#include <windows.h>
#include <shlobj.h>

// The function from the system folder's library; none when either is
// missing. The library stays loaded.
FARPROC SystemModuleProc(const char* library, const char* function);

DWORD WideGetModuleFileName(HMODULE module, LPSTR name, DWORD size);
// The command line with no application name, no inheritance, no flags, the
// default environment and a zeroed start-up record; on NT, texts that do
// not start as OEM are tried once more as ANSI.
BOOL WideCreateProcess(LPCSTR command, LPCSTR folder, PROCESS_INFORMATION* info);
// Made on the first call, kept for the process.
LPCSTR WideGetCommandLine();
// The folder picker, file-system folders only; on NT the title is converted
// with the ANSI code page. The caller frees the answer with CoTaskMemFree.
LPITEMIDLIST WideSHBrowseForFolder(HWND owner, LPCSTR title);
BOOL WideSHGetPathFromIDList(LPCITEMIDLIST items, LPSTR path);
HANDLE WideFindFirstFile(LPCSTR pattern, WIN32_FIND_DATAA* found);
BOOL WideFindNextFile(HANDLE find, WIN32_FIND_DATAA* found);
BOOL WideCreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL WideRemoveDirectory(LPCSTR path);
HANDLE WideCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                      DWORD flags, HANDLE templateFile);
BOOL WideCopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists);
BOOL WideDeleteFile(LPCSTR path);
BOOL WideSetFileAttributes(LPCSTR path, DWORD attributes);
// Looked up by name on Windows 9x too ("MoveFileExA").
BOOL WideMoveFileEx(LPCSTR from, LPCSTR to, DWORD flags);
DWORD WideGetShortPathName(LPCSTR path, LPSTR shortPath, DWORD size);
UINT WideGetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name);
DWORD WideGetTempPath(DWORD size, LPSTR path);
UINT WideGetWindowsDirectory(LPSTR path, UINT size);
UINT WideGetSystemDirectory(LPSTR path, UINT size);
