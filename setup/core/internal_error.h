// Internal errors of setup: a 16-bit location and an HRESULT. Raising one
// hands it to the installed reporter, then throws InternalError, whose
// HRESULT becomes the run's status. The program's reporter formats, logs and
// shows the message unless the command line asks no questions;
// tests install a recorder, or none.
#pragma once
#include <cstdint>
#include <string_view>

// The HRESULTs internal errors carry, one name each.
constexpr std::uint32_t kHrMissingArgument = 0x80004003;  // no command line or folder
constexpr std::uint32_t kHrFailed = 0x80004005;           // E_FAIL
constexpr std::uint32_t kHrMissingSection = 0x80040065;
constexpr std::uint32_t kHrMissingValue = 0x80040066;     // a required value or property
constexpr std::uint32_t kHrNotStarted = 0x8004006A;       // a program that did not start
constexpr std::uint32_t kHrMalformed = 0x8004006B;        // a field or number that does not parse
constexpr std::uint32_t kHrUnexpected = 0x8004006C;       // an unknown name, platform or action; a package used unloaded
constexpr std::uint32_t kHrNotLoadable = 0x8004006F;      // the Windows Installer or a package cannot be loaded
constexpr std::uint32_t kHrAccessDenied = 0x80070005;     // setup data used before it was loaded
constexpr std::uint32_t kHrInvalidArgument = 0x80070057;
constexpr std::uint32_t kHrBadDigest = 0x80096010;        // TRUST_E_BAD_DIGEST: a file not the one named

// A system error code as the HRESULT setup reports: 0x8007 and the code's low word.
constexpr std::uint32_t HResultFromSystemError(unsigned long error) { return 0x80070000u | (error & 0xFFFF); }

// Where an internal error was raised: the step, as the error's location.
enum InternalErrorLocation : unsigned {
    kLocSetupFile = 1, kLocCheckRegKey = 2, kLocFeatures = 4, kLocMaintenance = 5, kLocMain = 6,
    kLocInstallRuntime = 7, kLocPlatform = 8, kLocMsiVersion = 9, kLocPrevious = 10, kLocNested = 12,
    kLocMsiProperty = 13, kLocMsiLibrary = 14, kLocMsiPackage = 15, kLocIncompatible = 17, kLocCopy = 18, kLocNestedFind = 20,
    kLocUninstallIncompatible = 21, kLocShutDown = 22, kLocCommandLine = 23, kLocUseBeforeLoad = 24,
    kLocUpgrade = 25, kLocLaunch = 26
};

struct InternalError {
    std::uint16_t location;
    std::uint32_t hr;
};

class InternalErrorReporter {
public:
    virtual ~InternalErrorReporter() = default;
    // owner: the window stored by the last RaiseInternalError(0, 0, owner).
    virtual void ReportInternalError(std::uint16_t location, std::uint32_t hr, void* owner) = 0;
};

// Installs the process-wide reporter (null: none); answers the previous one.
InternalErrorReporter* SetInternalErrorReporter(InternalErrorReporter* reporter);

// Location 0 with HRESULT 0 only stores owner for later reports. Any other
// pair is reported and thrown as InternalError.
void RaiseInternalError(unsigned location, std::uint32_t hr, void* owner = nullptr);
