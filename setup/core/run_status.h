// The status that ends a setup run: thrown by the step that ends the run and
// turned into the process's exit code by one handler.
#pragma once
#include <cstdint>

struct SetupStatus {
    std::uint32_t code;
};

// A restart in the middle of setup: the restart shortcut stays and setup
// resumes after the restart.
constexpr std::uint32_t kStatusIntermediateReboot = 0x00070669;

// Windows is being restarted: the run ends and nothing resumes it.
constexpr std::uint32_t kStatusRestartStarted = 1641;    // ERROR_SUCCESS_REBOOT_INITIATED
// A restart is needed and none was started.
constexpr std::uint32_t kStatusRestartRequired = 3010;   // ERROR_SUCCESS_REBOOT_REQUIRED
constexpr std::uint32_t kStatusBadParameter = 6;      // the worker started without its parameters
// Thrown by a step whose program asked for a restart that nobody started,
// before setup can go on: the worker starts it or ends with 3010.
struct RestartNeeded {};

constexpr std::uint32_t kStatusDeclined = 1602;          // the user said no
constexpr std::uint32_t kStatusBadPlatform = 1633;
constexpr std::uint32_t kStatusBadCommandLine = 1639;
constexpr std::uint32_t kStatusUnexpected = 0x8004FFFF;  // an exception of no known kind
