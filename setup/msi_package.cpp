/*
 * Answers Windows Installer questions through MSI.DLL, which EnsureLoaded loads on first need and
 * the destructor or Unload frees. Function looks each export up by name at each call, so every
 * method checks its pointers before use. Load opens the package read-only, reads its Property
 * table through GetProperty into the product fields, and only then sets loaded_; the getters and
 * the queries keyed by product code rely on that. Library failures mostly log and return false,
 * while a failed query or a missing required property goes to RaiseInternalError.
 */
#include "msi_package.h"

#include <msi.h>
#include <msiquery.h>

#include <cstdio>

#include "setup/code_pages.h"
#include "setup/core/internal_error.h"
#include "setup/platform.h"
#include "setup/core/setup_log.h"
#include "setup/core/value_syntax.h"

namespace {

// Logged whenever a needed export is not found.
constexpr char kMissingFunctions[] = "Failed to load function pointers from MSI.DLL";
// The value MsiViewFetch returns when the query matched no row.
constexpr UINT kNoMoreItems = 259;
constexpr INSTALLSTATE kInstalled = INSTALLSTATE_DEFAULT;  // 5
constexpr INSTALLSTATE kRunFromSource = INSTALLSTATE_SOURCE;  // 4

using DllGetVersionProc = HRESULT(CALLBACK*)(MsiDllVersion*);

// The installer's error code in the form an internal error carries.
std::uint32_t FromInstaller(UINT error) { return HResultFromSystemError(error); }

// One buffer for every CMsiPackage, filled by GetComponentPath.
char g_componentPath[MAX_PATH];

}  // namespace

CMsiPackage::~CMsiPackage() {
    // Frees the library even when Unload was never called.
    if (msi_) ::FreeLibrary(msi_);
}

template <class F>
F* CMsiPackage::Function(const char* name) const {
    // Null when MSI.DLL is not loaded or lacks the export; the cast goes through void* to turn
    // GetProcAddress's pointer into the requested function type.
    return msi_ ? reinterpret_cast<F*>(reinterpret_cast<void*>(::GetProcAddress(msi_, name))) : nullptr;
}

const std::string& CMsiPackage::Loaded(const std::string& field) const {
    // loaded_ is true only after a Load succeeded, and Load clears it first, so a failed reload
    // makes every getter raise.
    if (!loaded_) RaiseInternalError(kLocMsiPackage, kHrUnexpected);
    return field;
}

bool CMsiPackage::EnsureLoaded() {
    // Loads once; later calls reuse the handle.
    if (!msi_) {
        SetupLog("Attempting to load MSI.DLL");
        msi_ = ::LoadLibraryA("MSI.DLL");
    }
    if (!msi_) SetupLog("Failed to load MSI.DLL");
    return msi_ != nullptr;
}

bool CMsiPackage::Unload() {
    if (!msi_) return true;
    SetupLog("Unloading MSI.DLL");
    // msi_ is kept when FreeLibrary fails, so the destructor tries again.
    if (!::FreeLibrary(msi_)) return false;
    msi_ = nullptr;
    return true;
}

bool CMsiPackage::GetMsiDllVersion(MsiDllVersion& version) {
    if (!EnsureLoaded()) return false;
    SetupLog("Attempting to determine the version of MSI.DLL");
    auto* getVersion = reinterpret_cast<DllGetVersionProc>(
        reinterpret_cast<void*>(::GetProcAddress(msi_, "DllGetVersion")));
    if (!getVersion) {
        SetupLog(kMissingFunctions);
        return false;
    }
    // record starts with its size field set to 20, the five DWORDs, as DllGetVersion requires;
    // version is written only on success.
    MsiDllVersion record;
    const HRESULT hr = getVersion(&record);
    if (FAILED(hr)) {
        SetupLogf("Failed to get version information from MSI.DLL, Return code = %08X", static_cast<unsigned>(hr));
        return false;
    }
    version = record;
    return true;
}

bool CMsiPackage::OpenDatabase(unsigned long& database) {
    auto* openA = Function<decltype(::MsiOpenDatabaseA)>("MsiOpenDatabaseA");
    auto* openW = Function<decltype(::MsiOpenDatabaseW)>("MsiOpenDatabaseW");
    // MsiCloseHandle is checked too, since Load must close whatever is opened here.
    if (!openA || !openW || !Function<decltype(::MsiCloseHandle)>("MsiCloseHandle")) {
        SetupLog(kMissingFunctions);
        return false;
    }
    UINT result = ERROR_SUCCESS;
    if (IsWindowsNT()) {
        // The path is tried as OEM text first, then as ANSI text when the OEM conversion gives
        // nothing or the open fails.
        std::wstring wide = OemToWide(path_);
        if (wide.empty()) wide = AnsiToWide(path_);
        if (wide.empty()) {
            SetupLogf("Failed to convert filename: %s to Unicode", path_.c_str());
            return false;
        }
        result = openW(wide.c_str(), static_cast<LPCWSTR>(nullptr) /* read-only */, &database);
        if (result != ERROR_SUCCESS) result = openW(AnsiToWide(path_).c_str(), static_cast<LPCWSTR>(nullptr), &database);
    } else {
        result = openA(path_.c_str(), static_cast<LPCSTR>(nullptr) /* read-only */, &database);
    }
    if (result != ERROR_SUCCESS) {
        SetupLogf("Failed to open package '%s', return code = %d", path_.c_str(), static_cast<int>(result));
        return false;
    }
    return true;
}

