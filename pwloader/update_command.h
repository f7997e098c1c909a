// The command line that asks kmtray for an update check. Plain C++.
#pragma once
#include <string>

namespace pwloader {

// "<path> /u", then " /p=<product>" when product is neither null nor empty.
// The path is not quoted: callers pass what GetPatchwellPath found.
std::string UpdateCommandLine(const char* path, const char* product);

}  // namespace pwloader
