#include "about_dlg.h"

#include <commctrl.h>
#include <oleauto.h>

#include "common/insert_text.h"
#include "common/product_config.h"
#include "external/pwlsrv/pwlsrv.h"
#include "external/trayr/trayr_ids.h"
#include "tray/settings.h"
#include "win32/strings.h"
#include "win32/ui_text.h"

namespace kmtray {

namespace {

// A value of the product configuration (ANSI code page) as UTF-8.
std::string ProductValue(const char* key) {
    char buffer[260] = {};
    ProductConfig::instance().getString(key, "", buffer, sizeof buffer);
    return win::AnsiToUtf8(buffer);
}

}  // namespace

INT_PTR CAboutDlg::show(HINSTANCE resources, HWND owner) {
    resources_ = resources;
    return run(resources, IDD_ABOUT, owner);
}

std::string CAboutDlg::loadString(UINT id) const { return win::LoadText(resources_, id); }

std::string CAboutDlg::FormatDate(double date) {
    SYSTEMTIME time = {};
    if (!::VariantTimeToSystemTime(date, &time)) return std::string();
    return win::DateText(&time, DATE_SHORTDATE);
}

BOOL CAboutDlg::onInitDialog() {
    const std::string name = ProductValue("Name");
    // The title's format has a printf "%s"; it is never given to printf, so a
    // stray conversion in a translation cannot read past the arguments.
    win::SetText(hwnd(), km::FillInserts(loadString(IDS_ABOUT_TITLE), {name}));
    win::SetItemText(hwnd(), IDC_ABOUT_NAME, name);
    win::SetItemText(hwnd(), IDC_ABOUT_VERSION,
                     km::FillInserts(loadString(IDS_ABOUT_VERSION), {ProductValue("Version")}));

    double updated = 0;
    if (settings::ReadDate("LastUpdateDate", &updated)) {
        const std::string date = FormatDate(updated);
        if (!date.empty())
            win::SetItemText(hwnd(), IDC_ABOUT_UPDATED, km::FillInserts(loadString(IDS_ABOUT_UPDATED), {date}));
    }
    char version[64] = {}, oem[64] = {};
    if (settings::ReadString("BuildVersion", version, sizeof version) &&
        settings::ReadString("BuildOEM", oem, sizeof oem)) {
        win::SetItemText(hwnd(), IDC_ABOUT_BUILD, km::FillInserts(loadString(IDS_ABOUT_BUILD), {version, oem}));
    }
    // A build without the release key can never update; it says so.
    if (!PWLUpdatesConfigured())
        win::SetItemText(hwnd(), IDC_ABOUT_DEVELOPMENT, loadString(IDS_ABOUT_DEVELOPMENT));
    HWND animation = item(IDC_ABOUT_ANIMATION);
    if (animation && ::SendMessageW(animation, ACM_OPENW, reinterpret_cast<WPARAM>(resources_),
                                    reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(IDA_ABOUT))))
        ::SendMessageW(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, -1));
    return TRUE;
}

}  // namespace kmtray
