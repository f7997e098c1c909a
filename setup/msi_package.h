// The Windows Installer questions setup asks. MSI.DLL is never linked: it is
// loaded by name when first needed (setup runs where it is missing or too
// old) and each function is looked up by name just before use. Every
// question logs what it asks and what it found.
#pragma once
#include <windows.h>

#include <string>

// The system's DLLVERSIONINFO.
struct MsiDllVersion {
    DWORD size = 20, major = 0, minor = 0, build = 0, platform = 0;
};

class CMsiPackage {
public:
    CMsiPackage() = default;
    ~CMsiPackage();
    CMsiPackage(const CMsiPackage&) = delete;
    CMsiPackage& operator=(const CMsiPackage&) = delete;

    bool EnsureLoaded();
    // True when MSI.DLL is not loaded afterwards.
    bool Unload();
    bool GetMsiDllVersion(MsiDllVersion& version);

    // Reads the package's properties (path null: the stored one). Internal
    // error 15 (0x80004003) without any path; 0x010F, 0x020F, 0x030F
    // (0x80040066) for a missing ProductCode, ProductName, ProductVersion.
    bool Load(const char* path);
    // A Property table value; internal error 14 when it cannot be queried.
    bool GetProperty(unsigned long database, const std::string& name, std::string& value);

    bool IsProductInstalled(const std::string& productCode);
    bool IsPackageInstalled();
    // Installed from a package whose package code differs from this one's.
    bool IsDifferentPackageInstalled();
    bool IsFeatureRunFromSource(const std::string& feature);
    // The component's key path; null when it is not installed locally. The
    // text lives in one buffer that the next call overwrites.
    const char* GetComponentPath(const std::string& component);

    // Each is internal error 15 (0x8004006C) before a Load.
    const std::string& GetProductCode() const { return Loaded(productCode_); }
    const std::string& GetProductName() const { return Loaded(productName_); }
    const std::string& GetShortProductName() const { return Loaded(shortProductName_); }
    const std::string& GetProductVersion() const { return Loaded(productVersion_); }
    const std::string& GetOurCompanyName() const { return Loaded(ourCompanyName_); }
    const std::string& GetInternalProductName() const { return Loaded(internalProductName_); }

private:
    template <class F>
    F* Function(const char* name) const;
    const std::string& Loaded(const std::string& field) const;
    bool OpenDatabase(unsigned long& database);

    HMODULE msi_ = nullptr;
    std::string path_;
    bool loaded_ = false;
    std::string productCode_, productName_, shortProductName_, productVersion_, ourCompanyName_,
        internalProductName_;
};
