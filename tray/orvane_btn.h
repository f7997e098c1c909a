// The OEM logo button: an owner-drawn push button of a dialog template that
// shows a bitmap with white as transparent, takes the mouse and the focus
// when the pointer comes over it (with the link cursor), and otherwise
// behaves as the push button it is: a click is the parent's command with the
// button's id.
#pragma once
#include <windows.h>

#include <string>

#include "win32/handle.h"
#include "win32/window.h"

namespace kmtray {

class COrvaneBtn : public win::SubclassedWindow {
public:
    // prefix + "U", "D", "F", "X": the up, down, focused and disabled bitmaps.
    explicit COrvaneBtn(std::string bitmapPrefix);

    // Takes over item itemId of parent with the bitmaps and the cursor of
    // resources, and sizes it to the up bitmap with a 4-pixel margin. False
    // when the item cannot be taken over or the up bitmap is missing.
    bool attach(HWND parent, int itemId, HINSTANCE resources, int cursorId);
    // The parent's WM_DRAWITEM for this button.
    void drawItem(const DRAWITEMSTRUCT& item);

protected:
    LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    HBITMAP bitmapFor(UINT state) const;
    void onMouseMove(LPARAM lp);

    std::string prefix_;
    win::Bitmap up_, down_, focused_, disabled_;
    HCURSOR cursor_ = nullptr;
};

}  // namespace kmtray
