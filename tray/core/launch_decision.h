// The launch decision: at every start, which launch mode this run has. The
// stored launch state lives in the settings key; this decision reads and
// writes it through LaunchStore, so it runs the same against the registry
// and against a table in a test.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace kmtray {

enum LaunchMode : std::int32_t {
    kLaunchUndecided = -1,
    kLaunchMonitorOff = 0,
    kLaunchMonitorOn = 1,
    kLaunchPostponed = 2,
    kLaunchOff = 3,
    kLaunchDelayed = 4,  // inside a first-start delay; never stored
};

// Dates are OLE dates: days since 30 December 1899, local time.
class LaunchStore {
public:
    virtual ~LaunchStore() = default;
    // The settings key for reading and writing; false when it cannot be opened.
    // Opens nest: each open that succeeded is matched by one close.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual std::optional<std::int32_t> readInteger(const char* name) = 0;
    virtual bool writeInteger(const char* name, std::int32_t value) = 0;
    virtual std::optional<double> readDate(const char* name) = 0;
    virtual bool writeDate(const char* name, double value) = 0;
};

struct LaunchInputs {
    bool autoStart = false;            // started by the system, not by the user
    std::int32_t delayDays = 0;        // product configuration "LaunchDialogDelay"
    std::int32_t delayStarts = 0;      // product configuration "LaunchDialogRebootDelay"
    bool overrideGiven = false;        // the command line or configuration chose a mode
    std::int32_t overrideMode = 0;
    std::int32_t remindDays = 30;      // days of a postponement chosen by an override
    double now = 0;
};

struct LaunchOutcome {
    bool ok = false;                   // false: the start shows its failure message
    std::int32_t mode = kLaunchUndecided;
    // The override afterwards: a stored delayed mode replaces it.
    bool overrideGiven = false;
    std::int32_t overrideMode = 0;
};

// "LaunchMode" = mode and, for a postponement, "LaunchDate" = now + days.
// True only when every write succeeded.
bool WriteLaunchMode(LaunchStore& store, std::int32_t mode, std::int32_t days, double now);

// Asks the user (the launch reminder) and gives the mode chosen, or
// kLaunchUndecided when the user closed it without choosing.
using AskLaunchMode = std::function<std::int32_t()>;

LaunchOutcome DecideLaunch(LaunchStore& store, const LaunchInputs& in, const AskLaunchMode& ask);

}  // namespace kmtray
