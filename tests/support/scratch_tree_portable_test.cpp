// ScratchTree and the removal guard as both builds have them (the Windows
// paths' own cases are in scratch_tree_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_tree.h"

namespace fs = std::filesystem;

TEST(ScratchTree, FreshFolderGoesWithAllItHolds) {
    std::string kept;
    {
        kmtest::ScratchTree tree("support"), other("support");
        kept = tree.path();
        ASSERT_TRUE(fs::is_directory(kept));
        EXPECT_TRUE(fs::is_empty(kept));
        EXPECT_NE(tree.path(), other.path());
        fs::path temp = fs::absolute(fs::temp_directory_path()).lexically_normal();
        if (!temp.has_filename()) temp = temp.parent_path();
        EXPECT_EQ(fs::path(kept).parent_path(), temp);
        EXPECT_NE(kept.back(), '/');
        EXPECT_NE(kept.back(), '\\');
        EXPECT_EQ(fs::path(tree.wpath()), fs::path(kept));
        fs::create_directories(kept + "/sub/deeper");
        std::ofstream(kept + "/sub/deeper/a.txt") << "a";
    }
    EXPECT_FALSE(fs::exists(kept));
}

#ifndef _WIN32
// What holds this run is refused and left as it is. (The file system's root
// is refused by the same code, tested under Wine with C:\ only.)
TEST(ScratchTree, RemovalRefusesWhatHoldsThisRun) {
    kmtest::ScratchTree tree("support-cwd");
    const fs::path here = fs::path(tree.path()) / "here";
    fs::create_directories(here / "sub");
    const fs::path previous = fs::current_path();
    fs::current_path(here);
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const std::string refused[] = {"", ".", "sub", here.string(), here.string() + "/", here.string() + "/sub/..",
                                   tree.path(), program.parent_path().string()};
    for (const auto& path : refused) EXPECT_FALSE(kmtest::RemoveScratchTree(path)) << '"' << path << '"';
    EXPECT_TRUE(fs::exists(here / "sub"));
    EXPECT_TRUE(fs::exists(program));
    fs::current_path(previous);
    EXPECT_TRUE(kmtest::RemoveScratchTree(here.string()));
    EXPECT_FALSE(fs::exists(here));
}
#endif
