/*
 * Helpers shared by the wizard's pages. WizardResources loads texts from the resource module and
 * builds formatted messages, sizes, durations and message boxes from them. The free functions
 * build the product image list and fill and read list-view controls. They take UTF-8 text and
 * convert it to UTF-16 for the wide list-view messages.
 */
#include "updates/wizard_support.h"

#include <cstdio>
#include <vector>

#include "common/insert_text.h"
#include "common/size_text.h"
#include "updates/core/update_choices.h"
#include "win32/strings.h"
#include "win32/ui_text.h"

namespace updates {

std::string WizardResources::text(unsigned id) const { return win::LoadText(module, id); }

std::string WizardResources::format(unsigned id, const std::string& a, const std::string& b) const {
    return km::FillInserts(text(id), {a, b});
}

std::string WizardResources::size(unsigned long long bytes) const {
    // The four unit names come from the resource module, so they follow its language.
    return km::FormatSize(bytes, km::SizeUnits{text(32887), text(32855), text(32853), text(32854)});
}

std::string WizardResources::duration(unsigned long seconds) const {
    // FormatDuration looks up each label by id through this lambda, only when it needs one.
    return FormatDuration(seconds, [this](unsigned id) { return text(id); });
}

int WizardResources::ask(HWND owner, unsigned id, UINT flags) const {
    return win::ShowMessageBox(owner, text(id), caption, flags);
}

HIMAGELIST MakeProductImages(HINSTANCE module) {
    // The system's small icon size: 16 pixels at 96 DPI, more above.
    const int cx = ::GetSystemMetrics(SM_CXSMICON), cy = ::GetSystemMetrics(SM_CYSMICON);
    // Room for the five groups, with a grow count of 0.
    HIMAGELIST images = ::ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 5, 0);
    if (!images) return nullptr;
    for (int group = 0; group < 5; ++group) {
        HICON icon = static_cast<HICON>(
            ::LoadImageW(module, MAKEINTRESOURCEW(IconResourceForGroup(group)), IMAGE_ICON, cx, cy, 0));
        // ImageList_AddIcon copies the icon, so the handle is destroyed whether or not it was
        // added.
        const bool added = icon && ::ImageList_AddIcon(images, icon) >= 0;
        if (icon) ::DestroyIcon(icon);
        if (!added) {
            ::ImageList_Destroy(images);
            return nullptr;
        }
    }
    return images;
}

void AddColumn(HWND list, int index, const std::string& title, int width) {
    std::wstring text = win::Utf8ToWide(title);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // pszText points into the local wide string, which outlives the SendMessageW call that reads
    // it.
    column.pszText = &text[0];
    column.cx = width;
    column.iSubItem = index;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

int AddRow(HWND list, int at, const std::string& text, int image, LPARAM data) {
    std::wstring wide = win::Utf8ToWide(text);
    LVITEMW row = {};
    row.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    row.iItem = at;
    row.pszText = &wide[0];
    row.iImage = image;
    row.lParam = data;
    // LVM_INSERTITEMW returns the new row's index, or -1 when the row could not be inserted.
    return static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row)));
}

void SetRowText(HWND list, int row, int column, const std::string& text) {
    std::wstring wide = win::Utf8ToWide(text);
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = &wide[0];
    ::SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

LPARAM RowData(HWND list, int row) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // A missing row also gives -1, so callers cannot tell it apart from a row whose data is -1.
    return ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : -1;
}

void SetVisible(HWND dialog, std::initializer_list<int> ids, bool visible) {
    for (int id : ids) ::ShowWindow(::GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE);
}

}  // namespace updates
