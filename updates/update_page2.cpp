/*
 * Runs the chosen downloads one at a time as a chain: each download's end message starts the next
 * row. When the rows run out, the installers run one after another, and the page then shows each
 * row's outcome with Finish. The engine's callback runs on its own thread; it only posts messages
 * and reads stopRequested_, so rows, texts and progress change on the page's thread. The flags
 * stopRequested_, quitRequested_ and abortRequested_ are set by cancel queries and the tray's exit
 * commands. They decide whether the chain installs, marks, waits or closes the sheet.
 */
#include "updates/update_page2.h"

#include <memory>

#include "external/trayr/trayr_ids.h"
#include "win32/ui_text.h"
#include "updates/prompt_install.h"
#include "win32/dialog.h"

namespace {

// One-shot timer that starts the batch shortly after onInitDialog returns, so the page is up
// before the first download begins.
const UINT_PTR kStartTimer = 1;

// Allocated on the engine's thread and posted by pointer. onMessage frees it; if posting fails,
// the sender deletes it.
struct ProgressRecord {
    unsigned long done, size, rate;
};

// Sizes the server could not tell count as nothing in the batch's figures.
unsigned long long KnownSize(unsigned long size) { return size == updates::kUnknownSize ? 0 : size; }

}  // namespace

// The run's restart flag is cleared here and set only at Finish, so a run that never reaches
// Finish leaves it false.
CUpdatePage2::CUpdatePage2(PWLServer& engine, std::vector<UpdateItem>& items, bool& restart,
                           const updates::WizardResources& resources)
    : engine_(engine), items_(items), restart_(restart), resources_(resources) {
    restart_ = false;
}

// stopRequested_ makes the callback return 1. The wait is capped at 60 seconds on the download
// handle before that handle is closed.
CUpdatePage2::~CUpdatePage2() {
    // The engine's thread must not call back into a page that is gone.
    stopRequested_ = true;
    if (download_) {
        // Pumping: the engine's thread may be sending to this thread's windows.
        win::MessageLoop::waitPumping(&download_, 1, 60000);
        ::CloseHandle(download_);
    }
    for (HANDLE h : {install_, installWait_, cancelEvent_})
        if (h) ::CloseHandle(h);
}

// Each row stores its item's index as its data; a row whose index falls outside items_ gives null.
UpdateItem* CUpdatePage2::RowItem(int row) {
    const LPARAM index = updates::RowData(list_, row);
    return index >= 0 && static_cast<size_t>(index) < items_.size() ? &items_[index] : nullptr;
}

void CUpdatePage2::SetRow(int row, unsigned textId) { updates::SetRowText(list_, row, 1, resources_.text(textId)); }

BOOL CUpdatePage2::onInitDialog() {
    list_ = item(IDC_UPD_LIST);
    updates::SetVisible(hwnd(), {IDC_UPD_PROGRESS_LABEL, IDC_UPD_PROGRESS, IDC_UPD_TIME_LEFT, IDC_UPD_BYTES_DONE,
                                 IDC_UPD_DESCRIPTION, IDC_UPD_DETAILS_LABEL},
                        false);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT);
    updates::AddColumn(list_, 0, resources_.text(IDS_COL_PRODUCT), 200);
    updates::AddColumn(list_, 1, resources_.text(IDS_COL_STATUS), 95);
    if (HIMAGELIST images = updates::MakeProductImages(resources_.module))
        ListView_SetImageList(list_, images, LVSIL_SMALL);
    ::SendMessageA(item(IDC_UPD_PROGRESS), PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    int rows = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        UpdateItem& entry = items_[i];
        if (entry.excluded) continue;
        // grandTotal_ sums the known sizes of every item not excluded; OnProgress measures against
        // it.
        grandTotal_ += KnownSize(entry.size);
        // Pending downloads of an earlier run come with their download.
        if (!entry.download && !engine_.GetDistributionManager()->GetDistribution(entry.distributionName.c_str()))
            continue;
        // The row's data is i, the item's index in items_, not the row number.
        const int row = updates::AddRow(list_, rows++, entry.productName, entry.iconGroup, static_cast<LPARAM>(i));
        SetRow(row, IDS_ROW_WAITING);
    }
    ::SetTimer(hwnd(), kStartTimer, 25, nullptr);
    return TRUE;
}

