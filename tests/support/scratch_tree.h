// Test scratch folders and their removal, for the Windows tests and the
// native build's tests alike (no windows.h here).
#pragma once
#include <string>

namespace kmtest {

// Removes a test's scratch folder and everything in it. It refuses (false,
// nothing touched) an empty or relative path, a drive's or the file system's
// root, and any folder holding the current directory or this program: a
// fixture whose set-up failed before it named its folder must not empty the
// checkout. On Windows only a path with a drive letter is taken.
bool RemoveScratchTree(const std::string& folder);

// A fresh folder of its own under the temporary folder, removed with all it
// holds (through RemoveScratchTree) when this goes. Throws std::runtime_error
// when no folder can be made.
class ScratchTree {
public:
    // tag: part of the folder's name, to tell whose it is.
    explicit ScratchTree(const std::string& tag);
    ~ScratchTree();
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    // Without a final separator.
    const std::string& path() const { return path_; }
    std::wstring wpath() const;

private:
    std::string path_;
};

}  // namespace kmtest
