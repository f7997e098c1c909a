// A page of a property sheet or wizard on the layer's dialogs: the page's
// messages reach the same virtual handlers as any Dialog's.
#pragma once
#include <windows.h>
#include <prsht.h>

#include "dialog.h"

namespace win {

class PropertySheetPage : public Dialog {
public:
    // The page's description for PropertySheet; this object must outlive the sheet.
    PROPSHEETPAGEW description(HINSTANCE instance, int templateId);
    // The sheet the page lives in (null before the page was created).
    HWND sheet() const { return hwnd() ? ::GetParent(hwnd()) : nullptr; }
    // Asks the sheet to close as cancelled.
    void end(INT_PTR result) override;

private:
    static INT_PTR CALLBACK pageProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};

}  // namespace win
