/*
 * The run's user interface, built from Win32 dialogs: a modeless notice during the check, message
 * boxes, the automatic run's question, and a property-sheet wizard of one or two pages. While the
 * wizard is shown, the sheet's handle and the second page are kept in members. The runner uses
 * them to raise the wizard, forward commands to its current page and ask whether the own product
 * is installing. Both members are cleared when PropertySheetW returns. The sheet handle reaches
 * sheet_ through the file-level slot, because the static sheet callback receives no object.
 */
#include "updates/wizard_ui.h"

#include "external/trayr/trayr_ids.h"
#include "updates/update_page1.h"
#include "updates/update_page2.h"
#include "win32/strings.h"
#include "win32/ui_text.h"

namespace {

// Where the sheet being created goes, for its callback (one run at a time).
std::atomic<HWND>* g_sheetSlot = nullptr;

}  // namespace

CUpdateWizardUi::CUpdateWizardUi(HINSTANCE resources, const std::string& caption, UINT attentionMessage)
    : attentionMessage_(attentionMessage) {
    resources_.module = resources;
    resources_.caption = caption;
}

CUpdateWizardUi::~CUpdateWizardUi() = default;

void CUpdateWizardUi::ShowNotice() {
    // Any earlier notice is destroyed and replaced. If the window cannot be made, the object is
    // dropped, so CloseNotice finds nothing.
    notice_.reset(new CWizardNotice);
    const std::string text = resources_.text(IDS_NOTICE_SEARCHING);
    if (!notice_->Show(resources_.module, text.c_str())) notice_.reset();
    win::MessageLoop::pumpPending();  // so that it paints before the check blocks
}

void CUpdateWizardUi::CloseNotice() { notice_.reset(); }

void CUpdateWizardUi::ShowMessage(unsigned messageId, const std::string& insert) {
    win::ShowMessageBox(nullptr, resources_.format(messageId, insert), resources_.caption,
                        MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

bool CUpdateWizardUi::AskToShowUpdates(HWND trayDialog) {
    ::MessageBeep(MB_ICONASTERISK);
    // trayDialog may be null; then nothing is flashed and the message box has no owner.
    if (trayDialog) {
        ::SetForegroundWindow(trayDialog);
        ::SendMessageA(trayDialog, attentionMessage_, 0, 0);
    }
    return resources_.ask(trayDialog, IDS_ASK_SHOW_UPDATES, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

int CALLBACK CUpdateWizardUi::SheetCallback(HWND sheet, UINT msg, LPARAM) {
    // PSCB_INITIALIZED arrives once the sheet window exists. PropertySheetW blocks until the
    // wizard closes, so this is the only point where the handle can be caught.
    if (msg == PSCB_INITIALIZED && g_sheetSlot) *g_sheetSlot = sheet;
    return 0;
}

bool CUpdateWizardUi::ShowWizard(PWLServer& engine, std::vector<UpdateItem>& items, bool withFirstPage) {
    // The pages' description boxes are rich edit controls.
    static HMODULE richEdit = ::LoadLibraryA("riched20.dll");
    (void)richEdit;
    bool restart = false;
    // Both pages are built even when the first is not shown, and they live only until
    // PropertySheetW returns.
    CUpdatePage1 first(engine, items, resources_);
    CUpdatePage2 second(engine, items, restart, resources_);
    PROPSHEETPAGEW pages[2];
    int count = 0;
    // count ends up as 1 without the first page, or as 2 with it.
    if (withFirstPage) pages[count++] = first.description(resources_.module, IDD_UPDATE_PAGE1);
    pages[count++] = second.description(resources_.module, IDD_UPDATE_PAGE2);

    const std::wstring caption = win::Utf8ToWide(resources_.caption);
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_WIZARD | PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    header.hInstance = resources_.module;
    header.pszCaption = caption.c_str();
    header.nPages = count;
    header.ppsp = pages;
    header.pfnCallback = &CUpdateWizardUi::SheetCallback;
    // Set before the sheet exists so that the callback can fill sheet_.
    g_sheetSlot = &sheet_;
    page2_ = &second;
    ::PropertySheetW(&header);
    // Cleared once the pages are gone, so that WizardShown and InstallingOwnProduct turn false.
    page2_ = nullptr;
    g_sheetSlot = nullptr;
    sheet_ = nullptr;
    return restart;
}

void CUpdateWizardUi::BringWizardForward() {
    if (sheet_) ::SetForegroundWindow(sheet_);
}

void CUpdateWizardUi::ForwardToWizard(UINT commandId) {
    if (!sheet_) return;
    // The command goes to the current page as WM_COMMAND, with a notification code of 0 and no
    // control handle.
    HWND page = PropSheet_GetCurrentPageHwnd(sheet_);
    if (page) ::SendMessageA(page, WM_COMMAND, commandId, 0);
}

std::string CUpdateWizardUi::EmptyDescription() { return resources_.text(IDS_NO_DESCRIPTION); }
