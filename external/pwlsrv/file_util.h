// Whole-file reads and replacing writes for the engine's own files.
#pragma once
#include <string>

namespace pwl {

enum class FileRead { Ok, Missing, TooLarge, Failed };
FileRead ReadWholeFile(const std::string& path, std::size_t maxSize, std::string& text);

// Writes beside the file, then moves over it, so a crash never leaves half a file.
bool WriteFileReplacing(const std::string& path, const std::string& text);

}  // namespace pwl