void CUpdatePage2::onTimer(UINT_PTR id) {
    if (id != kStartTimer) return;
    ::KillTimer(hwnd(), kStartTimer);
    updates::SetVisible(hwnd(), {IDC_UPD_PROGRESS_LABEL, IDC_UPD_PROGRESS, IDC_UPD_TIME_LEFT, IDC_UPD_BYTES_DONE},
                        true);
    ::SendMessageA(item(IDC_UPD_PROGRESS), PBM_SETPOS, 0, 0);
    // -1 so that the pre-increment in StartNextDownload begins at row 0.
    currentRow_ = -1;
    StartNextDownload();
}

// Advances currentRow_ past rows with no item, excluded items, failed CreateDownload calls and
// downloads whose status already reads 8. It returns once a download starts; OnDownloadEnded calls
// back here for the next row, and only when no row is left does the batch end.
void CUpdatePage2::StartNextDownload() {
    const int rows = ListView_GetItemCount(list_);
    while (++currentRow_ < rows) {
        UpdateItem* entry = RowItem(currentRow_);
        if (!entry || entry->excluded) continue;
        if (!entry->download &&
            engine_.GetDistributionManager()->CreateDownload(entry->distributionName.c_str(), &entry->download) != 0) {
            entry->download = nullptr;
            continue;
        }
        if (entry->download->GetDownloadStatus() == 8) continue;
        // Reset so the first state message for the new row repaints its text.
        shownState_ = -1;
        SetRow(currentRow_, IDS_ROW_DOWNLOADING);
        if (entry->download->StartDownload(&CUpdatePage2::Progress, this, 500, true, &download_) == 0) return;
        download_ = nullptr;
    }
    BatchEnded();
}

// Installs run only after every download has ended. An abort during the batch closes the sheet
// instead of showing Finish.
void CUpdatePage2::BatchEnded() {
    win::MessageLoop::waitPumping(nullptr, 0, 1000);
    InstallPhase();
    if (abortRequested_)
        CloseCancelled();
    else
        EnterFinishedState();
}

// Runs on the engine's thread, so it touches only the window handle and the atomic flag. For
// Finished, the record is posted before MsgFinished, so the final figures are shown before the row
// moves on. The return value asks the engine to stop.
int CUpdatePage2::Progress(const char*, unsigned long, unsigned long, unsigned long kind, unsigned long rate,
                                    unsigned long size, unsigned long done, unsigned long, void* context) {
    auto* page = static_cast<CUpdatePage2*>(context);
    HWND window = page->hwnd();
    auto postRecord = [&] {
        auto* record = new ProgressRecord{done, size, rate};
        if (!::PostMessageA(window, MsgProgress, 0, reinterpret_cast<LPARAM>(record))) delete record;
    };
    switch (kind) {
        case PWLDownload::Progress:
            ::PostMessageA(window, MsgState, 1, 0);
            postRecord();
            break;
        case PWLDownload::Finished:
            postRecord();
            ::PostMessageA(window, MsgFinished, 0, 0);
            break;
        case PWLDownload::Stopped:
            ::PostMessageA(window, MsgStopped, 0, 0);
            break;
        case PWLDownload::Failed:
            ::PostMessageA(window, MsgFailed, 0, 0);
            break;
    }
    return page->stopRequested_ ? 1 : 0;
}

bool CUpdatePage2::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    *result = 0;
    switch (msg) {
        case MsgProgress: {
            std::unique_ptr<ProgressRecord> record(reinterpret_cast<ProgressRecord*>(lp));
            if (record) OnProgress(record->done, record->size, record->rate);
            return true;
        }
        case MsgState: {
            const long state = static_cast<long>(wp);
            // Repaints only when the state changes, and leaves the text when RowTextForState gives
            // 0.
            if (state != shownState_ && currentRow_ >= 0) {
                shownState_ = state;
                if (unsigned text = updates::RowTextForState(state)) SetRow(currentRow_, text);
            }
            return true;
        }
        case MsgFinished:
        case MsgStopped:
        case MsgFailed:
            OnDownloadEnded(msg);
            return true;
    }
    return false;
}

void CUpdatePage2::OnProgress(unsigned long done, unsigned long size, unsigned long rate) {
    // With an unknown size, only the time left is updated, reading unknown; the byte count and bar
    // keep their last values.
    if (size == updates::kUnknownSize) {
        win::SetItemText(hwnd(), IDC_UPD_TIME_LEFT, resources_.format(IDS_UPD_TIME_LEFT, resources_.text(IDS_UNKNOWN)));
        return;
    }
    // Adds this download's bytes to the known sizes of the rows already ended. For example, 1000
    // before plus 500 done against a grand total of 3000 gives 50 percent.
    const unsigned long long total = bytesDoneBefore_ + done;
    win::SetItemText(hwnd(), IDC_UPD_BYTES_DONE,
                     resources_.format(IDS_UPD_BYTES_DONE, resources_.size(total), resources_.size(grandTotal_)));
    ::SendMessageA(item(IDC_UPD_PROGRESS), PBM_SETPOS, updates::ProgressPercent(total, grandTotal_), 0);
    const std::string left = rate == updates::kUnknownRate
                                 ? resources_.text(IDS_UNKNOWN)
                                 : resources_.duration(updates::SecondsLeft(total, grandTotal_, rate));
    win::SetItemText(hwnd(), IDC_UPD_TIME_LEFT, resources_.format(IDS_UPD_TIME_LEFT, left));
}