// A null path reuses the one stored by an earlier call.
bool CMsiPackage::Load(const char* path) {
    loaded_ = false;
    if (path)
        path_ = path;
    else if (path_.empty())
        RaiseInternalError(kLocMsiPackage, kHrMissingArgument);
    SetupLogf("Loading product information for package '%s'", path_.c_str());
    if (!EnsureLoaded()) return false;
    MSIHANDLE database = 0;
    if (!OpenDatabase(database)) return false;
    auto* close = Function<decltype(::MsiCloseHandle)>("MsiCloseHandle");
    // The database is closed on both paths: here on any exception from the reads, which is then
    // passed on, and after the try otherwise.
    try {
        const auto required = [&](const char* name, std::string& field, unsigned location) {
            if (!GetProperty(database, name, field)) RaiseInternalError(location, kHrMissingValue);
        };
        required("ProductCode", productCode_, 0x010F);
        required("ProductName", productName_, 0x020F);
        // Optional properties get defaults: the short name falls back to ProductName, the company
        // name to a fixed text, the internal name to empty.
        if (!GetProperty(database, "ShortProductName", shortProductName_)) shortProductName_ = productName_;
        required("ProductVersion", productVersion_, 0x030F);
        if (!GetProperty(database, "OurCompanyName", ourCompanyName_)) ourCompanyName_ = "Orvane";
        if (!GetProperty(database, "InternalProductName", internalProductName_)) internalProductName_.clear();
    } catch (...) {
        close(database);
        throw;
    }
    close(database);
    // Set last, so a Load that fails or throws leaves loaded_ false.
    loaded_ = true;
    return true;
}

// Unlike the other queries, a missing library or export raises instead of returning false; false
// means only a rejected name or no such row, with value left empty.
bool CMsiPackage::GetProperty(unsigned long database, const std::string& name, std::string& value) {
    SetupLogf("Attempting to retrieve the value of property '%s'", name.c_str());
    value.clear();
    if (!EnsureLoaded()) RaiseInternalError(kLocMsiLibrary, kHrNotLoadable);
    auto* openView = Function<decltype(::MsiDatabaseOpenViewA)>("MsiDatabaseOpenViewA");
    auto* getString = Function<decltype(::MsiRecordGetStringA)>("MsiRecordGetStringA");
    auto* execute = Function<decltype(::MsiViewExecute)>("MsiViewExecute");
    auto* fetch = Function<decltype(::MsiViewFetch)>("MsiViewFetch");
    auto* close = Function<decltype(::MsiCloseHandle)>("MsiCloseHandle");
    if (!openView || !getString || !execute || !fetch || !close) RaiseInternalError(kLocMsiLibrary, kHrNotLoadable);

    // A property name is a plain identifier; a quote in it would change the query.
    if (name.find_first_of("'`") != std::string::npos) return false;
    // Example: name ProductCode gives SELECT * FROM `Property` WHERE `Property`='ProductCode'.
    const std::string query = "SELECT * FROM `Property` WHERE `Property`='" + name + "'";
    MSIHANDLE view = 0;
    UINT result = openView(database, query.c_str(), &view);
    if (result != ERROR_SUCCESS) RaiseInternalError(0x010E, FromInstaller(result));
    result = execute(view, 0);
    if (result != ERROR_SUCCESS) {
        close(view);
        RaiseInternalError(0x020E, FromInstaller(result));
    }
    MSIHANDLE record = 0;
    result = fetch(view, &record);
    // The view is closed before the result is checked, so no path leaves it open.
    close(view);
    if (result == kNoMoreItems) {
        SetupLog("The requested property does not exist");
        return false;
    }
    if (result != ERROR_SUCCESS) RaiseInternalError(0x030E, FromInstaller(result));
    char text[MAX_PATH] = {};
    DWORD size = sizeof text;
    // Field 2 of the Property row is its value; a value that does not fit the MAX_PATH buffer
    // makes the call fail and raise.
    result = getString(record, 2, text, &size);
    close(record);
    if (result != ERROR_SUCCESS) RaiseInternalError(0x040E, FromInstaller(result));
    SetupLogf("The property's value is '%s'", text);
    value = text;
    return true;
}

// Only INSTALLSTATE_DEFAULT counts; an advertised, absent or unknown product is reported as not
// installed.
bool CMsiPackage::IsProductInstalled(const std::string& productCode) {
    SetupLogf("Checking the installation state of the product '%s'", productCode.c_str());
    if (!EnsureLoaded()) return false;
    auto* state = Function<decltype(::MsiQueryProductStateA)>("MsiQueryProductStateA");
    if (!state) {
        SetupLog(kMissingFunctions);
        return false;
    }
    // The Windows Installer keeps its codes in upper case; SETUP.INI may not.
    if (state(UpperCase(productCode).c_str()) == kInstalled) {
        SetupLog("The specified product is installed");
        return true;
    }
    SetupLog("The specified product is not installed");
    return false;
}

