#include "raredaro/record_store.h"

#include <objbase.h>

#include <cstring>
#include <vector>

#include "common/policy_reader.h"
#include "win32/handle.h"
#include "win32/own_keys.h"
#include "win32/strings.h"

namespace raredaro {

const wchar_t kTriggerClsidKey[] = L"CLSID\\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}";
const wchar_t kDefaultAdviseClsid[] = L"{E2F2B592-B326-11D3-B22A-00C04F68FC09}";

namespace {

constexpr DWORD kMaxTextValue = 4000;  // bytes
constexpr DWORD kMaxAdviseClsid = 80;  // bytes

std::wstring SubKey(const wchar_t* name) { return std::wstring(kTriggerClsidKey) + L"\\" + name; }

bool OpenKey(const std::wstring& path, REGSAM access, win::RegKey* key) {
    return ::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, access, key->put()) == ERROR_SUCCESS;
}

// A 4-byte value, whatever its registry type.
bool ReadDword(HKEY key, const wchar_t* name, std::uint32_t* out) {
    std::uint8_t data[4];
    DWORD size = sizeof data;
    if (::RegQueryValueExW(key, name, nullptr, nullptr, data, &size) != ERROR_SUCCESS || size != 4) return false;
    *out = data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t{data[3]} << 24);
    return true;
}

bool WriteDword(HKEY key, const wchar_t* name, std::uint32_t value) {
    return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == ERROR_SUCCESS;
}

// Exactly size bytes of REG_BINARY, little-endian: a record is written so,
// and anything else in its place was not written by the engine.
bool ReadFixed(HKEY key, const wchar_t* name, DWORD size, std::uint64_t* out) {
    std::uint8_t data[8] = {};
    DWORD got = sizeof data, type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, data, &got) != ERROR_SUCCESS || type != REG_BINARY ||
        got != size)
        return false;
    std::uint64_t v = 0;
    for (DWORD i = size; i-- > 0;) v = (v << 8) | data[i];
    *out = v;
    return true;
}

