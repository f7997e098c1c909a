// The command line that asks kmtray for an update check. Plain C++.
#pragma once
#include <string>

namespace pwloader {

// "\"<path>\" /u", then " /p=<product>" when product is neither null nor
// empty. The path is quoted so that one under "C:\Program Files" cannot be
// read as "C:\Program" with arguments; a path that comes quoted already is
// left as it is.
std::string UpdateCommandLine(const char* path, const char* product);

}  // namespace pwloader