bool CMsiPackage::IsPackageInstalled() {
    // Loads from the stored path on demand; a failed load raises instead of returning false.
    if (!loaded_ && !Load(nullptr)) RaiseInternalError(kLocMsiPackage, kHrUnexpected);
    return IsProductInstalled(productCode_);
}

bool CMsiPackage::IsDifferentPackageInstalled() {
    SetupLog("Detecting if the existing installation used the same package as the current one");
    // GetProductCode raises when the package was never loaded; a product that is not installed
    // gives false at once.
    if (!IsProductInstalled(GetProductCode())) return false;
    auto* productInfo = Function<decltype(::MsiGetProductInfoA)>("MsiGetProductInfoA");
    auto* summaryProperty = Function<decltype(::MsiSummaryInfoGetPropertyA)>("MsiSummaryInfoGetPropertyA");
    auto* summaryA = Function<decltype(::MsiGetSummaryInformationA)>("MsiGetSummaryInformationA");
    auto* summaryW = Function<decltype(::MsiGetSummaryInformationW)>("MsiGetSummaryInformationW");
    auto* close = Function<decltype(::MsiCloseHandle)>("MsiCloseHandle");
    if (!productInfo || !summaryProperty || !summaryA || !summaryW || !close) {
        SetupLog(kMissingFunctions);
        return false;
    }
    char installed[MAX_PATH] = {};
    DWORD size = sizeof installed;
    // The package code the installer recorded for the installed product.
    UINT result = productInfo(productCode_.c_str(), "PackageCode", installed, &size);
    if (result != ERROR_SUCCESS) {
        SetupLog("Failed to get the package code of the cached database.");
        RaiseInternalError(kLocMsiProperty, FromInstaller(result));
    }
    MSIHANDLE summary = 0;
    // The new package's code comes from its summary stream, opened by path as OEM then ANSI text
    // on NT, as in OpenDatabase.
    if (IsWindowsNT()) {
        result = summaryW(0, OemToWide(path_).c_str(), 0, &summary);
        if (result != ERROR_SUCCESS) result = summaryW(0, AnsiToWide(path_).c_str(), 0, &summary);
    } else {
        result = summaryA(0, path_.c_str(), 0, &summary);
    }
    if (result != ERROR_SUCCESS) {
        SetupLogf("Failed to get the summary information stream for database: %s", path_.c_str());
        RaiseInternalError(kLocMsiProperty, FromInstaller(result));
    }
    char package[MAX_PATH] = {};
    size = sizeof package;
    UINT type = 0;
    INT number = 0;
    FILETIME time{};
    result = summaryProperty(summary, 9 /* PID_REVNUMBER: the package code */, &type, &number, &time, package, &size);
    // The summary handle is closed before the result is checked.
    close(summary);
    if (result != ERROR_SUCCESS) {
        SetupLog("Failed to get the package code of the database being installed.");
        RaiseInternalError(kLocMsiProperty, FromInstaller(result));
    }
    // GUIDs name the same thing in either case; a package built with a
    // lower-case code is still the package that is installed.
    if (EqualsIgnoringCase(installed, package)) {
        SetupLog("The old and new package codes match");
        return false;
    }
    SetupLogf("The old package code '%s' does not match the new package code '%s'", installed, package);
    return true;
}

// Only INSTALLSTATE_SOURCE counts; a feature that is absent, local or unknown gives false.
bool CMsiPackage::IsFeatureRunFromSource(const std::string& feature) {
    SetupLogf("Determining if feature '%s' is configured to run from source", feature.c_str());
    if (!EnsureLoaded()) return false;
    auto* state = Function<decltype(::MsiQueryFeatureStateA)>("MsiQueryFeatureStateA");
    if (!state) {
        SetupLog(kMissingFunctions);
        return false;
    }
    if (state(GetProductCode().c_str(), feature.c_str()) == kRunFromSource) {
        SetupLog("The specified feature is configured to run from source");
        return true;
    }
    SetupLog("The specified feature is not configured to run from source");
    return false;
}

const char* CMsiPackage::GetComponentPath(const std::string& component) {
    SetupLogf("Determining the installed location for component: %s", component.c_str());
    if (!EnsureLoaded()) return nullptr;
    auto* path = Function<decltype(::MsiGetComponentPathA)>("MsiGetComponentPathA");
    if (!path) {
        SetupLog(kMissingFunctions);
        return nullptr;
    }
    // Emptied first, so a failed call leaves no earlier path behind.
    g_componentPath[0] = '\0';
    DWORD size = sizeof g_componentPath;
    const INSTALLSTATE state = path(GetProductCode().c_str(), component.c_str(), g_componentPath, &size);
    // Only a locally installed component gives its path; any other state is logged in hex and
    // gives null.
    if (state == INSTALLSTATE_LOCAL) return g_componentPath;
    SetupLogf("Failed to get the key path for component: %s, Return code = %08X", component.c_str(),
                    static_cast<unsigned>(state));
    return nullptr;
}
