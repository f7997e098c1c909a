// CMsiPackage against Wine's msi.dll, with packages built by wixl for the
// test (the folder is the first argument) and installed for real.
#include <windows.h>

#include <gtest/gtest.h>

#include <msi.h>
#include <msiquery.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "setup/msi_package.h"
#include "msi_files.h"
#include "test_files.h"

namespace {

// kProductCode is the product installed by the InstalledPackage fixture from full.msi. kComponent
// is the component of full.msi whose key path is readme.txt.
const char kProductCode[] = "{6A1F3C70-5B2D-4E8A-9C11-3D2B7E4F0A01}";
const char kComponent[] = "{6A1F3C70-5B2D-4E8A-9C11-3D2B7E4F0A03}";

// Joins the package folder given as the test's first argument, or "." without one, to a file name.
// For example, "C:\pkgs" and "full.msi" give "C:\pkgs\full.msi".
std::string Package(const char* name) {
    const std::vector<std::string> args = ::testing::internal::GetArgvs();
    std::string folder = args.size() > 1 ? args[1] : ".";
    if (folder.back() != '\\') folder += '\\';
    return folder + name;
}

// Matches a whole logged line exactly, not a part of one, and in any position.
bool Logged(const LogRecorder& log, const std::string& line) {
    return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
}

TEST(MsiPackage, EveryPropertyRule) {
    const struct {
        const char* file;
        const char *code, *name, *shortName, *version, *company, *internal;
    } cases[] = {
        {"full.msi", kProductCode, "Keepmark Test", "KM Test", "1.2.3", "Test Company", "kmtest"},
        // No ShortProductName: the ProductName; no OurCompanyName: "Orvane".
        {"plain.msi", "{6A1F3C70-5B2D-4E8A-9C11-3D2B7E4F0B01}", "Plain Test", "Plain Test", "4.5", "Orvane", ""},
    };
    for (const auto& c : cases) {
        LogRecorder log;
        CMsiPackage package;
        ASSERT_TRUE(package.Load(Package(c.file).c_str())) << c.file;
        EXPECT_EQ(c.code, package.GetProductCode());
        EXPECT_EQ(c.name, package.GetProductName());
        EXPECT_EQ(c.shortName, package.GetShortProductName());
        EXPECT_EQ(c.version, package.GetProductVersion());
        EXPECT_EQ(c.company, package.GetOurCompanyName());
        EXPECT_EQ(c.internal, package.GetInternalProductName());
        // The message is built with the same Package() call, so the logged path must match it
        // character for character.
        EXPECT_EQ("Loading product information for package '" + Package(c.file) + "'", log.lines.at(0));
        EXPECT_EQ("Attempting to load MSI.DLL", log.lines.at(1));
        EXPECT_TRUE(Logged(log, "Attempting to retrieve the value of property 'ProductCode'"));
        EXPECT_TRUE(Logged(log, std::string("The property's value is '") + c.code + "'"));
    }
    // Load(nullptr) after a successful load reloads from the path stored by the first load. Before
    // any load, the same call raises an internal error (see FailuresAndUseBeforeLoad).
    LogRecorder log;
    CMsiPackage plain;
    ASSERT_TRUE(plain.Load(Package("plain.msi").c_str()));
    EXPECT_TRUE(plain.Load(nullptr));  // again from the stored path
}

TEST(MsiPackage, FailuresAndUseBeforeLoad) {
    CMsiPackage package;
    // Any getter used before a successful Load raises internal error 15 with this HRESULT.
    InternalError e = CatchInternalError([&] { package.GetProductName(); });
    EXPECT_EQ(15, e.location);
    EXPECT_EQ(0x8004006Cu, e.hr);
    // Without a stored path, a null path raises E_POINTER (0x80004003) at the same location.
    e = CatchInternalError([&] { package.Load(nullptr); });
    EXPECT_EQ(15, e.location);
    EXPECT_EQ(0x80004003u, e.hr);

    LogRecorder log;
    const std::string missing = Package("missing.msi");
    EXPECT_FALSE(package.Load(missing.c_str()));
    ASSERT_FALSE(log.lines.empty());
    // The return code in this line varies, so only the line's start is checked (find returns 0).
    EXPECT_EQ(0u, log.lines.back().find("Failed to open package '" + missing + "', return code = "));
    // A failed Load leaves the package as unloaded as a new one, so the getters still raise error
    // 15.
    e = CatchInternalError([&] { package.GetShortProductName(); });
    EXPECT_EQ(15, e.location);
}

TEST(MsiPackage, UnloadAndLoadAgain) {
    CMsiPackage package;
    MsiDllVersion version;
    // GetMsiDllVersion loads MSI.DLL itself when it is not yet loaded.
    ASSERT_TRUE(package.GetMsiDllVersion(version));
    EXPECT_EQ(20u, version.size);
    EXPECT_GE(version.major, 2u);
    LogRecorder log;
    EXPECT_TRUE(package.Unload());
    // A second Unload has nothing to free, logs nothing and still answers true, as the exact log
    // below shows.
    EXPECT_TRUE(package.Unload());  // nothing loaded: still true
    ASSERT_TRUE(package.GetMsiDllVersion(version));
    EXPECT_EQ((std::vector<std::string>{"Unloading MSI.DLL", "Attempting to load MSI.DLL",
                                        "Attempting to determine the version of MSI.DLL"}),
              log.lines);
}

// Each test installs full.msi silently (/qn) first and fails at once if msiexec answers anything
// but 0. TearDown removes it by product code and checks it is gone, so later tests such as
// NotInstalled start from a clean state.
class InstalledPackage : public ::testing::Test {
protected:
    // Wine's msi installs every feature locally: ADDSOURCE is not honoured, so
    // no test here can see a feature run from source.
    void SetUp() override { ASSERT_EQ(0u, RunMsiexec("/i \"" + Package("full.msi") + "\" /qn")); }
    void TearDown() override {
        RunMsiexec(std::string("/x ") + kProductCode + " /qn");
        CMsiPackage package;
        EXPECT_FALSE(package.IsProductInstalled(kProductCode));
    }
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The copy differs from full.msi only in the case of its package code. The installed and new codes
// must still count as equal, and the product code is looked up in lower case as well.
TEST_F(InstalledPackage, CodesInLowerCaseAreTheSame) {
    ScratchFolder folder;
    const std::string copy = folder.Path("lower.msi");
    ASSERT_TRUE(CopyWithLowerCasePackageCode(Package("full.msi"), copy));
    CMsiPackage lower;
    ASSERT_TRUE(lower.Load(copy.c_str()));
    LogRecorder log;
    EXPECT_FALSE(lower.IsDifferentPackageInstalled());
    EXPECT_TRUE(Logged(log, "The old and new package codes match"));
    EXPECT_TRUE(lower.IsProductInstalled(Lower(kProductCode)));
}

TEST_F(InstalledPackage, SameOrAnotherPackageComponentAndFeatures) {
    CMsiPackage same;
    ASSERT_TRUE(same.Load(Package("full.msi").c_str()));
    EXPECT_TRUE(same.IsPackageInstalled());
    {
        LogRecorder log;
        EXPECT_FALSE(same.IsDifferentPackageInstalled());
        EXPECT_TRUE(Logged(log, "The old and new package codes match"));
    }
    // full2.msi carries kProductCode with another package code, so the installed product is found
    // but its package does not match.
    CMsiPackage rebuilt;  // the same product from another build: another package code
    ASSERT_TRUE(rebuilt.Load(Package("full2.msi").c_str()));
    {
        LogRecorder log;
        EXPECT_TRUE(rebuilt.IsDifferentPackageInstalled());
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(0u, log.lines.back().find("The old package code '{"));
    }

    // The key path returned is that of the installed readme.txt, and the file must exist on disk.
    const char* path = same.GetComponentPath(kComponent);
    ASSERT_NE(nullptr, path);
    EXPECT_NE(std::string::npos, std::string(path).find("readme.txt")) << path;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(path));
    LogRecorder log;
    EXPECT_EQ(nullptr, same.GetComponentPath("{00000000-0000-0000-0000-000000000000}"));
    // The unknown component answers null and logs this line, whose full text is checked only up to
    // the start of the code.
    EXPECT_EQ(0u, log.lines.back().find("Failed to get the key path for component: {00000000"));

    // Both a locally installed feature and an unknown one answer false. The unknown one logs the
    // not-configured line.
    EXPECT_FALSE(same.IsFeatureRunFromSource("Core"));  // installed locally
    EXPECT_FALSE(same.IsFeatureRunFromSource("NoSuchFeature"));
    EXPECT_TRUE(Logged(log, "The specified feature is not configured to run from source"));
}

// Runs without the fixture, so nothing is installed. Both checks answer false, and the
// not-installed line is logged.
TEST(MsiPackage, NotInstalled) {
    CMsiPackage package;
    ASSERT_TRUE(package.Load(Package("plain.msi").c_str()));
    LogRecorder log;
    EXPECT_FALSE(package.IsPackageInstalled());
    EXPECT_FALSE(package.IsDifferentPackageInstalled());
    EXPECT_TRUE(Logged(log, "The specified product is not installed"));
}

}  // namespace
