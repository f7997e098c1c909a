// The status window as the engine side sees it (IMonitorView): the drive
// list, the detail labels, the graph and the scan animation, shown as given.
#include <windows.h>
#include <commctrl.h>

#include "external/trayr/trayr_ids.h"
#include "tray/monitor_dlg.h"
#include "win32/dpi.h"
#include "win32/strings.h"

namespace kmtray {

namespace {

// The engine side's texts (UTF-8) as the window's wide calls take them: the one
// conversion of this file.
std::wstring ViewText(const std::string& text) { return win::Utf8ToWide(text); }

}  // namespace

bool CMonitorDlg::visible() const { return ::IsWindowVisible(hwnd()) != FALSE; }

// Sends ID_TRAY_OPEN to the dialog's own command handling and returns after it has run, so opening
// works like the tray menu's Open.
void CMonitorDlg::open() { ::SendMessageW(hwnd(), WM_COMMAND, ID_TRAY_OPEN, 0); }

int CMonitorDlg::showMessage(const std::string& text, UINT flags) {
    // The box is titled with the application's name; both strings are converted from UTF-8.
    return ::MessageBoxW(hwnd(), ViewText(text).c_str(), ViewText(app_.name()).c_str(), flags);
}

bool CMonitorDlg::scanAnimationShown() const { return ::IsWindowVisible(item(IDC_SCAN_ANIMATION)) != FALSE; }

// The clip is opened from the resource module on every call, then played from frame 0 to the last
// (-1), repeating without end (repeat count -1); without the control nothing happens.
void CMonitorDlg::playScanAnimation() {
    HWND animation = item(IDC_SCAN_ANIMATION);
    if (!animation) return;
    ::ShowWindow(animation, SW_SHOWNA);
    ::SendMessageW(animation, ACM_OPENW, reinterpret_cast<WPARAM>(app_.resources()),
                   reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(IDA_SCAN)));
    ::SendMessageW(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, -1));
}

// Undoes playScanAnimation: stops, closes the clip with an empty ACM_OPEN, then hides.
void CMonitorDlg::stopScanAnimation() {
    if (HWND animation = item(IDC_SCAN_ANIMATION)) {
        ::SendMessageW(animation, ACM_STOP, 0, 0);
        ::SendMessageW(animation, ACM_OPENW, 0, 0);
        ::ShowWindow(animation, SW_HIDE);
    }
}

void CMonitorDlg::setDriveColumns(const std::vector<std::string>& headings) {
    HWND list = item(IDC_DRIVE_LIST);
    if (!list) return;
    // Each deletion of column 0 shifts the rest left, so four deletions clear up to four old
    // columns.
    for (int i = 0; i < 4; ++i) ::SendMessageW(list, LVM_DELETECOLUMN, 0, 0);
    for (size_t column = 0; column < headings.size(); ++column) {
        std::wstring caption = ViewText(headings[column]);
        LVCOLUMNW c = {};
        c.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.fmt = LVCFMT_RIGHT;
        // The first column is 50 logical pixels, the others 100, scaled for the DPI; every column
        // is right-aligned.
        c.cx = win::ScaledPixels(column == 0 ? 50 : 100);  // the text grows with the DPI
        c.pszText = &caption[0];
        c.iSubItem = static_cast<int>(column);
        ::SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&c));
    }
}

void CMonitorDlg::clearDriveRows() {
    if (HWND list = item(IDC_DRIVE_LIST)) ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
}

void CMonitorDlg::addDriveRow(const std::vector<std::string>& cells, int record) {
    HWND list = item(IDC_DRIVE_LIST);
    // A row needs at least its label, so empty cells add nothing.
    if (!list || cells.empty()) return;
    std::wstring label = ViewText(cells[0]);
    LVITEMW row = {};
    row.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    // Appends at the current count so rows keep the order they were added in; the record rides in
    // lParam for driveRowRecord.
    row.iItem = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    row.pszText = &label[0];
    row.iImage = 0;
    row.lParam = record;
    // Subitem texts go to the index that the insert returned, which can differ from the one asked
    // for when the list sorts.
    const WPARAM at = ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
    for (size_t column = 1; column < cells.size(); ++column) {
        std::wstring value = ViewText(cells[column]);
        LVITEMW c = {};
        c.iSubItem = static_cast<int>(column);
        c.pszText = &value[0];
        ::SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&c));
    }
}

void CMonitorDlg::selectFirstDriveRow() {
    HWND list = item(IDC_DRIVE_LIST);
    if (!list) return;
    LVITEMW state = {};
    // Selects and focuses row 0; an empty list has nothing to select.
    state.stateMask = state.state = LVIS_FOCUSED | LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
}

int CMonitorDlg::driveRowRecord(int row) const {
    HWND list = item(IDC_DRIVE_LIST);
    // Gives -1 for a missing list, a negative row or a failed get, e.g. a row past the end.
    if (!list || row < 0) return -1;
    LVITEMW data = {};
    data.mask = LVIF_PARAM;
    data.iItem = row;
    if (!::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data))) return -1;
    return static_cast<int>(data.lParam);
}

int CMonitorDlg::selectedDriveRow() const {
    HWND list = item(IDC_DRIVE_LIST);
    // Searching from -1 finds the first selected row; -1 when none is selected or there is no
    // list.
    return list ? static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED))
                : -1;
}

void CMonitorDlg::showDriveDetails(const DriveDetails* details) {
    // A null details clears all five labels through an empty DriveDetails and hides the graph; the
    // percent and the drive heading change only when there are details.
    const DriveDetails none;
    const DriveDetails& d = details ? *details : none;
    // The references bind to members of d, which live until the function returns.
    const struct {
        int id;
        const std::string& text;
    } labels[] = {{IDC_TEXT_STATUS, d.status},           {IDC_TEXT_PROTECTED, d.protectedFiles},
                  {IDC_TEXT_UNPROTECTED, d.unprotectedFiles}, {IDC_SIZE_PROTECTED, d.protectedSize},
                  {IDC_SIZE_UNPROTECTED, d.unprotectedSize}};
    for (const auto& label : labels) ::SetDlgItemTextW(hwnd(), label.id, ViewText(label.text).c_str());
    if (details) {
        graph_.setPercent(d.graphPercent);
        ::SetDlgItemTextW(hwnd(), IDC_TEXT_DRIVE, ViewText(d.heading).c_str());
    }
    graph_.show(details != nullptr);
}

}  // namespace kmtray