// Waits, pumping, for the download handle and closes it before anything else reads download_.
void CUpdatePage2::OnDownloadEnded(UINT msg) {
    if (download_) {
        win::MessageLoop::waitPumping(&download_, 1);
        ::CloseHandle(download_);
        download_ = nullptr;
    }
    // During a quit this only releases the wait in OnQueryCancel, and the chain stops here.
    if (quitRequested_) {
        if (cancelEvent_) ::SetEvent(cancelEvent_);
        return;
    }
    UpdateItem* current = RowItem(currentRow_);
    const unsigned long long size = current ? KnownSize(current->size) : 0;
    if (msg == MsgFinished || msg == MsgFailed) {
        SetRow(currentRow_, msg == MsgFinished ? IDS_ROW_DOWNLOADED : IDS_ROW_FAILED);
        // A failed item's size still counts as done so the bar keeps moving towards the grand
        // total.
        bytesDoneBefore_ += size;
        StartNextDownload();
        return;
    }
    // Stopped by the user: the rest of the batch is cancelled.
    bytesDoneBefore_ += size;
    bool anyDownloaded = false;
    const int rows = ListView_GetItemCount(list_);
    for (int row = 0; row < rows; ++row) {
        UpdateItem* entry = RowItem(row);
        // The current row and all later ones are marked cancelled and their downloads set to
        // status 4. Earlier rows keep their text.
        if (row >= currentRow_) {
            SetRow(row, IDS_ROW_CANCELLED);
            if (entry && entry->download) entry->download->SetDownloadStatus(4);
        }
        // Rows of any position whose download reads 8 can still be installed, which the prompt
        // offers.
        if (entry && entry->download && entry->download->GetDownloadStatus() == 8) anyDownloaded = true;
    }
    if (anyDownloaded) {
        CPromptInstall prompt(items_, resources_);
        if (prompt.Show(sheet()) == IDOK) {
            // Cleared so that InstallPhase runs the installers instead of only setting status 72.
            // Declining the prompt skips installing altogether.
            stopRequested_ = false;
            InstallPhase();
        }
    }
    if (abortRequested_)
        CloseCancelled();
    else
        EnterFinishedState();
}

// Goes through every row but acts only on downloads whose status reads 8. A quit signals
// cancelEvent_ and stops, and an abort stops without signalling.
void CUpdatePage2::InstallPhase() {
    updates::SetVisible(hwnd(), {IDC_UPD_PROGRESS_LABEL, IDC_UPD_PROGRESS, IDC_UPD_TIME_LEFT, IDC_UPD_BYTES_DONE},
                        false);
    const int rows = ListView_GetItemCount(list_);
    for (int row = 0; row < rows; ++row) {
        if (quitRequested_) {
            if (cancelEvent_) ::SetEvent(cancelEvent_);
            return;
        }
        if (abortRequested_) return;
        UpdateItem* entry = RowItem(row);
        if (!entry || !entry->download || entry->download->GetDownloadStatus() != 8) continue;
        if (stopRequested_) {
            entry->download->SetDownloadStatus(72);
        } else {
            SetRow(row, IDS_ROW_INSTALLING);
            // Exposed through InstallingOwnProduct while this installer runs.
            installingOwn_ = entry->ownProduct;
            if (entry->download->InstallDownload(true, &install_) == 0) {
                // installWait_ is auto-reset; the tray's exit commands set it to end the wait
                // before the installer finishes. If it can't be created, the wait is on the
                // installer alone.
                installWait_ = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
                HANDLE both[2] = {install_, installWait_};
                win::MessageLoop::waitPumping(both, installWait_ ? 2 : 1);
                if (installWait_) ::CloseHandle(installWait_);
                ::CloseHandle(install_);
                installWait_ = install_ = nullptr;
            } else {
                install_ = nullptr;
            }
            installingOwn_ = false;
            if (abortRequested_) return;
        }
        // The status read after the install decides both the restart flag and the row's text.
        const unsigned long status = entry->download->GetDownloadStatus();
        if (updates::RestartNeededAfterInstall(status, entry->ownProduct)) entry->restartNeeded = true;
        SetRow(row, updates::RowTextAfterInstall(status));
    }
}

