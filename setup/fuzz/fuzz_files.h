// A private scratch folder for fuzz targets that need the file system.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/support/scratch_tree.h"

// One folder per process, /dev/shm/km_<name>_<pid> (or under /tmp), made at
// the first input and removed when the process ends normally, as libFuzzer's
// does after its runs. Hold it in a function-local static.
class FuzzScratch {
public:
    explicit FuzzScratch(const char* name) {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        folder_ = std::string(base) + "/km_" + name + "_" + std::to_string(::getpid());
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        if (error) std::abort();
    }
    ~FuzzScratch() { kmtest::RemoveScratchTree(folder_); }
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    // The folder with a final "/".
    std::string Folder() const { return folder_ + "/"; }

private:
    std::string folder_;
};

inline void WriteFuzzFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

inline std::string ReadFuzzFile(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[4096];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
        std::fclose(f);
    }
    return bytes;
}
