// The launch reminder: asks whether and how the monitor should run and
// stores the answer as the launch mode.
#pragma once
#include <windows.h>

#include <cstdint>

#include "tray/hosted_controls.h"
#include "win32/dialog.h"
#include "win32/handle.h"

namespace kmtray {

class CLaunchDlg : public win::ModalDialog {
public:
    explicit CLaunchDlg(HINSTANCE resources) : resources_(resources) {}

    // Shows the reminder; the mode chosen and stored, or -1 when it was closed
    // without a choice (or the choice could not be stored).
    int ask(HWND owner);

protected:
    BOOL onInitDialog() override;
    bool onCommand(WORD id, WORD code, HWND control) override;
    bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

private:
    void enableFor(int radio);
    void launch();
    void paint();
    void realisePalette(HDC dc);

    HINSTANCE resources_;
    int mode_ = -1;
    kmtray::CBtnEnh button_;
    win::Font boldFont_;
    win::Palette palette_;
    win::Brush grey_;
};

// The launch reminder, owner-less, from the resource module; -1 without one.
std::int32_t AskWithLaunchReminder(HINSTANCE resources);

}  // namespace kmtray
