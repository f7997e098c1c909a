/*
 * Runs the region dialog. onInitDialog reads the regions of the ini file, lists each region's name
 * in the combo with its index in regions_ as item data, and selects the stored region or one
 * proposed for the present time-zone bias. A bias that differs from the one last seen (in this
 * process, else in "CurrentTZ") drops the stored choice. On OK, confirm stores the chosen index as
 * "Region" and builds the page address, taking language and OEM from the build values when the
 * caller gave none. RegionDialog puts the dialog behind IRegionDialog.
 */
#include "region_dlg.h"

#include <cstdint>

#include "external/trayr/trayr_ids.h"
#include "tray/settings.h"
#include "win32/handle.h"
#include "win32/own_keys.h"

namespace kmtray {

namespace {

// Process-wide: once set, later dialogs compare against this instead of reading "CurrentTZ" again.
bool g_biasSeen = false;
long g_seenBias = 0;

constexpr DWORD kTzEntryBuffer = 128;  // at most 127 characters

// Falls back to the bare name (resolved against the current folder) when the module path is empty
// or cut at MAX_PATH; "C:\App\kmtray.exe" gives "C:\App\Rgnurls.ini".
std::string ProgramFolderFile(const char* name) {
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return name;
    std::string folder(path, n);
    const std::size_t slash = folder.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : folder.substr(0, slash + 1)) + name;
}

// Any value type passes, but the size must match exactly: a larger value fails in the query and a
// shorter one fails the size check.
bool ReadRegistry(HKEY key, const char* name, void* value, DWORD size) {
    DWORD got = size, type = 0;
    return ::RegQueryValueExA(key, name, nullptr, &type, static_cast<BYTE*>(value), &got) == ERROR_SUCCESS &&
           got == size;
}

// Bias leaves out the daylight offset, so a change to or from summer time keeps the same result.
long SystemBias() {
    TIME_ZONE_INFORMATION zone = {};
    ::GetTimeZoneInformation(&zone);
    return zone.Bias;
}

class RegionDialog : public IRegionDialog {
public:
    explicit RegionDialog(const ITrayApp& app) : app_(app) {}
    bool show(HWND parent, const std::string& product, const std::string& type, const std::string& language,
              const std::string& oem, std::string* address) override {
        // Cleared first, so a cancelled dialog leaves it empty.
        address->clear();
        CRegionDlg dialog(address, product, type, language, oem);
        return dialog.show(app_.resources(), parent) == IDOK;
    }

private:
    const ITrayApp& app_;
};

}  // namespace

// Defaults to the system zone; tests can swap in their own function.
long (*CRegionDlg::biasSource)() = &SystemBias;

CRegionDlg::CRegionDlg(std::string* address, const std::string& product, const std::string& type,
                       const std::string& language, const std::string& oem)
    : address_(address), product_(product), type_(type), language_(language), oem_(oem),
      iniPath_(ProgramFolderFile("Rgnurls.ini")) {}

INT_PTR CRegionDlg::show(HINSTANCE resources, HWND owner) { return run(resources, IDD_REGION, owner); }

long CRegionDlg::PresentBias() { return biasSource(); }

void CRegionDlg::ForgetSeenBias() { g_biasSeen = false; }

std::vector<kmtray::Region> CRegionDlg::ReadRegions(const std::string& iniPath) {
    // The section comes back as NUL-separated "key=value" entries; length leaves out the final
    // terminator.
    std::vector<char> section(kmtray::kRegionSectionBuffer, '\0');
    const DWORD length = ::GetPrivateProfileSectionA("Regions", section.data(),
                                                     static_cast<DWORD>(section.size()), iniPath.c_str());
    std::vector<kmtray::Region> regions = kmtray::ParseRegionSection(section.data(), length);
    for (kmtray::Region& region : regions) {
        char entry[kTzEntryBuffer] = {};
        // Only a region with a non-empty entry in [TZ] gets ApplyHourRange; the others keep what
        // the section parse gave them.
        if (::GetPrivateProfileStringA("TZ", region.name.c_str(), "", entry, sizeof entry, iniPath.c_str()) > 0)
            kmtray::ApplyHourRange(region, entry);
    }
    return regions;
}

