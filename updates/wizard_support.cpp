#include "updates/wizard_support.h"

#include <cstdio>
#include <vector>

#include "common/size_text.h"
#include "updates/core/update_choices.h"

namespace updates {

std::string WizardResources::text(unsigned id) const {
    char buffer[1024] = {};
    if (!module || ::LoadStringA(module, id, buffer, sizeof buffer) <= 0) return std::string();
    return buffer;
}

std::string WizardResources::format(unsigned id, const std::string& a, const std::string& b) const {
    const std::string pattern = text(id);
    std::string out;
    int used = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            out += used++ == 0 ? a : b;
            ++i;
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string WizardResources::size(unsigned long long bytes) const {
    return km::FormatSize(bytes, km::SizeUnits{text(32887), text(32855), text(32853), text(32854)});
}

std::string WizardResources::duration(unsigned long seconds) const {
    return FormatDuration(seconds, [this](unsigned id) { return text(id); });
}

int WizardResources::ask(HWND owner, unsigned id, UINT flags) const {
    return ::MessageBoxA(owner, text(id).c_str(), caption.c_str(), flags);
}

HIMAGELIST MakeProductImages(HINSTANCE module) {
    // The system's small icon size: 16 pixels at 96 DPI, more above.
    const int cx = ::GetSystemMetrics(SM_CXSMICON), cy = ::GetSystemMetrics(SM_CYSMICON);
    HIMAGELIST images = ::ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 5, 0);
    if (!images) return nullptr;
    for (int group = 0; group < 5; ++group) {
        HICON icon = static_cast<HICON>(
            ::LoadImageA(module, MAKEINTRESOURCEA(IconResourceForGroup(group)), IMAGE_ICON, cx, cy, 0));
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
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<char*>(title.c_str());
    column.cx = width;
    column.iSubItem = index;
    ::SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

int AddRow(HWND list, int at, const std::string& text, int image, LPARAM data) {
    LVITEMA row = {};
    row.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    row.iItem = at;
    row.pszText = const_cast<char*>(text.c_str());
    row.iImage = image;
    row.lParam = data;
    return static_cast<int>(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row)));
}

void SetRowText(HWND list, int row, int column, const std::string& text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    ::SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

LPARAM RowData(HWND list, int row) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return ::SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : -1;
}

void SetVisible(HWND dialog, std::initializer_list<int> ids, bool visible) {
    for (int id : ids) ::ShowWindow(::GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE);
}

}  // namespace updates
