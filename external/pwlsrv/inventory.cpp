// Installed versions from the plug-in descriptions: one INI file per product,
//   [Product]
//   Product=keepmark            product key (required)
//   DisplayName=Keepmark        shown in the update lists (default: the key)
//   UninstallKey=Keepmark       version from DisplayVersion of this Uninstall entry
//   VersionFile=kmtray.exe      or from this file's version resource; a relative
//                               path is taken from the plug-in folder's parent
// A product whose version cannot be read is not installed.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "external/pwlsrv/core/records.h"
#include "external/pwlsrv/core/version.h"
#include "external/pwlsrv/engine_log.h"
#include "external/pwlsrv/pwlsrv.h"
#include "win32/handle.h"
#include "win32/wow64.h"

namespace {

const char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string ProfileString(const std::string& file, const char* key) {
    char value[MAX_PATH] = {};
    ::GetPrivateProfileStringA("Product", key, "", value, sizeof value, file.c_str());
    return value;
}

// Our own products' entries, written by our 32-bit packages: our own view.
bool VersionFromUninstall(const std::string& entry, pwl::Version& version) {
    win::RegKey key;
    if (win::OpenRegKey(HKEY_LOCAL_MACHINE, (kUninstall + entry).c_str(), KEY_READ, win::RegistryView::Own, &key) !=
        ERROR_SUCCESS)
        return false;
    char text[128] = {};
    DWORD size = sizeof text - 1;  // room for a terminator the value may lack
    DWORD type = REG_NONE;
    if (::RegQueryValueExA(key.get(), "DisplayVersion", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    return pwl::ParseInstalledVersion(text, version);
}

bool VersionFromFile(std::string path, const std::string& baseFolder, pwl::Version& version) {
    char expanded[MAX_PATH] = {};
    const DWORD length = ::ExpandEnvironmentStringsA(path.c_str(), expanded, sizeof expanded);
    if (length == 0 || length > sizeof expanded) return false;
    path = expanded;
    const bool absolute = path.size() > 2 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\'));
    if (!absolute) path = baseFolder + path;
    if (path.size() >= MAX_PATH) return false;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return false;
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &infoSize) || !info ||
        infoSize < sizeof *info)
        return false;
    version.part[0] = HIWORD(info->dwFileVersionMS);
    version.part[1] = LOWORD(info->dwFileVersionMS);
    version.part[2] = HIWORD(info->dwFileVersionLS);
    version.part[3] = LOWORD(info->dwFileVersionLS);
    return true;
}

}  // namespace

namespace {

// The plug-in folder with its trailing backslash and its parent, where
// relative version files lie; false without a folder.
bool PlugInFolders(const foundation::cstring& directory, std::string& folder, std::string& parent) {
    folder = directory.c_str();
    if (folder.empty()) return false;
    if (folder.back() != '\\') folder += '\\';
    parent = folder.substr(0, folder.size() - 1);
    parent = parent.substr(0, parent.find_last_of('\\') + 1);
    return true;
}

// One plug-in description NAME.ini as an installed version; none when the
// product is not installed or the description is not usable.
std::unique_ptr<PWLInstalledVersion> ReadPlugIn(const std::string& folder, const std::string& parent,
                                                const std::string& name) {
    if (!pwl::IsSafeName(name)) return nullptr;
    const std::string path = folder + name + ".ini";
    const std::string product = ProfileString(path, "Product");
    if (!pwl::IsSafeName(product)) {
        pwl::Log(1, "plug-in %s: no usable Product", path.c_str());
        return nullptr;
    }
    pwl::Version version;
    std::string source;
    const std::string uninstall = ProfileString(path, "UninstallKey");
    const std::string versionFile = ProfileString(path, "VersionFile");
    if (!uninstall.empty() && VersionFromUninstall(uninstall, version))
        source = "uninstall";
    else if (!versionFile.empty() && VersionFromFile(versionFile, parent, version))
        source = "file";
    else {
        pwl::Log(2, "plug-in %s: %s is not installed", path.c_str(), product.c_str());
        return nullptr;
    }
    std::string display = ProfileString(path, "DisplayName");
    if (display.empty()) display = product;
    auto installed = std::make_unique<PWLInstalledVersion>();
    installed->name = name.c_str();
    installed->displayName = display.c_str();
    installed->properties["product"] = product.c_str();
    installed->properties["version"] = version.ToString().c_str();
    installed->properties["source"] = source.c_str();
    pwl::Log(2, "plug-in %s: %s %s", path.c_str(), product.c_str(), version.ToString().c_str());
    return installed;
}

}  // namespace

unsigned long PWLInventoryManager::DiscoverAllVersions() {
    versions_.clear();
    owned_.clear();
    std::string folder, parent;
    if (!PlugInFolders(pluginDirectory, folder, parent)) return PWL_BAD_ARGUMENT;
    WIN32_FIND_DATAA found;
    win::FindHandle find(::FindFirstFileA((folder + "*.ini").c_str(), &found));
    if (!find) return PWL_OK;  // no folder or no descriptions: nothing installed
    do {
        std::string file = found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || file.size() <= 4) continue;
        auto installed = ReadPlugIn(folder, parent, file.substr(0, file.size() - 4));
        if (!installed) continue;
        versions_[installed->name] = installed.get();
        owned_.push_back(std::move(installed));
    } while (::FindNextFileA(find.get(), &found));
    return PWL_OK;
}

std::unique_ptr<PWLInstalledVersion> PWLInventoryManager::ReadInstalledVersion(const foundation::cstring& name) const {
    std::string folder, parent;
    if (!PlugInFolders(pluginDirectory, folder, parent)) return nullptr;
    return ReadPlugIn(folder, parent, name.c_str());
}

PWLInstalledVersion* PWLInventoryManager::GetInstalledVersion(const foundation::cstring& name) const {
    const auto found = versions_.find(name);
    return found == versions_.end() ? nullptr : found->second;
}