bool WriteFixed(HKEY key, const wchar_t* name, DWORD size, std::uint64_t value) {
    std::uint8_t data[8];
    for (DWORD i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return ::RegSetValueExW(key, name, 0, REG_BINARY, data, size) == ERROR_SUCCESS;
}

// UTF-16 text of at most maxBytes, taken up to its first zero code unit.
bool ReadText(HKEY key, const wchar_t* name, DWORD maxBytes, std::wstring* out) {
    std::vector<std::uint8_t> data(maxBytes);
    DWORD size = maxBytes;
    if (::RegQueryValueExW(key, name, nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS) return false;
    std::wstring text;
    for (DWORD i = 0; i + 1 < size; i += 2) {
        const wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    *out = text;
    return true;
}

bool WriteText(HKEY key, const wchar_t* name, const std::wstring& text) {
    return ::RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool IsGuidText(const std::wstring& text) {
    GUID guid;
    return text.size() == 38 && SUCCEEDED(::IIDFromString(const_cast<LPOLESTR>(text.c_str()), &guid));
}

// Any user may write the records (the package grants it), and the engine
// may run as SYSTEM in kmscan: what is read back is checked like input, and a
// record that fails is ignored, so that a fresh one replaces it.
std::unique_ptr<VolumeRecord> ReadRecord(HKEY key, const wchar_t* keyName) {
    auto record = std::make_unique<VolumeRecord>();
    std::uint64_t status, index, attributes, basic;
    if (!ReadFixed(key, L"Status", 4, &status) || !ReadFixed(key, L"Index", 1, &index) ||
        !ReadFixed(key, L"Attributes", 4, &attributes) || !ReadFixed(key, L"BasicAttributes", 4, &basic) ||
        !ReadFixed(key, L"LastUpdateTime", 8, &record->lastUpdateTime) ||
        !ReadFixed(key, L"Bytes", 8, &record->counts.bytes) ||
        !ReadFixed(key, L"BytesRaredaro", 8, &record->counts.bytesProtected) ||
        !ReadFixed(key, L"Files", 8, &record->counts.files) ||
        !ReadFixed(key, L"FilesRaredaro", 8, &record->counts.filesProtected) ||
        !ReadText(key, L"ID", kMaxTextValue, &record->id) ||
        !ReadText(key, L"Volume", kMaxTextValue, &record->volume))
        return nullptr;
    // Figures that cannot be true mean a damaged record: start afresh.
    // A record is found by its key and deleted by its ID: the two must agree.
    if (!IsGuidText(record->id) || ::lstrcmpiW(record->id.c_str(), keyName) != 0 ||
        record->counts.filesProtected > record->counts.files || record->counts.bytesProtected > record->counts.bytes)
        return nullptr;
    record->index = static_cast<std::uint8_t>(index);
    record->attributes = static_cast<std::uint32_t>(attributes);
    record->basicAttributes = static_cast<std::uint32_t>(basic);
    record->status = StatusPending;  // nothing of an earlier run's status carries over
    return record;
}

}  // namespace

void LoadSettings(EngineSettings* settings, std::wstring* adviseClsid, bool* adviseSet) {
    win::RegKey key;
    if (OpenKey(SubKey(L"Volume"), KEY_READ, &key)) {
        std::wstring text;
        // The whole value must fit: a larger one is not trusted.
        DWORD size = 0;
        if (::RegQueryValueExW(key.get(), L"AdviseCLSID", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
            size <= kMaxAdviseClsid && ReadText(key.get(), L"AdviseCLSID", kMaxAdviseClsid, &text))
            *adviseClsid = text;
        else
            *adviseClsid = kDefaultAdviseClsid;
        *adviseSet = true;
    }
    std::uint32_t v;
    key.reset();
    if (OpenKey(SubKey(L"Schedule"), KEY_READ, &key)) {
        if (ReadDword(key.get(), L"ScheduleZone", &v)) settings->scheduleZone = static_cast<std::int32_t>(v);
        if (ReadDword(key.get(), L"ScheduleDays", &v)) settings->scheduleDays = static_cast<std::uint16_t>(v);
        if (ReadDword(key.get(), L"ScheduleHours", &v)) settings->scheduleHours = static_cast<std::uint16_t>(v);
    }
    key.reset();
    if (OpenKey(SubKey(L"Threshold"), KEY_READ, &key)) {
        if (ReadDword(key.get(), L"PercentFilesThreshold", &v))
            settings->percentFilesThreshold = static_cast<std::uint16_t>(v);
        if (ReadDword(key.get(), L"FilesThreshold", &v)) settings->filesThreshold = static_cast<std::uint16_t>(v);
        if (ReadDword(key.get(), L"MBThreshold", &v)) settings->mbThreshold = static_cast<std::uint16_t>(v);
    }
}

EnginePolicy LoadPolicy() {
    EnginePolicy p;
    std::uint32_t v = 0;
    // The policy holds the percent threshold in whole percent, as the dialog shows it.
    if (policy::ReadNumber(policy::Id::PercentFilesThreshold, &v)) p.percentFilesThreshold = static_cast<std::uint16_t>(v * 10);
    if (policy::ReadNumber(policy::Id::FilesThreshold, &v)) p.filesThreshold = static_cast<std::uint16_t>(v);
    if (policy::ReadNumber(policy::Id::MBThreshold, &v)) p.mbThreshold = static_cast<std::uint16_t>(v);
    if (policy::ReadNumber(policy::Id::ScheduleZone, &v)) p.scheduleZone = static_cast<std::int32_t>(v);
    if (policy::ReadNumber(policy::Id::ScheduleDays, &v)) p.scheduleDays = static_cast<std::uint16_t>(v);
    if (policy::ReadNumber(policy::Id::ScheduleHours, &v)) p.scheduleHours = static_cast<std::uint16_t>(v);
    return p;
}

bool SaveSettings(const EngineSettings& s) {
    bool ok = true;
    win::RegKey key;
    if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, SubKey(L"Schedule").c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          win::kOwnKeyAccess, nullptr, key.put(), nullptr) == ERROR_SUCCESS) {
        ok &= WriteDword(key.get(), L"ScheduleZone", static_cast<std::uint32_t>(s.scheduleZone));
        ok &= WriteDword(key.get(), L"ScheduleDays", s.scheduleDays);
        ok &= WriteDword(key.get(), L"ScheduleHours", s.scheduleHours);
    } else {
        ok = false;
    }
    key.reset();
    if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, SubKey(L"Threshold").c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          win::kOwnKeyAccess, nullptr, key.put(), nullptr) == ERROR_SUCCESS) {
        ok &= WriteDword(key.get(), L"PercentFilesThreshold", s.percentFilesThreshold);
        ok &= WriteDword(key.get(), L"FilesThreshold", s.filesThreshold);
        ok &= WriteDword(key.get(), L"MBThreshold", s.mbThreshold);
    } else {
        ok = false;
    }
    return ok;
}