BOOL CRegionDlg::onInitDialog() {
    regions_ = ReadRegions(iniPath_);
    // -1 stands for no stored choice; "Region" is kept as a 16-bit value.
    std::int16_t stored = -1;
    win::RegKey key;
    const bool opened =
        ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, win::kOwnKeyAccess, key.put()) == ERROR_SUCCESS;
    // Releases the handle so that a failed open leaves the key empty.
    if (!opened) key.release();
    if (opened && ReadRegistry(key.get(), "Region", &stored, sizeof stored)) chosen_ = stored;

    HWND combo = item(IDC_REGION_COMBO);
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        // The combo's position can differ from the region's index (a sorted combo), so the index
        // travels as item data, and both selection and confirm go through it.
        const LRESULT at = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(regions_[i].name.c_str()));
        if (at >= 0) ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }

    // A move to another time zone makes the remembered region a guess from
    // the old place: forget it and propose one for the new offset.
    const long bias = PresentBias();
    // With the settings key closed, a stored choice cannot be trusted, so the proposal is used.
    if (!opened) chosen_ = -1;
    // Only the first dialog of the process loads the last-seen bias from the registry.
    if (opened && !g_biasSeen) {
        std::int32_t storedBias = 0;
        if (ReadRegistry(key.get(), "CurrentTZ", &storedBias, sizeof storedBias)) {
            g_seenBias = storedBias;
            g_biasSeen = true;
        }
    }
    // Example: "CurrentTZ" holds 0 and the bias is now -60; -60 is written back and chosen_ is
    // reset, so the proposal is used. A later dialog in the same process sees -60 and keeps the
    // user's choice.
    if (!g_biasSeen || g_seenBias != bias) {
        g_seenBias = bias;
        g_biasSeen = true;
        const std::int32_t value = bias;
        if (opened)
            ::RegSetValueExA(key.get(), "CurrentTZ", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value),
                             sizeof value);
        chosen_ = -1;
    }

    const int wanted = chosen_ >= 0 ? chosen_ : kmtray::ProposeRegion(regions_, bias);
    const int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    // When wanted matches no item, the first item is selected; an empty combo gets -1, which
    // clears the selection.
    int select = count > 0 ? 0 : -1;
    for (int i = 0; i < count; ++i) {
        if (::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == wanted) {
            select = i;
            break;
        }
    }
    ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
    return TRUE;
}

bool CRegionDlg::onCommand(WORD id, WORD, HWND) {
    // Every other command, cancel included, goes back to the base dialog unhandled.
    if (id != IDOK) return false;
    confirm();
    end(IDOK);
    return true;
}

void CRegionDlg::confirm() {
    address_->clear();
    const LRESULT at = ::SendDlgItemMessageA(hwnd(), IDC_REGION_COMBO, CB_GETCURSEL, 0, 0);
    // With nothing selected, the address stays empty and the dialog still ends with IDOK.
    if (at == CB_ERR) return;
    const LRESULT index = ::SendDlgItemMessageA(hwnd(), IDC_REGION_COMBO, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
    // Guards against item data that does not index regions_.
    if (index < 0 || static_cast<std::size_t>(index) >= regions_.size()) return;
    const std::int16_t stored = static_cast<std::int16_t>(index);
    win::RegKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, win::kOwnKeyAccess, key.put()) == ERROR_SUCCESS)
        ::RegSetValueExA(key.get(), "Region", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&stored), sizeof stored);
    char buffer[64] = {};
    // The buffer is shared; the OEM read overwrites what the language read left.
    if (language_.empty() && settings::ReadString("BuildLang", buffer, sizeof buffer)) language_ = buffer;
    if (oem_.empty() && settings::ReadString("BuildOEM", buffer, sizeof buffer)) oem_ = buffer;
    *address_ = kmtray::RegionPageAddress(regions_[static_cast<std::size_t>(index)].address, language_, oem_,
                                          product_, type_);
}

std::unique_ptr<IRegionDialog> MakeRegionDialog(const ITrayApp& app) {
    return std::unique_ptr<IRegionDialog>(new RegionDialog(app));
}

}  // namespace kmtray
