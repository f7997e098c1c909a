// The launch decision against the settings key: the stored launch state as
// 4-byte binary integers and 8-byte OLE dates, and the decision kmtray runs
// at every start, with the launch reminder as its question.
#pragma once
#include <windows.h>

#include <cstdint>
#include <utility>

#include "tray/core/launch_decision.h"
#include "tray/services.h"

namespace kmtray {

class RegistryLaunchStore : public LaunchStore {
public:
    RegistryLaunchStore() = default;
    ~RegistryLaunchStore() override;
    RegistryLaunchStore(const RegistryLaunchStore&) = delete;
    RegistryLaunchStore& operator=(const RegistryLaunchStore&) = delete;

    bool open() override;
    void close() override;
    std::optional<std::int32_t> readInteger(const char* name) override;
    bool writeInteger(const char* name, std::int32_t value) override;
    std::optional<double> readDate(const char* name) override;
    bool writeDate(const char* name, double value) override;

private:
    bool readBinary(const char* name, void* data, DWORD size);
    bool writeBinary(const char* name, const void* data, DWORD size);

    HKEY key_ = nullptr;
    int depth_ = 0;
};

// The question a decision asks, from the resource module it is given: the
// launch reminder (AskWithLaunchReminder) in kmtray.
using LaunchQuestion = std::int32_t (*)(HINSTANCE resources);

// ILaunchDecision over the registry.
class RegistryLaunchDecision : public ILaunchDecision {
public:
    // The question when the decision needs one: asked with the resource
    // module, or as it is.
    explicit RegistryLaunchDecision(LaunchQuestion question) : question_(question) {}
    explicit RegistryLaunchDecision(AskLaunchMode ask) : ask_(std::move(ask)) {}
    bool decideLaunch(TrayOptions& options, HINSTANCE resources, int* mode) override;

private:
    LaunchQuestion question_ = nullptr;
    AskLaunchMode ask_;
};

// "LaunchMode" and, for a postponement, "LaunchDate" in the settings key.
bool WriteLaunchModeNow(int mode, int days);

}  // namespace kmtray