std::unique_ptr<VolumeRecord> LoadRecord(const std::wstring& volume) {
    win::RegKey volumes;
    if (!OpenKey(SubKey(L"Volume"), KEY_READ, &volumes)) return nullptr;
    DWORD count = 0;
    if (::RegQueryInfoKeyW(volumes.get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return nullptr;
    for (DWORD i = count; i-- > 0;) {
        wchar_t name[39];
        DWORD length = 39;
        if (::RegEnumKeyExW(volumes.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;  // also a name longer than a GUID
        win::RegKey key;
        if (::RegOpenKeyExW(volumes.get(), name, 0, KEY_READ, key.put()) != ERROR_SUCCESS) continue;
        std::wstring stored;
        if (!ReadText(key.get(), L"Volume", kMaxTextValue, &stored) || stored != volume) continue;
        return ReadRecord(key.get(), name);  // the first match decides
    }
    return nullptr;
}

namespace {

// The record's subkey is named by its ID in the ANSI code page; empty when
// the ID cannot name one.
std::wstring RecordKeyPath(const std::wstring& id) {
    const std::string name = win::ToNarrow(id);
    if (name.empty() || name.size() >= 40) return std::wstring();
    return SubKey(L"Volume") + L"\\" + win::ToWide(name);
}

}  // namespace

void DeleteRecord(const std::wstring& id) {
    const std::wstring path = RecordKeyPath(id);
    if (!path.empty()) ::RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
}

namespace {

// One per volume in the Volume key, which every user may write: "Events C:\".
std::wstring EventStateName(const std::wstring& volume) { return L"Events " + volume; }

// Engines of every session and kmscan (perhaps as SYSTEM) share it: anyone may
// open it. A holder that never lets go costs events, never a wait beyond this.
constexpr DWORD kEventStateWaitMs = 5000;

}  // namespace

bool ChangeEventState(const std::wstring& volume, std::uint32_t mask, std::uint32_t bits, std::uint32_t* before) {
    SECURITY_DESCRIPTOR descriptor;
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    win::Handle mutex(::CreateMutexW(&attributes, FALSE, L"Global\\KeepmarkEventState"));
    if (!mutex) return false;
    const DWORD wait = ::WaitForSingleObject(mutex.get(), kEventStateWaitMs);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return false;
    bool ok = false;
    win::RegKey key;
    if (OpenKey(SubKey(L"Volume"), win::kOwnKeyAccess, &key)) {
        std::uint32_t stored = 0;
        DWORD size = 0;
        const bool present = ::RegQueryValueExW(key.get(), EventStateName(volume).c_str(), nullptr, nullptr, nullptr,
                                                &size) == ERROR_SUCCESS;
        // A value that is not ours counts as none: it is written afresh.
        if (present && !ReadDword(key.get(), EventStateName(volume).c_str(), &stored)) stored = 0;
        const std::uint32_t after = (stored & ~mask) | bits;
        ok = (present && after == stored) || WriteDword(key.get(), EventStateName(volume).c_str(), after);
        *before = stored;
    }
    ::ReleaseMutex(mutex.get());
    return ok;
}

void SaveRecord(const VolumeRecord& r) {
    const std::wstring path = RecordKeyPath(r.id);
    if (path.empty()) return;
    win::RegKey key;
    if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                          key.put(), nullptr) != ERROR_SUCCESS)
        return;
    HKEY k = key.get();
    (void)(WriteFixed(k, L"Status", 4, r.status.load()) && WriteFixed(k, L"Index", 1, r.index) &&
           WriteFixed(k, L"Attributes", 4, r.attributes) && WriteFixed(k, L"BasicAttributes", 4, r.basicAttributes) &&
           WriteFixed(k, L"LastUpdateTime", 8, r.lastUpdateTime) && WriteFixed(k, L"Bytes", 8, r.counts.bytes) &&
           WriteFixed(k, L"BytesRaredaro", 8, r.counts.bytesProtected) && WriteFixed(k, L"Files", 8, r.counts.files) &&
           WriteFixed(k, L"FilesRaredaro", 8, r.counts.filesProtected) && WriteText(k, L"ID", r.id) &&
           WriteText(k, L"Volume", r.volume));
}

}  // namespace raredaro
