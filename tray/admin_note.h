// The line under a dialog some of whose settings Group Policy fixes.
#pragma once
#include <windows.h>

namespace kmtray {

// Adds IDS_SET_BY_ADMIN from the resource module under the dialog's controls
// (control IDC_ADMIN_NOTE), growing the dialog to hold it.
void ShowAdminNote(HWND dialog, HINSTANCE resources);

}  // namespace kmtray
