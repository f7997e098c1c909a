// Packages changed for setup's tests (through MSI.DLL: only for the tests
// that link it).
#pragma once
#include <windows.h>

#include <string>

// A copy of a package whose package code is written in lower case: the same
// package to Windows Installer. The code is text of fixed length in the
// summary stream, so it is changed in place.
bool CopyWithLowerCasePackageCode(const std::string& from, const std::string& to);

// Runs the system's msiexec.exe with arguments and answers its exit code
// (the system's error when it does not start).
DWORD RunMsiexec(const std::string& arguments);
