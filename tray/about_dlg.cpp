#include "about_dlg.h"

#include <commctrl.h>
#include <oleauto.h>

#include "common/product_config.h"
#include "external/pwlsrv/pwlsrv.h"
#include "external/trayr/trayr_ids.h"
#include "tray/settings.h"

namespace kmtray {

namespace {

// Fills "%1", "%2" (or a printf "%s", as the first insert) in one pass over
// the message text, so an insert that itself holds "%2" stays as it is.
std::string Insert(const std::string& text, const std::string& first, const std::string& second = std::string()) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == 's')) {
            out += first;
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '2') {
            out += second;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ProductValue(const char* key) {
    char buffer[260] = {};
    ProductConfig::instance().getString(key, "", buffer, sizeof buffer);
    return buffer;
}

}  // namespace

INT_PTR CAboutDlg::show(HINSTANCE resources, HWND owner) {
    resources_ = resources;
    return run(resources, IDD_ABOUT, owner);
}

std::string CAboutDlg::loadString(UINT id) const {
    char buffer[512] = {};
    if (::LoadStringA(resources_, id, buffer, sizeof buffer) <= 0) buffer[0] = '\0';
    return buffer;
}

std::string CAboutDlg::FormatDate(double date) {
    SYSTEMTIME time = {};
    char text[128] = {};
    if (!::VariantTimeToSystemTime(date, &time) ||
        ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, sizeof text) <= 0)
        return std::string();
    return text;
}

BOOL CAboutDlg::onInitDialog() {
    const std::string name = ProductValue("Name");
    // The title's format has a printf "%s"; it is filled by hand so that a
    // stray conversion in the text cannot read past the arguments.
    ::SetWindowTextA(hwnd(), Insert(loadString(IDS_ABOUT_TITLE), name).c_str());
    ::SetDlgItemTextA(hwnd(), IDC_ABOUT_NAME, name.c_str());
    ::SetDlgItemTextA(hwnd(), IDC_ABOUT_VERSION,
                      Insert(loadString(IDS_ABOUT_VERSION), ProductValue("Version")).c_str());

    double updated = 0;
    if (settings::ReadDate("LastUpdateDate", &updated)) {
        const std::string date = FormatDate(updated);
        if (!date.empty())
            ::SetDlgItemTextA(hwnd(), IDC_ABOUT_UPDATED, Insert(loadString(IDS_ABOUT_UPDATED), date).c_str());
    }
    char version[64] = {}, oem[64] = {};
    if (settings::ReadString("BuildVersion", version, sizeof version) &&
        settings::ReadString("BuildOEM", oem, sizeof oem)) {
        const std::string build = Insert(loadString(IDS_ABOUT_BUILD), version, oem);
        ::SetDlgItemTextA(hwnd(), IDC_ABOUT_BUILD, build.c_str());
    }
    // A build without the release key can never update; it says so.
    if (!PWLUpdatesConfigured())
        ::SetDlgItemTextA(hwnd(), IDC_ABOUT_DEVELOPMENT, loadString(IDS_ABOUT_DEVELOPMENT).c_str());
    HWND animation = item(IDC_ABOUT_ANIMATION);
    if (animation && ::SendMessageA(animation, ACM_OPENA, reinterpret_cast<WPARAM>(resources_),
                                    reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(IDA_ABOUT))))
        ::SendMessageA(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, -1));
    return TRUE;
}

}  // namespace kmtray
