/*
 * Runs the options dialog over volume_. onInitDialog reads the schedule and three thresholds from
 * the engine into radios, checks and spinners, disables what Group Policy fixes, and then shows an
 * admin note. Checks and schedule radios enable their edits as they are clicked, and OK calls save
 * before closing. kThresholds drives all three thresholds by index, and thresholdRead_ and
 * thresholdFixed_ use the same indices.
 */
#include "options_dlg.h"

#include <commctrl.h>

#include "common/policy_reader.h"
#include "external/trayr/trayr_ids.h"
#include "tray/admin_note.h"

namespace kmtray {

namespace {

// One threshold's policy id, its check, edit and spin controls, the spin's range, and the engine's
// getter and setter, called as volume_->*get and volume_->*set.
struct Threshold {
    policy::Id policy;
    int check, edit, spin;
    int lowest, highest;
    HRESULT (STDMETHODCALLTYPE IOKMStorageVolume::*get)(unsigned short*);
    HRESULT (STDMETHODCALLTYPE IOKMStorageVolume::*set)(unsigned short);
};

// In the order OK hands them to the engine: percent, megabytes, files.
const Threshold kThresholds[] = {
    {policy::Id::PercentFilesThreshold, IDC_OPT_PERCENT_CHECK, IDC_OPT_PERCENT_EDIT, IDC_OPT_PERCENT_SPIN, 1, 100,
     &IOKMStorageVolume::GetPercentFilesThreshold, &IOKMStorageVolume::SetPercentFilesThreshold},
    {policy::Id::MBThreshold, IDC_OPT_MB_CHECK, IDC_OPT_MB_EDIT, IDC_OPT_MB_SPIN, 1, 32767, &IOKMStorageVolume::GetMBThreshold,
     &IOKMStorageVolume::SetMBThreshold},
    {policy::Id::FilesThreshold, IDC_OPT_FILES_CHECK, IDC_OPT_FILES_EDIT, IDC_OPT_FILES_SPIN, 1, 32767, &IOKMStorageVolume::GetFilesThreshold,
     &IOKMStorageVolume::SetFilesThreshold},
};
// The whole schedule group, disabled together when any schedule policy is fixed.
const int kScheduleControls[] = {IDC_OPT_AT_STARTUP, IDC_OPT_EVERY_HOURS, IDC_OPT_EVERY_DAYS, IDC_OPT_HOURS_EDIT,
                                 IDC_OPT_HOURS_SPIN, IDC_OPT_DAYS_EDIT,   IDC_OPT_DAYS_SPIN};
constexpr int kHoursLowest = 1, kHoursHighest = 48, kDaysLowest = 1, kDaysHighest = 100;

// The number in an edit held to its spin's range: the edit takes any digits,
// and an empty or oversized entry must not reach the engine as 0 or wrapped.
unsigned short NumberIn(HWND dialog, int edit, int lowest, int highest) {
    // GetDlgItemInt fails on an empty edit or a number beyond UINT: any text then means an
    // oversized entry and gives highest, empty gives lowest. E.g. with range 1..32767, "" gives 1,
    // "0" gives 1 and "40000" gives 32767.
    BOOL ok = FALSE;
    const UINT n = ::GetDlgItemInt(dialog, edit, &ok, FALSE);
    if (!ok) return static_cast<unsigned short>(::GetWindowTextLengthW(::GetDlgItem(dialog, edit)) > 0 ? highest : lowest);
    if (n < static_cast<UINT>(lowest)) return static_cast<unsigned short>(lowest);
    if (n > static_cast<UINT>(highest)) return static_cast<unsigned short>(highest);
    return static_cast<unsigned short>(n);
}

}  // namespace

// Stored before run because onInitDialog needs it for the admin note.
INT_PTR COptionsDlg::show(HINSTANCE resources, HWND owner) {
    resources_ = resources;
    return run(resources, IDD_OPTIONS, owner);
}

// Disables or enables an edit together with its spin, then repaints the dialog and the edit at
// once; the hours and days spins are not in kThresholds, so they are handled by id.
void COptionsDlg::enable(int id, bool on) {
    HWND edit = item(id);
    ::EnableWindow(edit, on);
    // The spin beside an edit follows it.
    for (const Threshold& t : kThresholds)
        if (t.edit == id) ::EnableWindow(item(t.spin), on);
    if (id == IDC_OPT_HOURS_EDIT) ::EnableWindow(item(IDC_OPT_HOURS_SPIN), on);
    if (id == IDC_OPT_DAYS_EDIT) ::EnableWindow(item(IDC_OPT_DAYS_SPIN), on);
    ::InvalidateRect(hwnd(), nullptr, TRUE);
    ::UpdateWindow(hwnd());
    ::UpdateWindow(edit);
}

BOOL COptionsDlg::onInitDialog() {
    // Every spin first gets its range and position 1, so a value that can't be read shows as 1.
    for (const Threshold& t : kThresholds) {
        ::SendDlgItemMessageA(hwnd(), t.spin, UDM_SETRANGE32, t.lowest, t.highest);
        ::SendDlgItemMessageA(hwnd(), t.spin, UDM_SETPOS32, 0, 1);
    }
    ::SendDlgItemMessageA(hwnd(), IDC_OPT_HOURS_SPIN, UDM_SETRANGE32, kHoursLowest, kHoursHighest);
    ::SendDlgItemMessageA(hwnd(), IDC_OPT_HOURS_SPIN, UDM_SETPOS32, 0, 1);
    ::SendDlgItemMessageA(hwnd(), IDC_OPT_DAYS_SPIN, UDM_SETRANGE32, kDaysLowest, kDaysHighest);
    ::SendDlgItemMessageA(hwnd(), IDC_OPT_DAYS_SPIN, UDM_SETPOS32, 0, 1);

    // When there is no volume or GetSchedule fails, no schedule radio is checked and both edits
    // stay enabled.
    TScheduleZone zone = SZStartup;
    unsigned short hours = 0, days = 0;
    if (volume_ && SUCCEEDED(volume_->GetSchedule(&zone, &hours, &days))) {
        // Each branch checks one radio and disables the edits the other choices use, as
        // applyScheduleChoice would.
        if (zone == SZScheduledHours) {
            ::SendDlgItemMessageA(hwnd(), IDC_OPT_HOURS_SPIN, UDM_SETPOS32, 0, hours);
            ::CheckRadioButton(hwnd(), IDC_OPT_AT_STARTUP, IDC_OPT_EVERY_DAYS, IDC_OPT_EVERY_HOURS);
            enable(IDC_OPT_DAYS_EDIT, false);
        } else if (zone == SZScheduledDays) {
            ::SendDlgItemMessageA(hwnd(), IDC_OPT_DAYS_SPIN, UDM_SETPOS32, 0, days);
            ::CheckRadioButton(hwnd(), IDC_OPT_AT_STARTUP, IDC_OPT_EVERY_DAYS, IDC_OPT_EVERY_DAYS);
            enable(IDC_OPT_HOURS_EDIT, false);
        } else {
            ::CheckRadioButton(hwnd(), IDC_OPT_AT_STARTUP, IDC_OPT_EVERY_DAYS, IDC_OPT_AT_STARTUP);
            enable(IDC_OPT_HOURS_EDIT, false);
            enable(IDC_OPT_DAYS_EDIT, false);
        }
    }
    for (size_t i = 0; i < 3; ++i) {
        const Threshold& t = kThresholds[i];
        unsigned short value = 0;
        // A failed read leaves thresholdRead_ false and the box clear, so save keeps the engine's
        // value unless the user checks it.
        if (!volume_ || FAILED((volume_->*t.get)(&value))) continue;
        thresholdRead_[i] = true;
        // 0 means the threshold is off: the box stays clear and the edit disabled.
        if (value != 0) {
            ::SendDlgItemMessageA(hwnd(), t.spin, UDM_SETPOS32, 0, value);
            ::CheckDlgButton(hwnd(), t.check, BST_CHECKED);
        } else {
            enable(t.edit, false);
        }
    }
    // What Group Policy fixes is shown (the engine's getters give the
    // policy's values) but cannot be changed, and a line says why.
    for (size_t i = 0; i < 3; ++i) {
        const Threshold& t = kThresholds[i];
        thresholdFixed_[i] = policy::IsFixed(t.policy);
        if (thresholdFixed_[i])
            for (int id : {t.check, t.edit, t.spin}) ::EnableWindow(item(id), FALSE);
    }
    // Any one of the three schedule policies fixes the whole group.
    scheduleFixed_ = policy::IsFixed(policy::Id::ScheduleZone) || policy::IsFixed(policy::Id::ScheduleHours) ||
                     policy::IsFixed(policy::Id::ScheduleDays);
    if (scheduleFixed_)
        for (int id : kScheduleControls) ::EnableWindow(item(id), FALSE);
    // One note covers any fixed setting.
    if (scheduleFixed_ || thresholdFixed_[0] || thresholdFixed_[1] || thresholdFixed_[2])
        kmtray::ShowAdminNote(hwnd(), resources_);
    return TRUE;
}

void COptionsDlg::applyScheduleChoice(int radio) {
    enable(IDC_OPT_HOURS_EDIT, radio == IDC_OPT_EVERY_HOURS);
    enable(IDC_OPT_DAYS_EDIT, radio == IDC_OPT_EVERY_DAYS);
}

bool COptionsDlg::onCommand(WORD id, WORD code, HWND) {
    // Only clicks are handled here; other notifications fall through to the default handling.
    if (code != BN_CLICKED) return false;
    for (const Threshold& t : kThresholds) {
        if (id == t.check) {
            enable(t.edit, ::IsDlgButtonChecked(hwnd(), t.check) == BST_CHECKED);
            return true;
        }
    }
    switch (id) {
        case IDC_OPT_AT_STARTUP:
        case IDC_OPT_EVERY_HOURS:
        case IDC_OPT_EVERY_DAYS:
            applyScheduleChoice(id);
            return true;
        case IDOK:
            // save reads the controls, so it must run before end closes the dialog.
            save();
            end(IDOK);
            return true;
    }
    return false;
}

void COptionsDlg::save() {
    // Without a volume OK still closes, and nothing is written.
    if (!volume_) return;
    // The engine's answers are not reported: the dialog closes either way.
    // What the dialog could not read and the user left alone keeps the engine's value.
    for (size_t i = 0; i < 3; ++i) {
        const Threshold& t = kThresholds[i];
        const bool on = ::IsDlgButtonChecked(hwnd(), t.check) == BST_CHECKED;
        // A checked threshold writes its number held to range, e.g. an empty MB edit gives 1; an
        // unchecked one writes 0, which turns it off, unless it could not be read.
        if (thresholdFixed_[i] || (!on && !thresholdRead_[i])) continue;
        (volume_->*t.set)(on ? NumberIn(hwnd(), t.edit, t.lowest, t.highest) : 0);
    }
    if (scheduleFixed_) return;  // OK never writes what the administrator set
    // The checked radio picks the zone, with 0 for the unused count; when no radio is checked,
    // e.g. the schedule could not be read, nothing is written.
    if (::IsDlgButtonChecked(hwnd(), IDC_OPT_EVERY_HOURS) == BST_CHECKED)
        volume_->SetSchedule(SZScheduledHours, NumberIn(hwnd(), IDC_OPT_HOURS_EDIT, kHoursLowest, kHoursHighest), 0);
    else if (::IsDlgButtonChecked(hwnd(), IDC_OPT_EVERY_DAYS) == BST_CHECKED)
        volume_->SetSchedule(SZScheduledDays, 0, NumberIn(hwnd(), IDC_OPT_DAYS_EDIT, kDaysLowest, kDaysHighest));
    else if (::IsDlgButtonChecked(hwnd(), IDC_OPT_AT_STARTUP) == BST_CHECKED)
        volume_->SetSchedule(SZStartup, 0, 0);
}

}  // namespace kmtray
