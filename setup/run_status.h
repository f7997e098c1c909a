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
constexpr std::uint32_t kStatusRestartStarted = 1641;
