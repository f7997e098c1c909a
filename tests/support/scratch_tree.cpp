#include "tests/support/scratch_tree.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kmtest {
namespace {

using Native = fs::path::string_type;

#ifdef _WIN32

fs::path ProgramPath() {
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return n && n < MAX_PATH * 2 ? fs::path(path) : fs::path();
}

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

// Only drive-letter paths: a bare "\\" or "C:" is relative to something.
bool OnADrive(const fs::path& path) {
    const Native root = path.root_name().native();
    return root.size() == 2 && root[1] == L':';
}

// Windows names compare without case.
Native Folded(Native text) {
    if (!text.empty()) ::CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Read-only files go too; a junction goes itself, what it points at stays.
void RemoveTreeUnchecked(const fs::path& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder.native() + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const fs::path path = folder / name;
            const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (directory && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveTreeUnchecked(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (directory)
                    ::RemoveDirectoryW(path.c_str());
                else
                    ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

#else

fs::path ProgramPath() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error);
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

bool OnADrive(const fs::path&) { return true; }

Native Folded(Native text) { return text; }

// Symbolic links go themselves; remove_all does not follow them.
void RemoveTreeUnchecked(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

#endif

// Normalised, with the system's separators and no final one.
fs::path Normal(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal.make_preferred();
}

// The form paths are compared in; empty for a path that is not absolute.
Native Comparable(const fs::path& path) {
    return path.is_absolute() ? Folded(Normal(path).native()) : Native();
}

// True when inner is folder itself or lies inside it.
bool Contains(const Native& folder, const Native& inner) {
    if (inner.compare(0, folder.size(), folder) != 0) return false;
    return inner.size() == folder.size() || inner[folder.size()] == fs::path::preferred_separator;
}

std::atomic<unsigned> g_trees{0};

}  // namespace

bool RemoveScratchTree(const std::string& folder) try {
    if (folder.empty()) return false;
    const fs::path given(folder);
    if (!given.is_absolute() || !OnADrive(given)) return false;
    const fs::path target = Normal(given);
    if (target == target.root_path()) return false;
    std::error_code error;
    const Native here = Comparable(fs::current_path(error));
    const Native program = Comparable(ProgramPath());
    const Native tree = Folded(target.native());
    if (here.empty() || program.empty() || Contains(tree, here) || Contains(tree, program)) return false;
    RemoveTreeUnchecked(target);
    return true;
} catch (const std::exception&) {
    return false;  // a name the path type cannot take; called from destructors
}

ScratchTree::ScratchTree(const std::string& tag) {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (!error) base = fs::absolute(base, error);
    // A name left by an earlier process with the same id is skipped.
    for (int tries = 0; !error && tries < 1000; ++tries) {
        const fs::path candidate =
            base / ("km-" + tag + "-" + std::to_string(ProcessId()) + "-" + std::to_string(++g_trees));
        if (fs::create_directory(candidate, error)) {
            path_ = Normal(candidate).string();
            return;
        }
    }
    throw std::runtime_error("no scratch folder for " + tag + ": " + error.message());
}

ScratchTree::~ScratchTree() { RemoveScratchTree(path_); }

std::wstring ScratchTree::wpath() const { return fs::path(path_).wstring(); }

}  // namespace kmtest
