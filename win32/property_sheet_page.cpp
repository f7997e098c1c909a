/*
 * Lets a Dialog subclass serve as a property sheet page: description fills a PROPSHEETPAGEW whose
 * procedure takes the object pointer out of WM_INITDIALOG's PROPSHEETPAGE and passes every message
 * on to Dialog::procedure.
 */
#include "win32/property_sheet_page.h"

namespace win {

PROPSHEETPAGEW PropertySheetPage::description(HINSTANCE instance, int templateId) {
    PROPSHEETPAGEW page = {};
    page.dwSize = sizeof page;
    page.hInstance = instance;
    page.pszTemplate = MAKEINTRESOURCEW(templateId);
    page.pfnDlgProc = &PropertySheetPage::pageProcedure;
    // The pointer is cast to Dialog* first, so the value Dialog::procedure reads back is the base.
    page.lParam = reinterpret_cast<LPARAM>(static_cast<Dialog*>(this));
    return page;
}

void PropertySheetPage::end(INT_PTR) {
    if (HWND s = sheet()) ::PostMessageW(s, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

INT_PTR CALLBACK PropertySheetPage::pageProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The page's WM_INITDIALOG carries its PROPSHEETPAGE; the object is in its lParam.
    if (msg == WM_INITDIALOG) lp = reinterpret_cast<const PROPSHEETPAGEW*>(lp)->lParam;
    return Dialog::procedure(hwnd, msg, wp, lp);
}

}  // namespace win
