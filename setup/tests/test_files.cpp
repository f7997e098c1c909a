/*
 * Implements the scratch folder's file helpers with C stdio in binary mode, so bytes reach and
 * leave the disk unchanged, and builds UTF-16LE test text by following each ASCII byte with a zero
 * byte.
 */
#include "test_files.h"

#include <cstdio>

std::string ScratchFolder::Folder() const {
    return root_.string() + static_cast<char>(std::filesystem::path::preferred_separator);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

std::string ScratchFolder::Read(const std::string& name) const {
    std::string bytes;
    if (std::FILE* f = std::fopen(Path(name).c_str(), "rb")) {
        char block[4096];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
        std::fclose(f);
    }
    return bytes;
}

std::string Utf16(const std::string& ascii, bool withMark) {
    std::string bytes = withMark ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}
