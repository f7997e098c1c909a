// The settings an administrator can fix by Group Policy: one row per value
// under HKLM\SOFTWARE\Policies\Orvane\Keepmark, with its registry type, what
// it may hold and the setting it wins over. The reader (policy_reader.h) and
// the templates' check (package/policy/check_templates.py, through
// policy_table_dump) both go by this table, so a value the programs read is
// a value the templates offer, with the same name, type and range.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace policy {

// Below HKEY_LOCAL_MACHINE. SOFTWARE\Policies is one key for both registry
// views on 64-bit Windows (WoW64 does not redirect it), so our 32-bit
// programs read what a 64-bit Group Policy client wrote, without a view flag.
extern const char kKeyPath[];

enum class Id {
    PercentFilesThreshold,
    FilesThreshold,
    MBThreshold,
    ScheduleZone,
    ScheduleHours,
    ScheduleDays,
    LaunchMode,
    RemindDays,
    HideTrayIcon,
    HideConfigureMenu,
    CheckUpdates,
    CheckUpdateInterval,
    UpdateUrl,
    UseProxy,
    ProxyAddr,
    ProxyPort,
};

enum class Type { Number, Text };  // REG_DWORD, REG_SZ

// Where the setting a policy wins over is kept.
enum class Store {
    EngineThreshold,  // the engine's Threshold key
    EngineSchedule,   // the engine's Schedule key
    TraySettings,     // kmtray's settings key
    ProductConfig,    // PCONFIG.DCF (and kmtray's command line)
    BannerIni,        // banner.ini
};

struct Row {
    Id id;
    const char* name;  // the policy value's name
    Type type;
    // Number: the smallest and largest value; when allowed is not null, only
    // its allowedCount values are valid. Text: the shortest and longest text.
    std::uint32_t min;
    std::uint32_t max;
    const std::uint32_t* allowed;
    std::size_t allowedCount;
    Store store;
    const char* setting;  // the name of the setting it wins over in store
    const char* prefix;   // Text: what a valid text begins with (case ignored), or null
};

// Every row, in Id order.
const Row* Rows();
std::size_t RowCount();
const Row& RowFor(Id id);
// The row whose setting in store has this name (case ignored); null when none.
const Row* RowForSetting(Store store, const char* setting);

// Why a value read from the key cannot be taken; Valid when it can.
enum class Verdict { Valid, WrongType, OutOfRange };
Verdict CheckNumber(const Row& row, std::uint32_t value);
Verdict CheckText(const Row& row, const std::string& text);
const char* VerdictText(Verdict verdict);

}  // namespace policy
