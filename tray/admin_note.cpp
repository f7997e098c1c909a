#include "tray/admin_note.h"

#include <string>

#include "external/trayr/trayr_ids.h"
#include "win32/dialog.h"

namespace kmtray {

void ShowAdminNote(HWND dialog, HINSTANCE resources) {
    // Wide, so that the line reads right whatever the system's code page.
    wchar_t text[256] = {};
    if (::LoadStringW(resources, IDS_SET_BY_ADMIN, text, 256) <= 0) return;
    win::AddDialogNote(dialog, IDC_ADMIN_NOTE, text);
}

}  // namespace kmtray
