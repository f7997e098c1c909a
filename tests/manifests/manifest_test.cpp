// The application manifests of the programs a user runs, read back from the
// built binaries as Windows reads them (resource 1 of type RT_MANIFEST).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_programs;  // kmtray.exe, setup.exe, kmscan.exe

std::string Manifest(const std::string& program) {
    HMODULE module = ::LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return {};
    std::string text;
    // MAKEINTRESOURCE(24): RT_MANIFEST, which mingw defines only for newer targets.
    if (HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        const DWORD size = ::SizeofResource(module, found);
        const void* bytes = ::LockResource(::LoadResource(module, found));
        if (bytes) text.assign(static_cast<const char*>(bytes), size);
    }
    ::FreeLibrary(module);
    return text;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Manifest, EveryProgramDeclaresItsLevelSystemsAndDpiAwareness) {
    const struct {
        const char* name;
        bool commonControls6;  // visual styles only where no colours of our own are painted
    } programs[] = {{"kmtray.exe", false}, {"setup.exe", true}, {"kmscan.exe", false}};
    // Vista, 7, 8, 8.1, 10 and 11.
    const char* const systems[] = {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                                   "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                                   "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};
    ASSERT_EQ(3u, g_programs.size());
    for (std::size_t i = 0; i < g_programs.size(); ++i) {
        const std::string& path = g_programs[i];
        ASSERT_NE(std::string::npos, path.find(programs[i].name)) << path;
        const std::string text = Manifest(path);
        ASSERT_FALSE(text.empty()) << path << ": no manifest";
        EXPECT_TRUE(Has(text, "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>")) << path;
        for (const char* id : systems) EXPECT_TRUE(Has(text, std::string("<supportedOS Id=\"") + id + "\"/>")) << path << id;
        EXPECT_TRUE(Has(text, ">true</dpiAware>")) << path;
        EXPECT_EQ(programs[i].commonControls6, Has(text, "Microsoft.Windows.Common-Controls")) << path;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) g_programs.push_back(argv[i]);
    return RUN_ALL_TESTS();
}
