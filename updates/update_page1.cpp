/*
 * Fills the wizard's first page from the engine's distribution list and keeps the shared items
 * vector in step with the list view, so row i is items_[i]. Every row starts ticked. Selecting a
 * row shows its description, and ticking or unticking recomputes the total of known sizes and its
 * download time at kModemBytesPerSecond. Next is enabled only while that total is above zero.
 * Leaving with Next copies each row's tick into the item's excluded flag, which the second page
 * reads.
 */
#include "updates/update_page1.h"

#include "external/trayr/trayr_ids.h"
#include "win32/ui_text.h"
#include "updates/update_session.h"

CUpdatePage1::CUpdatePage1(PWLServer& engine, std::vector<UpdateItem>& items,
                           const updates::WizardResources& resources)
    : engine_(engine), items_(items), resources_(resources) {}

BOOL CUpdatePage1::onInitDialog() {
    ::SetForegroundWindow(sheet());
    HWND list = item(IDC_UPD_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    win::SetItemText(hwnd(), IDC_UPD_MODEM_NOTE, resources_.format(IDS_UPD_MODEM_NOTE, "28.8"));
    updates::AddColumn(list, 0, resources_.text(IDS_COL_PRODUCT), 200);
    updates::AddColumn(list, 1, resources_.text(IDS_COL_SIZE), 95);
    if (HIMAGELIST images = updates::MakeProductImages(resources_.module))
        ListView_SetImageList(list, images, LVSIL_SMALL);

    // The shared vector is rebuilt from scratch each time the dialog initialises, so no item of an
    // earlier fill survives.
    items_.clear();
    const std::string emptyDescription = resources_.text(IDS_NO_DESCRIPTION);
    for (const auto& entry : engine_.GetDistributionManager()->GetDistributionList()) {
        UpdateItem built;
        // A null distribution or a failed BuildItem still yields a row: a blank item carrying only
        // the name, with size 0 and group 0.
        if (!entry.second || !updates::BuildItem(engine_, *entry.second, emptyDescription, built)) {
            // Shown with empty texts; the engine still knows it by name.
            built = UpdateItem();
            built.distributionName = entry.first.c_str();
        }
        // The item and the row are inserted at the same position, which keeps row index equal to
        // vector index; TickedSum and OnWizardNext both rely on that.
        const size_t at = updates::InsertPosition(items_, built);
        items_.insert(items_.begin() + at, built);
        const int row = updates::AddRow(list, static_cast<int>(at), built.productName, built.iconGroup, 0);
        updates::SetRowText(list, row, 1,
                            built.size == updates::kUnknownSize ? resources_.text(IDS_UNKNOWN)
                                                                : resources_.size(built.size));
        // Each tick fires LVN_ITEMCHANGED while the page is still hidden, so onNotify updates the
        // totals but leaves the buttons alone.
        ListView_SetCheckState(list, row, TRUE);
    }
    if (!items_.empty()) {
        // Selects the first row so its description shows; the totals are then written once for the
        // whole list.
        ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_SetCheckState(list, 0, TRUE);
        win::SetItemText(hwnd(), IDC_UPD_DESCRIPTION, items_[0].description);
        UpdateTotals();
    }
    return TRUE;
}

unsigned long long CUpdatePage1::TickedSum() const {
    HWND list = item(IDC_UPD_LIST);
    // Reads each row's checkbox by the index it shares with items_, then lets TickedTotal skip
    // unknown sizes.
    std::vector<bool> ticked(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) ticked[i] = ListView_GetCheckState(list, static_cast<int>(i)) != 0;
    return updates::TickedTotal(items_, ticked);
}

void CUpdatePage1::UpdateTotals() {
    const unsigned long long sum = TickedSum();
    win::SetItemText(hwnd(), IDC_UPD_TOTAL, resources_.format(IDS_UPD_TOTAL, resources_.size(sum)));
    // Download time is the byte total divided by kModemBytesPerSecond, for example 11062272 bytes
    // give 3601 seconds. It is cast to unsigned long for the duration text.
    win::SetItemText(hwnd(), IDC_UPD_TIME,
                     resources_.duration(static_cast<unsigned long>(sum / updates::kModemBytesPerSecond)));
}

bool CUpdatePage1::onNotify(NMHDR* header, LRESULT* result) {
    *result = 0;
    if (header->idFrom == IDC_UPD_LIST && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        // Ignores changes that are not state changes and rows outside items_.
        if (!(change->uChanged & LVIF_STATE) || change->iItem < 0 ||
            static_cast<size_t>(change->iItem) >= items_.size())
            return true;
        if (change->uNewState & LVIS_SELECTED) {
            win::SetItemText(hwnd(), IDC_UPD_DESCRIPTION, items_[change->iItem].description);
        } else if ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) {
            UpdateTotals();
            // The buttons are set here only once the page is shown; before that, PSN_SETACTIVE
            // sets them.
            if (::IsWindowVisible(hwnd()))
                PropSheet_SetWizButtons(sheet(), TickedSum() > 0 ? PSWIZB_NEXT : 0);
        }
        return true;
    }
    switch (header->code) {
        case PSN_SETACTIVE:
            // With nothing offered, the user is told so and only Finish is left, with Cancel
            // disabled.
            if (items_.empty()) {
                resources_.ask(sheet(), IDS_NO_UPDATES_TO_LIST, MB_OK | MB_ICONINFORMATION);
                PropSheet_SetWizButtons(sheet(), PSWIZB_FINISH);
                ::EnableWindow(::GetDlgItem(sheet(), IDCANCEL), FALSE);
            } else {
                // No Back on the first page; Next only with something to download.
                PropSheet_SetWizButtons(sheet(), TickedSum() > 0 ? PSWIZB_NEXT : 0);
            }
            return true;
        case PSN_WIZNEXT:
            OnWizardNext();
            return true;
        case PSN_QUERYCANCEL:
            *result = FALSE;  // this page always lets the wizard go
            return true;
    }
    return false;
}

// Excluded is set from the current ticks on every Next, so going back and changing ticks is taken
// into account.
void CUpdatePage1::OnWizardNext() {
    HWND list = item(IDC_UPD_LIST);
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i].excluded = ListView_GetCheckState(list, static_cast<int>(i)) == 0;
}

bool CUpdatePage1::onCommand(WORD id, WORD, HWND) {
    // The tray's exit command while this page is shown: a cancel query, which
    // this page always allows; the page stays open.
    return id == ID_TRAY_EXIT;
}
