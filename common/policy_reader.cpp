/*
 * Reads one Group Policy value from the machine's policy key, checks it against its table row, and
 * hands it out only when valid. Query fetches the raw type and bytes. ReadNumber and ReadText
 * check the registry type and then the table's verdict, and each refusal goes through
 * ReportIgnored, which logs each distinct line once per process. IsFixed and NumberFor are lookups
 * built on these reads.
 */
#include "common/policy_reader.h"

#include <windows.h>

#include <set>
#include <vector>

#include "win32/diagnostic_log.h"
#include "win32/sync.h"
#include "win32/wow64.h"

namespace policy {

namespace {

// The longest text value that is read at all; the table's limits are far below.
constexpr DWORD kMaxTextBytes = 4096;

// The log of the module that reads: kmtray's, else one of our own beside it
// (raredaro.dll in kmscan or kmtray installs none).
win::DiagnosticLog* Log() {
    if (win::DiagnosticLog* log = win::ModuleLog()) return log;
    // Built once, on the first call that finds no module log, and kept for the rest of the
    // process.
    static win::DiagnosticLog* own = [] {
        HMODULE self = nullptr;
        char path[MAX_PATH] = {};
        ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCSTR>(&Log), &self);
        std::string name = ::GetModuleFileNameA(self, path, MAX_PATH) ? path : "keepmark";
        // A path such as C:\X\prog.exe gives prog. A name without a slash or a dot is kept whole,
        // since npos + 1 is 0.
        name = name.substr(name.find_last_of("\\/") + 1);
        name = name.substr(0, name.find_last_of('.'));
        const std::string folder = win::UserLogFolder();
        return new win::DiagnosticLog(folder.empty() ? std::string() : folder + "\\" + name + ".log");
    }();
    return own;
}

// Each bad value is reported once per process, not at every read.
void ReportIgnored(const Row& row, Verdict verdict, const std::string& shown) {
    static win::CriticalSection lock;
    static std::set<std::string> reported;
    const std::string line = std::string("policy value \"") + row.name + "\" (" + shown + ") is " +
                             VerdictText(verdict) + ": ignored, the stored setting applies";
    {
        win::ScopedLock hold(lock);
        // The whole line is the key, so a repeated value is logged once but a changed value is
        // logged again. The lock is released before writing.
        if (!reported.insert(line).second) return;
    }
    Log()->write(win::kLogError, "%s", line.c_str());
}

// The raw value: its type and bytes; false when the key or the value is missing.
bool Query(const Row& row, DWORD* type, std::vector<BYTE>* data) {
    win::RegKey key;
    // Shared by both views: our own view needs no flag (see policy_table.h).
    if (win::OpenRegKey(HKEY_LOCAL_MACHINE, kKeyPath, KEY_QUERY_VALUE, win::RegistryView::Own, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    if (::RegQueryValueExA(key.get(), row.name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
    // The first query only learns the size. A value over 4096 bytes comes back as present but
    // empty, which ReadNumber reports as the wrong type and ReadText as out of range.
    data->assign(size < kMaxTextBytes ? size : kMaxTextBytes, 0);
    DWORD got = static_cast<DWORD>(data->size());
    if (size > kMaxTextBytes) {
        data->clear();  // too long for any of ours
        return true;
    }
    // If the value grew past the buffer between the two queries, this read fails and the value
    // counts as missing.
    if (::RegQueryValueExA(key.get(), row.name, nullptr, type, data->data(), &got) != ERROR_SUCCESS) return false;
    data->resize(got);
    return true;
}

std::string TypeName(DWORD type) {
    switch (type) {
        case REG_DWORD:
            return "REG_DWORD";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
    }
    return "type " + std::to_string(type);
}

}  // namespace

bool ReadNumber(Id id, std::uint32_t* value) {
    const Row& row = RowFor(id);
    DWORD type = 0;
    std::vector<BYTE> data;
    if (row.type != Type::Number || !Query(row, &type, &data)) return false;
    if (type != REG_DWORD || data.size() != 4) {
        ReportIgnored(row, Verdict::WrongType, TypeName(type) + " of " + std::to_string(data.size()) + " bytes");
        return false;
    }
    // Little-endian: bytes 2C 01 00 00 give 300. The top byte is widened first so its shift by 24
    // happens in 32 unsigned bits.
    const std::uint32_t v = data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t{data[3]} << 24);
    const Verdict verdict = CheckNumber(row, v);
    if (verdict != Verdict::Valid) {
        ReportIgnored(row, verdict, std::to_string(v));
        return false;
    }
    *value = v;
    return true;
}

bool ReadText(Id id, std::string* value) {
    const Row& row = RowFor(id);
    DWORD type = 0;
    std::vector<BYTE> data;
    if (row.type != Type::Text || !Query(row, &type, &data)) return false;
    if (type != REG_SZ) {
        ReportIgnored(row, Verdict::WrongType, TypeName(type));
        return false;
    }
    std::string text(data.begin(), data.end());
    // The stored text usually carries its terminator, so everything from the first NUL on is
    // dropped.
    const std::size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    const Verdict verdict = data.empty() ? Verdict::OutOfRange : CheckText(row, text);
    if (verdict != Verdict::Valid) {
        // At most 80 characters are shown, with control characters turned into '?', so a log entry
        // stays on one line.
        std::string shown = text.substr(0, 80);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20) c = '?';
        ReportIgnored(row, verdict, "\"" + shown + "\"");
        return false;
    }
    *value = text;
    return true;
}

bool IsFixed(Id id) {
    std::uint32_t number = 0;
    std::string text;
    // The value is read and discarded; a bad value is still reported, once.
    return RowFor(id).type == Type::Number ? ReadNumber(id, &number) : ReadText(id, &text);
}

bool NumberFor(Store store, const char* setting, std::uint32_t* value) {
    const Row* row = RowForSetting(store, setting);
    return row && ReadNumber(row->id, value);
}

}  // namespace policy
