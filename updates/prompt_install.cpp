/*
 * Lists the downloaded items awaiting install as ticked rows, and on closing marks every item it
 * declines with status 72 in the shared vector. Each row's data is its index into items_, which
 * ties the row back to its item.
 */
#include "updates/prompt_install.h"

#include "external/pwlsrv/pwlsrv.h"
#include "external/trayr/trayr_ids.h"

CPromptInstall::CPromptInstall(std::vector<UpdateItem>& items, const updates::WizardResources& resources)
    : items_(items), resources_(resources) {}

INT_PTR CPromptInstall::Show(HWND owner) { return run(resources_.module, IDD_PROMPT_INSTALL, owner); }

BOOL CPromptInstall::onInitDialog() {
    HWND list = item(IDC_PROMPT_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    updates::AddColumn(list, 0, resources_.text(IDS_COL_PRODUCT), 200);
    if (HIMAGELIST images = updates::MakeProductImages(resources_.module))
        ListView_SetImageList(list, images, LVSIL_SMALL);
    int rows = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const UpdateItem& entry = items_[i];
        // Only downloads in status 8 get a row, so row numbers and item indexes differ once any
        // item is skipped.
        if (!entry.download || entry.download->GetDownloadStatus() != 8) continue;
        const int row = updates::AddRow(list, rows, entry.productName, entry.iconGroup, static_cast<LPARAM>(i));
        ListView_SetCheckState(list, row, TRUE);
        ++rows;
    }
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return TRUE;
}

bool CPromptInstall::onCommand(WORD id, WORD, HWND) {
    if (id != IDOK && id != IDCANCEL) return false;
    // OK declines only the unticked rows; Cancel declines every row.
    Decline(id == IDOK);
    end(id);
    return true;
}

void CPromptInstall::Decline(bool onlyUnticked) {
    HWND list = item(IDC_PROMPT_LIST);
    const int rows = ListView_GetItemCount(list);
    for (int row = 0; row < rows; ++row) {
        if (onlyUnticked && ListView_GetCheckState(list, row)) continue;
        const LPARAM index = updates::RowData(list, row);
        // Rows whose index falls outside items_, or whose item has no download, are skipped.
        if (index >= 0 && static_cast<size_t>(index) < items_.size() && items_[index].download)
            items_[index].download->SetDownloadStatus(72);
    }
}
