// The options dialog: the engine's three thresholds and its scan schedule,
// read and written through the volume interface.
#pragma once
#include <windows.h>

#include "raredaro.h"
#include "win32/dialog.h"

namespace kmtray {

class COptionsDlg : public win::ModalDialog {
public:
    explicit COptionsDlg(IOKMStorageVolume* volume) : volume_(volume) {}

    // IDOK when the settings were handed to the engine.
    INT_PTR show(HINSTANCE resources, HWND owner);

protected:
    BOOL onInitDialog() override;
    bool onCommand(WORD id, WORD code, HWND control) override;

private:
    void enable(int id, bool on);
    void applyScheduleChoice(int radio);
    void save();

    IOKMStorageVolume* volume_;
    HINSTANCE resources_ = nullptr;
    bool thresholdRead_[3] = {};   // by kThresholds: what the engine's getters gave
    bool thresholdFixed_[3] = {};  // by kThresholds: set by Group Policy
    bool scheduleFixed_ = false;
};

}  // namespace kmtray
