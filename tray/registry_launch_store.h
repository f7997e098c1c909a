// The launch decision against the settings key: the stored launch state as
// 4-byte binary integers and 8-byte OLE dates, and the decision kmtray runs
// at every start, with the launch reminder as its question.
#pragma once
#include <windows.h>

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

// ILaunchDecision over the registry; ask shows the launch reminder (owner-less).
class RegistryLaunchDecision : public ILaunchDecision {
public:
    // ask: the question when the decision needs one; the launch reminder by default.
    explicit RegistryLaunchDecision(AskLaunchMode ask = AskLaunchMode());
    bool decideLaunch(TrayOptions& options, HINSTANCE resources, int* mode) override;

private:
    AskLaunchMode ask_;
};

// "LaunchMode" and, for a postponement, "LaunchDate" in the settings key.
bool WriteLaunchModeNow(int mode, int days);

}  // namespace kmtray