// Cancel and the system menu's Close are enabled or greyed together.
void CUpdatePage2::AllowClosing(bool allow) {
    ::EnableWindow(::GetDlgItem(sheet(), IDCANCEL), allow);
    ::EnableMenuItem(::GetSystemMenu(sheet(), FALSE), SC_CLOSE, MF_BYCOMMAND | (allow ? MF_ENABLED : MF_GRAYED));
}

void CUpdatePage2::EnterFinishedState() {
    finished_ = true;
    // Made visible before selecting row 0, so onNotify's visibility check passes and the first
    // outcome shows.
    updates::SetVisible(hwnd(), {IDC_UPD_DESCRIPTION, IDC_UPD_DETAILS_LABEL}, true);
    PropSheet_SetWizButtons(sheet(), PSWIZB_FINISH);
    AllowClosing(false);
    ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// abortRequested_ makes OnQueryCancel allow closing; the Cancel press is posted, so it runs after
// the current handler returns.
void CUpdatePage2::CloseCancelled() {
    abortRequested_ = true;
    AllowClosing(true);
    ::PostMessageA(sheet(), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

// Every cancel query asks the engine to stop. A plain Cancel keeps the wizard open unless an abort
// was requested; the engine's stop then arrives as MsgStopped. A quit waits, pumping, on a
// manual-reset event until OnDownloadEnded or InstallPhase sets it, then lets the wizard close.
bool CUpdatePage2::OnQueryCancel() {
    stopRequested_ = true;
    AllowClosing(false);
    if (!quitRequested_) return abortRequested_;
    if (download_) {
        cancelEvent_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (cancelEvent_) win::MessageLoop::waitPumping(&cancelEvent_, 1);
        if (cancelEvent_) ::CloseHandle(cancelEvent_);
        cancelEvent_ = nullptr;
    }
    return true;
}

bool CUpdatePage2::onNotify(NMHDR* header, LRESULT* result) {
    *result = 0;
    if (header->idFrom == IDC_UPD_LIST && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        // The outcome text is shown only after the batch, when the description control has been
        // made visible.
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
            ::IsWindowVisible(item(IDC_UPD_DESCRIPTION))) {
            const UpdateItem* entry = RowItem(change->iItem);
            const unsigned text = entry ? updates::OutcomeText(entry->download != nullptr,
                                                               entry->download ? entry->download->GetDownloadStatus() : 0,
                                                               entry->restartNeeded)
                                        : IDS_OUT_NOT_DOWNLOADED;
            win::SetItemText(hwnd(), IDC_UPD_DESCRIPTION, resources_.text(text));
        }
        return true;
    }
    switch (header->code) {
        case PSN_SETACTIVE:
            // Neither Back nor Next while the batch runs; Finish at its end.
            PropSheet_SetWizButtons(sheet(), finished_ ? PSWIZB_FINISH : 0);
            return true;
        case PSN_QUERYCANCEL:
            *result = OnQueryCancel() ? FALSE : TRUE;
            return true;
        case PSN_WIZFINISH:
            // Asks at most once, however many items need a restart.
            for (const UpdateItem& entry : items_) {
                if (!entry.restartNeeded) continue;
                restart_ = resources_.ask(sheet(), IDS_ASK_RESTART, MB_YESNO | MB_ICONQUESTION) == IDYES;
                break;
            }
            return true;
    }
    return false;
}

bool CUpdatePage2::onCommand(WORD id, WORD, HWND) {
    // While an installer runs, an exit aborts and releases its wait. After the batch it closes at
    // once. During downloads it sends a Cancel press with quitRequested_ set, which OnQueryCancel
    // then allows.
    if (id == ID_TRAY_EXIT) {
        if (install_) {
            abortRequested_ = true;
            if (installWait_) ::SetEvent(installWait_);
        } else if (finished_) {
            CloseCancelled();
        } else {
            quitRequested_ = true;
            AllowClosing(true);
            ::SendMessageA(sheet(), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        }
        return true;
    }
    // The abort takes effect when the running installer's wait ends, or when InstallPhase next
    // checks. Only a finished page closes here at once.
    if (id == ID_TRAY_EXIT_UPDATE) {
        abortRequested_ = true;
        if (installWait_) ::SetEvent(installWait_);
        if (finished_) CloseCancelled();
        return true;
    }
    return false;
}
