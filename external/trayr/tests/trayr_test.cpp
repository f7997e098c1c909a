// kmtray's resource modules loaded as kmtray loads them, each in turn: every
// resource the id header names is there, every dialog template creates with
// its controls in their roles and its texts fitting, every text formats with
// the inserts its id's comment promises, and every other language's module
// has what the English one has, with the same inserts in every string.
// usage: trayr_test HEADER trayrENU.dll [trayrLANG.dll...]
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "external/trayr/tests/trayr_test_support.h"
#include "external/trayr/trayr_ids.h"
#include "tray/tray_dlg.h"
#include "win32/handle.h"
#include "win32/strings.h"

namespace {

// Checks resource-only language modules against the id header and against the English module. main
// takes the header path and the module paths, loads each module once into g_modules and records
// its language code in g_languages before GoogleTest starts, because the parameterized suite is
// instantiated from that list. For every test and language, SetUp points g_module and g_language
// at that module, so LoadText, CreateTemplate and the resource helpers read the module under test
// by default. HeaderDefines rereads the id header, so each check covers whatever ids the header
// names, and the English module, which must come first, is the reference the other languages are
// compared with.
std::string g_headerPath;
// The modules by language code ("ENU" from "trayrENU.dll"), loaded once.
std::map<std::string, HMODULE> g_modules;
// Language codes in command-line order; main rejects a list whose first entry is not "ENU". Each
// code becomes one instantiation of every test.
std::vector<std::string> g_languages;
HMODULE g_module = nullptr;   // the module of the running test
// The code of the module under test, used by ShotName to tell screenshots apart.
std::string g_language;

// Every #define of the header with its trailing comment.
struct Define {
    std::string name;
    long value;
    // The text after "//", empty when the line has none; a leading "[%1]" or "[printf]" tag picks
    // the insert check for a string id.
    std::string comment;
};

// Returns the header's numeric #defines whose names start with prefix, in header order. An
// unreadable header only records a failure and yields an empty list, which the callers' count
// assertions then catch.
std::vector<Define> HeaderDefines(const std::string& prefix) {
    std::ifstream in(g_headerPath);
    EXPECT_TRUE(in.good()) << g_headerPath;
    std::vector<Define> out;
    // Matches a line such as "#define IDS_X 120 // [printf] %d": group 1 the name, group 2 the
    // decimal value, group 3 the optional comment. Hex values, expressions or extra spaces do not
    // match, so such defines are skipped.
    static const std::regex line(R"(^#define (\w+) (\d+)\s*(?://\s*(.*))?$)");
    std::string text;
    while (std::getline(in, text)) {
        // Drops a trailing carriage return, which would otherwise end up in the captured comment.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::smatch m;
        // rfind(prefix, 0) == 0 is a starts-with test: "IDS_" takes IDS_TRAY_TIP_SCANNED but not a
        // name merely containing IDS_.
        if (std::regex_match(text, m, line) && m[1].str().rfind(prefix, 0) == 0)
            out.push_back({m[1].str(), std::stol(m[2].str()), m[3].str()});
    }
    return out;
}

// Texts are handled as UTF-8 here and go to the system as UTF-16, so that
// every language's text is measured and formatted as it is, whatever the
// system's code page.
std::wstring Wide(const std::string& text) { return win::ToWide(text, CP_UTF8); }

// Loads a string as UTF-16 and returns it as UTF-8. A missing id makes LoadStringW return 0, so
// the result is empty, which the callers treat as absent. Longer texts are cut at the buffer's
// 1024 characters.
std::string LoadText(UINT id, HMODULE module = g_module) {
    wchar_t buffer[1024];
    const int n = ::LoadStringW(module, id, buffer, 1024);
    return win::ToNarrow(std::wstring(buffer, n > 0 ? n : 0), CP_UTF8);
}

// FormatMessage with %1, %2, ... inserts; empty on failure.
std::string FormatInserts(const std::string& text, std::vector<std::string> inserts) {
    // The wide copies must outlive the FormatMessageW call, since args holds pointers into them.
    std::vector<std::wstring> wide;
    for (const std::string& s : inserts) wide.push_back(Wide(s));
    std::vector<DWORD_PTR> args;
    for (const std::wstring& s : wide) args.push_back(reinterpret_cast<DWORD_PTR>(s.c_str()));
    wchar_t out[2048] = {};
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the last parameter is read as an array of DWORD_PTR, one
    // per %n, and each insert defaults to a string. Unused inserts are ignored.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, Wide(text).c_str(), 0,
                                     0, out, 2048, reinterpret_cast<va_list*>(args.data()));
    // n is 0 on failure, for instance when a text uses %4 but only three inserts are given, so the
    // result is then empty.
    return win::ToNarrow(std::wstring(out, n), CP_UTF8);
}

// Returns TRUE only for WM_INITDIALOG, so the system sets the default focus and every other
// message gets the default dialog handling. No command is handled, so the templates are created
// and shown, never driven.
INT_PTR CALLBACK QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Each test runs once per module, named by its language code.
class TrayrTest : public ::testing::TestWithParam<std::string> {
protected:
    // Runs once before any test. The common control classes and riched20.dll must be registered
    // before any template naming them is created, or CreateDialogParamW fails.
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS |
                                                 ICC_ANIMATE_CLASS | ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&icc);
        ::LoadLibraryW(L"riched20.dll");
        // The tray template names the tray window class, so it can only be created once that class
        // exists.
        ASSERT_TRUE(RegisterTrayWindowClass());
    }
    // Selects the module for this run's language. at() throws for a code main never loaded, and a
    // module LoadLibraryA could not load is stored as null, which the assertion reports.
    void SetUp() override {
        g_language = GetParam();
        g_module = g_modules.at(g_language);
        ASSERT_TRUE(g_module) << "trayr" << g_language << ".dll error " << ::GetLastError();
    }
};

// A screenshot's name: the English module's as before, the others' with
// their language.
std::string ShotName(const std::string& name) { return g_language == "ENU" ? name : name + "_" + g_language; }

// Checks each IDS_ string of the module against its header comment's tag: "[%1]" means
// FormatMessage inserts, "[printf]" printf directives, and no tag means no '%' at all.
TEST_P(TrayrTest, EveryTextFormatsWithTheInsertsItsIdNames) {
    const auto strings = HeaderDefines("IDS_");
    // A floor on the count, so a header that fails to parse cannot pass with nothing checked.
    ASSERT_GT(strings.size(), 90u);
    // A printf directive: '%', optional flags, width and precision, then the conversion letter.
    // Only the letter is kept.
    static const std::regex directive(R"(%[-+ #0-9.]*[a-zA-Z])");
    // The conversions the comment names, in order.
    static const std::regex named(R"(%([dsc]))");
    for (const Define& d : strings) {
        SCOPED_TRACE(d.name);
        const std::string text = LoadText(d.value);
        ASSERT_FALSE(text.empty());
        // Three inserts are offered, so a text may use %1 to %3. A higher number makes
        // FormatMessageW fail, the output is empty, and the "<one>" check fails.
        if (d.comment.rfind("[%1]", 0) == 0) {
            // FormatMessage inserts: every %n it uses gets its argument.
            const std::string out = FormatInserts(text, {"<one>", "<two>", "<three>"});
            // At least %1 must be used, and no '%' may survive formatting.
            EXPECT_NE(std::string::npos, out.find("<one>")) << text;
            EXPECT_EQ(std::string::npos, out.find('%')) << out;
        } else if (d.comment.rfind("[printf]", 0) == 0) {
            // printf: the text's directives are exactly those the comment names.
            std::string wanted, found, plain = std::regex_replace(text, std::regex("%%"), "");
            for (std::sregex_iterator it(d.comment.begin(), d.comment.end(), named), end; it != end; ++it)
                wanted += (*it)[1].str();
            // A directive such as "%5.1f" contributes only its last character, 'f'.
            for (std::sregex_iterator it(plain.begin(), plain.end(), directive), end; it != end; ++it)
                found += it->str().back();
            // Order matters, since printf takes its arguments by position.
            EXPECT_EQ(wanted, found) << text;
        } else {
            // No inserts: FormatMessage and printf would both mangle a '%'.
            EXPECT_EQ(std::string::npos, text.find('%')) << text;
        }
    }
}

// Formats texts with their largest values and checks that they fit the limits of where they are
// shown.
TEST_P(TrayrTest, RunTimeTextsFitWhereTheyGo) {
    // The tray tooltip holds 63 characters, with the largest insert.
    const std::string tip = FormatInserts(LoadText(IDS_TRAY_TIP_SCANNED), {"100%"});
    EXPECT_NE(std::string::npos, tip.find("100%")) << tip;
    // Counts UTF-16 units, the units the tooltip's limit counts.
    EXPECT_LE(Wide(tip).size(), 63u) << tip;
    char drive[256];
    // Formats the printf text with the int 42; the regex accepts "42%", "42 %" and "42" followed
    // by a UTF-8 no-break space and "%".
    std::snprintf(drive, sizeof drive, LoadText(IDS_DRIVE_OVER_THRESHOLD).c_str(), 42);
    // The number and the sign, in some languages with a (no-break) space between.
    EXPECT_TRUE(std::regex_search(drive, std::regex("42(?: |\xC2\xA0)?%"))) << drive;
}

// Every IDI_ icon group must hold exactly a 16 and a 32 pixel image and draw with a transparent
// corner and an opaque body.
TEST_P(TrayrTest, EveryIconHasA16And32PixelImage) {
    const auto icons = HeaderDefines("IDI_");
    // The exact count guards against an icon being added to the header without its own check here.
    ASSERT_EQ(8u, icons.size());
    for (const Define& d : icons) {
        SCOPED_TRACE(d.name);
        HRSRC res = ::FindResourceW(g_module, MAKEINTRESOURCEW(d.value), RT_GROUP_ICON);
        ASSERT_TRUE(res);
        auto* dir = static_cast<const BYTE*>(::LockResource(::LoadResource(g_module, res)));
        ASSERT_TRUE(dir);
        // The group directory starts with two reserved and type WORDs, then idCount at byte 4; its
        // 14-byte entries start at byte 6.
        const WORD count = *reinterpret_cast<const WORD*>(dir + 4);
        std::set<int> sizes;
        // Entry i's width is its first byte, for example entry 1 at byte 20. A 256 pixel image
        // stores width 0, which would put 0 in the set and fail the check.
        for (WORD i = 0; i < count; ++i) sizes.insert(dir[6 + 14 * i]);  // GRPICONDIRENTRY bWidth
        // Any other size in the group also fails: the set must equal {16, 32} exactly.
        EXPECT_EQ((std::set<int>{16, 32}), sizes);
        for (int size : {16, 32}) {
            // Asking for an exact size makes LoadImageW pick that image from the group.
            HICON icon = static_cast<HICON>(::LoadImageW(g_module, MAKEINTRESOURCEW(d.value), IMAGE_ICON, size, size, 0));
            ASSERT_TRUE(icon) << size;
            // Drawn over magenta: the corner lets it through, the body covers it.
            const COLORREF magenta = RGB(255, 0, 255);
            HDC screen = ::GetDC(nullptr);
            win::MemoryDc dc(::CreateCompatibleDC(screen));
            win::Bitmap bitmap(::CreateCompatibleBitmap(screen, size, size));
            ::ReleaseDC(nullptr, screen);
            {
                win::SelectObjectScope scope(dc.get(), bitmap.get());
                win::Brush back(::CreateSolidBrush(magenta));
                RECT all{0, 0, size, size};
                ::FillRect(dc.get(), &all, back.get());
                ::DrawIconEx(dc.get(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
                // Pixel (0,0) must stay magenta, so the icon's mask is transparent there. The body
                // pixel lies at (8,5) for 16 pixels and (16,10) for 32 pixels and must be covered.
                EXPECT_EQ(magenta, ::GetPixel(dc.get(), 0, 0)) << size;
                EXPECT_NE(magenta, ::GetPixel(dc.get(), size / 2, size / 3)) << size;
            }
            ::DestroyIcon(icon);
        }
    }
}

// Checks that every IDB_ bitmap, the OEM logo's named bitmaps, the link cursor and both AVI clips
// load from the module.
TEST_P(TrayrTest, BitmapsCursorAndClipsLoad) {
    for (const Define& d : HeaderDefines("IDB_")) {
        win::Bitmap bitmap(static_cast<HBITMAP>(
            ::LoadImageW(g_module, MAKEINTRESOURCEW(d.value), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        EXPECT_TRUE(bitmap) << d.name;
    }
    // The OEM logo's four states share one size.
    SIZE first{};
    // The four logo bitmaps are found by name: the prefix followed by U, D, F or X, loaded with
    // LoadImageA as strings rather than ids.
    for (const char* suffix : {"U", "D", "F", "X"}) {
        const std::string name = std::string(KM_OEM_BITMAP_PREFIX) + suffix;
        win::Bitmap bitmap(static_cast<HBITMAP>(::LoadImageA(g_module, name.c_str(), IMAGE_BITMAP, 0, 0, 0)));
        ASSERT_TRUE(bitmap) << name;
        BITMAP info{};
        ::GetObjectW(bitmap.get(), sizeof info, &info);
        // The first loaded bitmap sets the reference size that the other three must match.
        if (!first.cx) first = {info.bmWidth, info.bmHeight};
        EXPECT_EQ(first.cx, info.bmWidth) << name;
        EXPECT_EQ(first.cy, info.bmHeight) << name;
    }
    EXPECT_TRUE(::LoadCursorW(g_module, MAKEINTRESOURCEW(IDC_CURSOR_LINK)));

    // The clips play in the common control, as the dialogs use them.
    win::Window parent(::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr));
    for (int clip : {IDA_SCAN, IDA_ABOUT}) {
        SCOPED_TRACE(clip);
        EXPECT_TRUE(::FindResourceW(g_module, MAKEINTRESOURCEW(clip), L"AVI"));
        win::Window animate(::CreateWindowExW(0, ANIMATE_CLASSW, L"", WS_CHILD | ACS_TRANSPARENT, 0, 0, 64, 64,
                                              parent.get(), nullptr, nullptr, nullptr));
        ASSERT_TRUE(animate);
        // ACM_OPENW takes the module in wParam and the clip's resource id in lParam, so a missing
        // or unplayable AVI resource fails here.
        EXPECT_TRUE(::SendMessageW(animate.get(), ACM_OPENW, reinterpret_cast<WPARAM>(g_module),
                                   reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(clip))));
        // A repeat count of -1 plays the clip indefinitely, and the range from frame 0 to -1
        // covers every frame.
        EXPECT_TRUE(::SendMessageW(animate.get(), ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, -1)));
        ::SendMessageW(animate.get(), ACM_STOP, 0, 0);
    }
}

// The monitor-on menu adds ID_TRAY_OPEN to the commands both tray menus share. The sets must match
// exactly, so an extra or missing item fails.
TEST_P(TrayrTest, TrayMenusHoldTheirCommands) {
    struct Case {
        int menu;
        std::set<UINT> commands;
    };
    const Case cases[] = {
        {IDR_MENU_MONITOR_ON,
         {ID_TRAY_OPEN, ID_TRAY_CHECK_UPDATES, ID_TRAY_CONFIGURE, ID_TRAY_FEEDBACK, ID_TRAY_ABOUT, ID_TRAY_EXIT}},
        {IDR_MENU_MONITOR_OFF, {ID_TRAY_CHECK_UPDATES, ID_TRAY_CONFIGURE, ID_TRAY_FEEDBACK, ID_TRAY_ABOUT, ID_TRAY_EXIT}},
    };
    for (const Case& c : cases) {
        HMENU menu = ::LoadMenuW(g_module, MAKEINTRESOURCEW(c.menu));
        ASSERT_TRUE(menu) << c.menu;
        // The resource's first item is the popup that holds the commands.
        HMENU popup = ::GetSubMenu(menu, 0);
        ASSERT_TRUE(popup);
        std::set<UINT> found;
        for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
            const UINT id = ::GetMenuItemID(popup, i);
            // Items in a nested popup report -1 as their id; such an item would land in found and
            // break the equality.
            if (id != 0) found.insert(id);  // separators
        }
        EXPECT_EQ(c.commands, found) << c.menu;
        ::DestroyMenu(menu);
    }
}

// Every %1..%9 of a text, as a set, and its printf conversions in order
// ("%%" is none): what the code that formats the text relies on.
std::pair<std::set<char>, std::string> Inserts(const std::string& text) {
    // Alternatives are tried in order: "%%", then a numbered insert %1 to %9, then a printf
    // directive with its flags. Only one digit is taken, so "%10" reads as %1.
    static const std::regex directive(R"(%(?:%|[1-9]|[-+ #0-9.]*[a-zA-Z]))");
    std::set<char> numbered;
    std::string conversions;
    for (std::sregex_iterator it(text.begin(), text.end(), directive), end; it != end; ++it) {
        const std::string d = it->str();
        if (d == "%%") continue;
        // Example: "%1 of %5.1f%%" gives numbered {'1'} and conversions "5.1f ". Numbered inserts
        // form a set, so a translation may reorder or repeat them, while printf conversions keep
        // their order and flags.
        if (d[1] >= '1' && d[1] <= '9') numbered.insert(d[1]);
        else conversions += d.substr(1) + " ";
    }
    return {numbered, conversions};
}

// EnumResourceNamesW callback: keeps only integer ids, skips resources named by string, and
// returns TRUE to keep enumerating.
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
    if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<UINT>*>(out)->push_back(LOWORD(name));
    return TRUE;
}

// Returns the module's integer ids of one resource type. The list is empty when the module has
// none of that type.
std::vector<UINT> ResourceIds(HMODULE module, LPCWSTR type) {
    std::vector<UINT> ids;
    ::EnumResourceNamesW(module, type, &CollectName, reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

// The ids of a menu's items, depth first, popups as -1.
void MenuIds(HMENU menu, std::vector<int>& out) {
    // Visits items in menu order, so two menus match only with the same layout.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            // -1 marks where a popup starts, so a popup and its contents must sit in the same
            // place in both menus.
            out.push_back(-1);
            MenuIds(sub, out);
        } else {
            // Separators report 0 and stay in the list, so their places are compared as well.
            out.push_back(static_cast<int>(::GetMenuItemID(menu, i)));
        }
    }
}

// The English module is the reference: each of its strings, dialogs and menus must be present in
// the module under test with the same inserts, controls and items. For ENU the module is compared
// with itself.
TEST_P(TrayrTest, HasEveryResourceOfTheEnglishModuleWithTheSameInserts) {
    // Unlike g_module, always the reference module.
    HMODULE english = g_modules.at("ENU");
    // Strings: a string table resource holds ids 16(n-1) to 16n-1.
    const std::vector<UINT> blocks = ResourceIds(english, RT_STRING);
    ASSERT_FALSE(blocks.empty());
    int strings = 0;
    for (UINT block : blocks) {
        // Block n holds ids 16(n-1) to 16n-1; for example block 7 covers ids 96 to 111.
        for (UINT id = (block - 1) * 16; id < block * 16; ++id) {
            const std::string reference = LoadText(id, english);
            // Ids the block leaves empty do not exist in English and are not checked.
            if (reference.empty()) continue;
            ++strings;
            const std::string text = LoadText(id);
            EXPECT_FALSE(text.empty()) << "string " << id << " is missing";
            // The pair compares the set of numbered inserts and the printf conversions in order.
            EXPECT_EQ(Inserts(reference), Inserts(text)) << "string " << id << ": " << text;
        }
    }
    EXPECT_GT(strings, 90);
    // Dialogs: the same controls in the same order.
    win::Window sheet(::CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr));
    for (UINT id : ResourceIds(english, RT_DIALOG)) {
        std::vector<int> controls[2];
        HMODULE modules[2] = {english, g_module};
        for (int m = 0; m < 2; ++m) {
            const bool page = id == IDD_UPDATE_PAGE1 || id == IDD_UPDATE_PAGE2;
            win::Window dialog(::CreateDialogParamW(modules[m], MAKEINTRESOURCEW(id), page ? sheet.get() : nullptr,
                                                    &QuietProc, 0));
            ASSERT_TRUE(dialog) << "dialog " << id << " error " << ::GetLastError();
            // Children are listed in z-order, which for a dialog follows the template's order, so
            // reordered controls fail.
            for (HWND c = ::GetWindow(dialog.get(), GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
                controls[m].push_back(::GetDlgCtrlID(c));
        }
        // The same ids in the same order; a control added or dropped in one language shows up
        // here.
        EXPECT_EQ(controls[0], controls[1]) << "dialog " << id;
    }
    // Menus: the same items in the same places.
    for (UINT id : ResourceIds(english, RT_MENU)) {
        // Index 0 collects the English menu's items, index 1 the module under test's.
        std::vector<int> items[2];
        HMODULE modules[2] = {english, g_module};
        for (int m = 0; m < 2; ++m) {
            HMENU menu = ::LoadMenuW(modules[m], MAKEINTRESOURCEW(id));
            ASSERT_TRUE(menu) << "menu " << id;
            MenuIds(menu, items[m]);
            ::DestroyMenu(menu);
        }
        // The flattened lists must be equal, separators and popup markers included.
        EXPECT_EQ(items[0], items[1]) << "menu " << id;
    }
}

// A popup's mnemonics, each naming one item.
void ExpectUniqueMnemonics(HMENU menu, int menuId) {
    // Mnemonic letter to the index of the item that last used it; a fresh map for each popup, so
    // letters may repeat across popups.
    std::map<wchar_t, int> seen;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = {};
        ::GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
        for (const wchar_t* p = text; *p; ++p) {
            // A lone '&' at the end of the text underlines nothing and is skipped.
            if (*p != L'&' || !p[1]) continue;
            // "&&" shows a literal ampersand; both characters are skipped.
            if (p[1] == L'&') {
                ++p;
                continue;
            }
            // Upper-cased, so "&a" and "&A" count as the same key.
            const wchar_t key = static_cast<wchar_t>(::towupper(p[1]));
            // seen[key] reports the earlier item's index.
            EXPECT_EQ(0u, seen.count(key)) << "menu " << menuId << ": &" << static_cast<char>(key) << " of items "
                                            << seen[key] << " and " << i;
            seen[key] = i;
        }
        // Each submenu is checked on its own, with its own map.
        if (HMENU sub = ::GetSubMenu(menu, i)) ExpectUniqueMnemonics(sub, menuId);
    }
}

// Applies the mnemonic check to every menu of the module under test, whatever the English module
// holds.
TEST_P(TrayrTest, MenuMnemonicsAreUnique) {
    for (UINT id : ResourceIds(g_module, RT_MENU)) {
        HMENU menu = ::LoadMenuW(g_module, MAKEINTRESOURCEW(id));
        ASSERT_TRUE(menu);
        ExpectUniqueMnemonics(menu, id);
        ::DestroyMenu(menu);
    }
}

// A control the template must hold: its id, a window class compared without regard to case, and a
// style check that passes when the style masked by styleMask equals style. A mask of 0 checks only
// the class.
struct Control {
    int id;
    const wchar_t* cls;
    DWORD styleMask, style;
};

// The tray template's placeholders: the graph, the banner and those kmtray
// puts its button controls in.
std::vector<int> TrayPlaceholders() {
    // The placeholders kmtray fills: the graph, the banner and every button id CTrayDlg lists.
    std::vector<int> ids{IDC_GRAPH, IDC_BANNER};
    // Taken from CTrayDlg itself, so the test follows the button list the tray dialog uses.
    ids.insert(ids.end(), std::begin(kmtray::CTrayDlg::kButtonIds), std::end(kmtray::CTrayDlg::kButtonIds));
    return ids;
}

// Each template's controls by id and role. Placeholders are empty statics.
constexpr DWORD kType = 0x1F;  // SS_TYPEMASK and BS_TYPEMASK
// The tray template's expected controls, with every placeholder appended as a plain left-aligned
// static.
std::vector<Control> TrayControls() {
    std::vector<Control> controls = {
        {IDC_DRIVE_LIST, WC_LISTVIEWW, LVS_TYPEMASK, LVS_REPORT},
        {IDC_TEXT_UNPROTECTED, L"Static", 0, 0},
        {IDC_TEXT_PROTECTED, L"Static", 0, 0},
        {IDC_TEXT_DRIVE, L"Static", 0, 0},
        {IDC_TEXT_STATUS, L"Static", 0, 0},
        {IDC_SIZE_UNPROTECTED, L"Static", 0, 0},
        {IDC_SIZE_PROTECTED, L"Static", 0, 0},
        {IDC_SCAN_ANIMATION, ANIMATE_CLASSW, 0, 0},
        {IDC_HIDE_BANNER, L"Button", kType, BS_AUTOCHECKBOX},
        {IDC_BANNER_FRAME, L"Static", 0, 0},
        {IDC_REPORT, L"Button", kType, BS_PUSHBUTTON},
        {IDC_OEM_LOGO, L"Button", kType, BS_OWNERDRAW},
        {IDC_SWATCH_UNPROTECTED, L"Static", kType, SS_OWNERDRAW},
        {IDC_SWATCH_PROTECTED, L"Static", kType, SS_OWNERDRAW},
        {IDC_GROUP_DRIVES, L"Static", kType, SS_OWNERDRAW},
        {IDC_GROUP_DETAILS, L"Static", kType, SS_OWNERDRAW},
        {IDC_GROUP_ONLINE, L"Static", kType, SS_OWNERDRAW}};
    // SS_LEFT is 0, so under kType this requires a plain static: not owner-drawn, not an icon or
    // frame.
    for (int id : TrayPlaceholders()) controls.push_back({id, L"Static", kType, SS_LEFT});
    return controls;
}

// Dialog id to its expected controls. Its size must match the header's IDD_ count, so every
// template in the header has an entry. In IDD_REGION the mask CBS_SORT | 3 takes the combo type
// bits and the sort bit, so the box must be a drop-down list and unsorted. ES_NUMBER with style 0
// requires that flag to be off.
const std::map<int, std::vector<Control>> kTemplates = {
    {IDD_TRAY, TrayControls()},
    {IDD_ABOUT,
     {{IDC_ABOUT_ANIMATION, ANIMATE_CLASSW, 0, 0},
      {IDC_ABOUT_NAME, L"Static", 0, 0},
      {IDC_ABOUT_VERSION, L"Static", 0, 0},
      {IDC_ABOUT_BUILD, L"Static", 0, 0},
      {IDC_ABOUT_UPDATED, L"Static", 0, 0},
      {IDOK, L"Button", 0, 0}}},
    {IDD_OPTIONS,
     {{IDC_OPT_PERCENT_CHECK, L"Button", kType, BS_AUTOCHECKBOX},
      {IDC_OPT_MB_CHECK, L"Button", kType, BS_AUTOCHECKBOX},
      {IDC_OPT_FILES_CHECK, L"Button", kType, BS_AUTOCHECKBOX},
      {IDC_OPT_PERCENT_EDIT, L"Edit", 0, 0},
      {IDC_OPT_MB_EDIT, L"Edit", 0, 0},
      {IDC_OPT_FILES_EDIT, L"Edit", 0, 0},
      {IDC_OPT_HOURS_EDIT, L"Edit", 0, 0},
      {IDC_OPT_DAYS_EDIT, L"Edit", 0, 0},
      {IDC_OPT_PERCENT_SPIN, UPDOWN_CLASSW, 0, 0},
      {IDC_OPT_MB_SPIN, UPDOWN_CLASSW, 0, 0},
      {IDC_OPT_FILES_SPIN, UPDOWN_CLASSW, 0, 0},
      {IDC_OPT_HOURS_SPIN, UPDOWN_CLASSW, 0, 0},
      {IDC_OPT_DAYS_SPIN, UPDOWN_CLASSW, 0, 0},
      {IDC_OPT_AT_STARTUP, L"Button", kType, BS_AUTORADIOBUTTON},
      {IDC_OPT_EVERY_HOURS, L"Button", kType, BS_AUTORADIOBUTTON},
      {IDC_OPT_EVERY_DAYS, L"Button", kType, BS_AUTORADIOBUTTON},
      {IDOK, L"Button", 0, 0},
      {IDCANCEL, L"Button", 0, 0}}},
    {IDD_REGION,
     {{IDC_REGION_COMBO, L"ComboBox", CBS_SORT | 3, CBS_DROPDOWNLIST}, {IDOK, L"Button", 0, 0}, {IDCANCEL, L"Button", 0, 0}}},
    {IDD_LAUNCH,
     {{IDC_LAUNCH_BUTTON, L"Static", kType, SS_LEFT},
      {IDC_LAUNCH_HEADING, L"Static", 0, 0},
      {IDC_LAUNCH_INTRO, L"Static", 0, 0},
      {IDC_LAUNCH_UPDATES_ONLY, L"Button", kType, BS_AUTORADIOBUTTON},
      {IDC_LAUNCH_UPDATES_ONLY_TEXT, L"Static", 0, 0},
      {IDC_LAUNCH_MONITOR, L"Button", kType, BS_AUTORADIOBUTTON},
      {IDC_LAUNCH_MONITOR_TEXT, L"Static", 0, 0},
      {IDC_LAUNCH_REMIND, L"Button", kType, BS_AUTORADIOBUTTON},
      {IDC_LAUNCH_NEVER, L"Button", kType, BS_AUTORADIOBUTTON},
      {IDC_LAUNCH_DAYS_EDIT, L"Edit", 0, 0},
      {IDC_LAUNCH_DAYS_SPIN, UPDOWN_CLASSW, 0, 0},
      {IDC_LAUNCH_DAYS_LABEL, L"Static", 0, 0},
      {IDC_LAUNCH_NOTE, L"Static", 0, 0},
      {IDC_LAUNCH_PICTURE, L"Static", 0, 0}}},
    {IDD_CONFIGURE,
     {{IDC_CFG_UPDATES_ONLY, L"Button", kType, BS_AUTORADIOBUTTON},
      {IDC_CFG_MONITOR, L"Button", kType, BS_AUTORADIOBUTTON},
      {IDC_CFG_NEVER, L"Button", kType, BS_AUTORADIOBUTTON},
      {IDC_CFG_USE_PROXY, L"Button", kType, BS_AUTOCHECKBOX},
      {IDC_CFG_PROXY_ADDR, L"Edit", 0, 0},
      {IDC_CFG_PROXY_PORT, L"Edit", ES_NUMBER, 0},  // kmtray filters the port itself
      {IDC_CFG_PROXY_LOGIN, L"Button", kType, BS_AUTOCHECKBOX},
      {IDC_CFG_PROXY_USER, L"Edit", 0, 0},
      {IDC_CFG_PROXY_PASSWORD, L"Edit", ES_PASSWORD, ES_PASSWORD},
      {IDC_CFG_ADDR_LABEL, L"Static", 0, 0},
      {IDC_CFG_PORT_LABEL, L"Static", 0, 0},
      {IDC_CFG_USER_LABEL, L"Static", 0, 0},
      {IDC_CFG_PASSWORD_LABEL, L"Static", 0, 0},
      {IDOK, L"Button", 0, 0},
      {IDCANCEL, L"Button", 0, 0}}},
    {IDD_UPDATE_PAGE1,
     {{IDC_UPD_LIST, WC_LISTVIEWW, LVS_TYPEMASK, LVS_REPORT},
      {IDC_UPD_DESCRIPTION, L"RichEdit20W", ES_READONLY, ES_READONLY},
      {IDC_UPD_TOTAL, L"Static", 0, 0},
      {IDC_UPD_TIME, L"Static", 0, 0},
      {IDC_UPD_MODEM_NOTE, L"Static", 0, 0}}},
    {IDD_UPDATE_PAGE2,
     {{IDC_UPD_LIST, WC_LISTVIEWW, LVS_TYPEMASK, LVS_REPORT},
      {IDC_UPD_DESCRIPTION, L"RichEdit20W", ES_READONLY, ES_READONLY},
      {IDC_UPD_PROGRESS, PROGRESS_CLASSW, 0, 0},
      {IDC_UPD_PROGRESS_LABEL, L"Static", 0, 0},
      {IDC_UPD_TIME_LEFT, L"Static", 0, 0},
      {IDC_UPD_BYTES_DONE, L"Static", 0, 0},
      {IDC_UPD_DETAILS_LABEL, L"Static", 0, 0}}},
    {IDD_WIZARD_NOTICE, {{IDC_NOTICE_TEXT, L"Static", 0, 0}}},
    {IDD_PROMPT_INSTALL,
     {{IDC_PROMPT_LIST, WC_LISTVIEWW, LVS_TYPEMASK, LVS_REPORT}, {IDOK, L"Button", 0, 0}, {IDCANCEL, L"Button", 0, 0}}},
};

// Creates a template from the module under test with QuietProc. The two update pages get
// pageParent as parent; every other template is created with none.
HWND CreateTemplate(int id, HWND pageParent) {
    const bool page = id == IDD_UPDATE_PAGE1 || id == IDD_UPDATE_PAGE2;
    return ::CreateDialogParamW(g_module, MAKEINTRESOURCEW(id), page ? pageParent : nullptr, &QuietProc, 0);
}

// Creates each IDD_ template, checks each expected control's class and style, records a
// screenshot, and checks mnemonics, text fit and that no control extends past the client area.
TEST_P(TrayrTest, EveryTemplateCreatesWithItsControlsInTheirRoles) {
    const auto dialogs = HeaderDefines("IDD_");
    ASSERT_EQ(kTemplates.size(), dialogs.size());
    win::Window sheet(::CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr));
    for (const Define& d : dialogs) {
        SCOPED_TRACE(d.name);
        // Fails when the header names a dialog kTemplates lacks.
        ASSERT_EQ(1u, kTemplates.count(d.value));
        win::Window dialog(CreateTemplate(d.value, sheet.get()));
        ASSERT_TRUE(dialog) << "error " << ::GetLastError();
        RECT client;
        ::GetClientRect(dialog.get(), &client);
        for (const Control& c : kTemplates.at(d.value)) {
            SCOPED_TRACE(c.id);
            HWND item = ::GetDlgItem(dialog.get(), c.id);
            ASSERT_TRUE(item);
            wchar_t cls[64] = {};
            ::GetClassNameW(item, cls, 64);
            // Class names are compared without case.
            EXPECT_EQ(0, ::lstrcmpiW(c.cls, cls)) << static_cast<const void*>(cls);
            // Only the bits in styleMask are compared; for example, a list view must have
            // LVS_REPORT in its LVS_TYPEMASK bits.
            EXPECT_EQ(c.style, static_cast<DWORD>(::GetWindowLongW(item, GWL_STYLE)) & c.styleMask);
        }
        // Opens the about clip and plays frame 3 once, from 3 to 3, so the screenshot shows a
        // picture rather than an empty control.
        if (d.value == IDD_ABOUT) {
            ::SendDlgItemMessageW(dialog.get(), IDC_ABOUT_ANIMATION, ACM_OPENW, reinterpret_cast<WPARAM>(g_module),
                                  reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(IDA_ABOUT)));
            ::SendDlgItemMessageW(dialog.get(), IDC_ABOUT_ANIMATION, ACM_PLAY, 1, MAKELONG(3, 3));
        }
        // A page has the sheet as parent, so the sheet is the window positioned, shown and
        // captured; a top-level dialog is captured itself.
        HWND shown = ::GetParent(dialog.get()) ? sheet.get() : dialog.get();
        ::SetWindowPos(shown, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        ::ShowWindow(dialog.get(), SW_SHOW);
        // Screenshot names carry the language for every module but the English one.
        Screenshot(shown, ShotName(d.name).c_str());
        ::ShowWindow(shown, SW_HIDE);
        // Each mnemonic names one control.
        std::map<wchar_t, int> mnemonics;
        // Mnemonics are checked across the whole dialog, since one Alt key press reaches any
        // control in it.
        for (HWND child = ::GetWindow(dialog.get(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            wchar_t text[256] = {};
            ::GetWindowTextW(child, text, 256);
            for (const wchar_t* p = text; *p; ++p) {
                if (*p != L'&' || !p[1]) continue;
                if (p[1] == L'&') {
                    ++p;
                    continue;
                }
                // CharUpperW given a pointer whose high word is zero converts the single character
                // in the low word, so the key is the upper-cased character rather than a string.
                const wchar_t key = static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(p[1])))));
                EXPECT_EQ(0u, mnemonics.count(key)) << "&" << static_cast<char>(key) << " of control "
                                                    << ::GetDlgCtrlID(child) << " and " << mnemonics[key];
                mnemonics[key] = ::GetDlgCtrlID(child);
            }
        }
        // Every text fits its control, nothing overlaps.
        EXPECT_EQ(std::vector<std::string>{}, kmtest::LayoutFaults(dialog.get()));
        // Nothing lies outside the client area.
        for (HWND child = ::GetWindow(dialog.get(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            RECT r;
            ::GetWindowRect(child, &r);
            ::MapWindowPoints(nullptr, dialog.get(), reinterpret_cast<POINT*>(&r), 2);
            // The client rectangle from GetClientRect starts at (0,0), so its right and bottom
            // edges are the limits.
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
                << "control " << ::GetDlgCtrlID(child);
        }
    }
}

// Builds a modeless wizard from the two update pages and checks that each page, once selected,
// holds the list and the description and shows no layout faults.
TEST_P(TrayrTest, UpdatePagesMakeAWizard) {
    // As the update runs show them: a wizard sheet of the two pages.
    PROPSHEETPAGEW pages[2] = {};
    HPROPSHEETPAGE handles[2];
    const int ids[2] = {IDD_UPDATE_PAGE1, IDD_UPDATE_PAGE2};
    for (int i = 0; i < 2; ++i) {
        pages[i].dwSize = sizeof pages[i];
        pages[i].hInstance = g_module;
        pages[i].pszTemplate = MAKEINTRESOURCEW(ids[i]);
        pages[i].pfnDlgProc = &QuietProc;
        // Each page shares the module under test and the quiet dialog procedure.
        handles[i] = ::CreatePropertySheetPageW(&pages[i]);
        ASSERT_TRUE(handles[i]);
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // PSH_MODELESS makes PropertySheetW return the sheet window instead of running a modal loop.
    header.dwFlags = PSH_WIZARD | PSH_MODELESS;
    header.nPages = 2;
    header.phpage = handles;
    win::Window sheet(reinterpret_cast<HWND>(::PropertySheetW(&header)));
    ASSERT_TRUE(sheet);
    for (int i = 0; i < 2; ++i) {
        // Selects page i by index. A page's window is created when it is first selected, so the
        // handle is read after the selection.
        ASSERT_TRUE(::SendMessageW(sheet.get(), PSM_SETCURSEL, i, 0));
        HWND page = reinterpret_cast<HWND>(::SendMessageW(sheet.get(), PSM_GETCURRENTPAGEHWND, 0, 0));
        ASSERT_TRUE(page);
        EXPECT_TRUE(::GetDlgItem(page, IDC_UPD_LIST)) << ids[i];
        EXPECT_TRUE(::GetDlgItem(page, IDC_UPD_DESCRIPTION)) << ids[i];
        // At the display's DPI (the test also runs at 144 DPI, tests/dpi).
        EXPECT_EQ(std::vector<std::string>{}, kmtest::LayoutFaults(page)) << ids[i];
    }
}

// Checks that the tray template can be found by class name, is a hidden fixed-size window, and
// keeps everything below the banner frame except the banner itself.
TEST_P(TrayrTest, TrayTemplateIsFoundByItsClassAndItsBannerCollapses) {
    win::Window dialog(CreateTemplate(IDD_TRAY, nullptr));
    ASSERT_TRUE(dialog);
    // FindWindowA matches by class; the template must name the class registered in SetUpTestSuite
    // for this to find the dialog.
    EXPECT_EQ(dialog.get(), ::FindWindowA(KM_TRAY_WINDOW_CLASS, nullptr));
    const LONG style = ::GetWindowLongW(dialog.get(), GWL_STYLE);
    // No maximize box, no sizing frame, and hidden on creation.
    EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME | WS_VISIBLE));
    // Collapsing moves everything but the banner up by the frame's bottom:
    // only the banner may lie above it.
    RECT frame;
    ::GetWindowRect(::GetDlgItem(dialog.get(), IDC_BANNER_FRAME), &frame);
    for (HWND child = ::GetWindow(dialog.get(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const int id = ::GetDlgCtrlID(child);
        if (id == IDC_BANNER_FRAME || id == IDC_BANNER) continue;
        RECT r;
        ::GetWindowRect(child, &r);
        // Every other control starts at or below the frame's bottom edge, so moving them up by
        // that amount leaves none above the top.
        EXPECT_GE(r.top, frame.bottom) << "control " << id;
    }
    RECT banner;
    ::GetWindowRect(::GetDlgItem(dialog.get(), IDC_BANNER), &banner);
    RECT inside;
    // The banner lies wholly in the frame exactly when its intersection with the frame equals the
    // banner.
    EXPECT_TRUE(::IntersectRect(&inside, &banner, &frame) && ::EqualRect(&inside, &banner));
}

// Checks that no control higher in the z-order overlaps a placeholder, and that any tray control
// with an overlapping sibling above it has WS_CLIPSIBLINGS.
TEST_P(TrayrTest, NoControlLiesOverAPlaceholderAndFramesDoNotPaintOverTheirContents) {
    // The hosted controls clip their siblings: anything above a placeholder
    // in the z-order that overlaps it would cut a piece out of the control.
    const std::map<int, std::vector<int>> placeholders = {
        {IDD_TRAY, TrayPlaceholders()},
        {IDD_LAUNCH, {IDC_LAUNCH_BUTTON}},
    };
    for (const auto& entry : placeholders) {
        win::Window dialog(CreateTemplate(entry.first, nullptr));
        ASSERT_TRUE(dialog);
        for (int id : entry.second) {
            HWND placeholder = ::GetDlgItem(dialog.get(), id);
            RECT r, other, overlap;
            ::GetWindowRect(placeholder, &r);
            // GW_HWNDPREV walks toward the top of the z-order, where the template's earlier
            // controls lie.
            for (HWND above = ::GetWindow(placeholder, GW_HWNDPREV); above; above = ::GetWindow(above, GW_HWNDPREV)) {
                ::GetWindowRect(above, &other);
                EXPECT_FALSE(::IntersectRect(&overlap, &r, &other))
                    << entry.first << ": control " << ::GetDlgCtrlID(above) << " lies over " << id;
            }
        }
    }
    // A control with siblings over it must clip them, or its painting wipes them out.
    win::Window tray(CreateTemplate(IDD_TRAY, nullptr));
    for (HWND lower = ::GetWindow(tray.get(), GW_CHILD); lower; lower = ::GetWindow(lower, GW_HWNDNEXT)) {
        RECT r, other, overlap;
        ::GetWindowRect(lower, &r);
        for (HWND above = ::GetWindow(lower, GW_HWNDPREV); above; above = ::GetWindow(above, GW_HWNDPREV)) {
            ::GetWindowRect(above, &other);
            // Only overlapping pairs matter: the lower control is the one that must clip.
            if (::IntersectRect(&overlap, &r, &other)) {
                EXPECT_TRUE(::GetWindowLongW(lower, GWL_STYLE) & WS_CLIPSIBLINGS)
                    << "control " << ::GetDlgCtrlID(lower) << " under " << ::GetDlgCtrlID(above);
            }
        }
    }
}

// Formats a printf text from the module with one long argument, cutting the output at 511
// characters.
std::string Printf(UINT id, long value) {
    char out[512];
    std::snprintf(out, sizeof out, LoadText(id).c_str(), value);
    return out;
}

// Lays out the longest texts each control can get at run time in the control's font and checks
// that they fit within its client rectangle.
TEST_P(TrayrTest, TheLongestTextsFitWhereTheirDialogsShowThem) {
    win::Window tray(CreateTemplate(IDD_TRAY, nullptr));
    ASSERT_TRUE(tray);
    win::Window sheet(::CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr));
    win::Window page1(CreateTemplate(IDD_UPDATE_PAGE1, sheet.get()));
    ASSERT_TRUE(page1);
    // Each text in its dialog's font (a wizard page's may be smaller than the
    // tray window's); the drive heading and the buttons' captions are bold.
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(tray.get(), WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    ::GetObjectW(font, sizeof lf, &lf);
    // The bold variant of the tray dialog's font, used for the drive heading and the button
    // captions.
    lf.lfWeight = FW_BOLD;
    win::Font bold(::CreateFontIndirectW(&lf));
    char modem[256];
    std::snprintf(modem, sizeof modem, LoadText(IDS_UPD_MODEM_NOTE).c_str(), "28.8");
    // Uses the largest hours and minutes shown as the widest wait text.
    const std::string longWait = "999 " + LoadText(IDS_UNIT_HOURS) + ", 59 " + LoadText(IDS_UNIT_MINUTES);
    const struct {
        HWND dialog;
        int id;
        std::string text;
        bool isBold, wraps;
    } cases[] = {
        {tray.get(), IDC_TEXT_DRIVE, FormatInserts(LoadText(IDS_DRIVE_HEADING), {"W:"}), true, false},
        {tray.get(), IDC_TEXT_STATUS, Printf(IDS_DRIVE_OVER_THRESHOLD, 100), false, true},
        {tray.get(), IDC_TEXT_STATUS, Printf(IDS_DRIVE_UNPROTECTED, 100), false, true},
        {tray.get(), IDC_TEXT_STATUS, LoadText(IDS_DRIVE_NOTHING_PROTECTED), false, true},
        {tray.get(), IDC_TEXT_PROTECTED, FormatInserts(LoadText(IDS_FILES_MANY), {"2,147,483,647", "x"}), false, false},
        {tray.get(), IDC_TEXT_UNPROTECTED, FormatInserts(LoadText(IDS_FILES_MANY), {"2,147,483,647", "x"}), false, false},
        {tray.get(), IDC_SIZE_PROTECTED, "(65535.0 " + LoadText(IDS_UNIT_BYTES) + ")", false, false},
        {tray.get(), IDC_BTN_SCAN, LoadText(IDS_BTN_SCAN), true, false},
        {tray.get(), IDC_BTN_SCAN, LoadText(IDS_SCAN_STOP), true, false},
        {tray.get(), IDC_BTN_SCAN, LoadText(IDS_SCAN_AGAIN), true, false},
        {tray.get(), IDC_BTN_OPTIONS, LoadText(IDS_BTN_OPTIONS), true, false},
        {tray.get(), IDC_BTN_START_BACKUP, LoadText(IDS_BTN_START_BACKUP), true, false},
        {tray.get(), IDC_BTN_ABOUT_BACKUP, LoadText(IDS_BTN_ABOUT_BACKUP), true, false},
        {tray.get(), IDC_BTN_DETAILS, LoadText(IDS_BTN_DETAILS), true, false},
        {tray.get(), IDC_BTN_FIND_PRODUCT, LoadText(IDS_BTN_FIND_PRODUCT), true, false},
        {page1.get(), IDC_UPD_MODEM_NOTE, modem, false, false},
        {page1.get(), IDC_UPD_TIME, longWait, false, false},
    };
    // Each case is measured on its own control.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HWND item = ::GetDlgItem(c.dialog, c.id);
        RECT client;
        ::GetClientRect(item, &client);
        // The button draws its caption 4 pixels in from each side.
        const int margin = c.id == IDC_TEXT_DRIVE || !c.isBold ? 0 : 8;
        // A zero-height rectangle as wide as the control; DT_CALCRECT widens it for a single line,
        // or for wrapped text grows it downward.
        RECT r{0, 0, client.right - margin, 0};
        HDC dc = ::GetDC(item);
        HGDIOBJ old = ::SelectObject(
            dc, c.isBold ? bold.get() : reinterpret_cast<HFONT>(::SendMessageW(c.dialog, WM_GETFONT, 0, 0)));
        ::DrawTextW(dc, Wide(c.text).c_str(), -1, &r, DT_CALCRECT | (c.wraps ? DT_WORDBREAK : DT_SINGLELINE));
        ::SelectObject(dc, old);
        ::ReleaseDC(item, dc);
        // Too wide: a single line, or a word longer than the control, pushes right past the width.
        EXPECT_LE(r.right, client.right - margin) << "control " << c.id;
        // Too tall: the wrapped lines need more height than the control has.
        EXPECT_LE(r.bottom, client.bottom) << "control " << c.id;
    }
}

// Each spin's buddy must be its edit, and clicking any radio of a group must leave only that radio
// checked.
TEST_P(TrayrTest, SpinsHaveTheirEditsAsBuddiesAndRadiosFormOneGroup) {
    struct Spin {
        int dialog, spin, edit;
    };
    const Spin spins[] = {
        {IDD_OPTIONS, IDC_OPT_PERCENT_SPIN, IDC_OPT_PERCENT_EDIT}, {IDD_OPTIONS, IDC_OPT_MB_SPIN, IDC_OPT_MB_EDIT},
        {IDD_OPTIONS, IDC_OPT_FILES_SPIN, IDC_OPT_FILES_EDIT},     {IDD_OPTIONS, IDC_OPT_HOURS_SPIN, IDC_OPT_HOURS_EDIT},
        {IDD_OPTIONS, IDC_OPT_DAYS_SPIN, IDC_OPT_DAYS_EDIT},       {IDD_LAUNCH, IDC_LAUNCH_DAYS_SPIN, IDC_LAUNCH_DAYS_EDIT},
    };
    for (const Spin& s : spins) {
        win::Window dialog(CreateTemplate(s.dialog, nullptr));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(::GetDlgItem(dialog.get(), s.edit),
                  reinterpret_cast<HWND>(::SendDlgItemMessageW(dialog.get(), s.spin, UDM_GETBUDDY, 0, 0)))
            << s.spin;
    }
    struct Group {
        int dialog;
        std::vector<int> radios;
    };
    const Group groups[] = {
        {IDD_OPTIONS, {IDC_OPT_AT_STARTUP, IDC_OPT_EVERY_HOURS, IDC_OPT_EVERY_DAYS}},
        {IDD_LAUNCH, {IDC_LAUNCH_UPDATES_ONLY, IDC_LAUNCH_MONITOR, IDC_LAUNCH_REMIND, IDC_LAUNCH_NEVER}},
        {IDD_CONFIGURE, {IDC_CFG_UPDATES_ONLY, IDC_CFG_MONITOR, IDC_CFG_NEVER}},
    };
    for (const Group& g : groups) {
        win::Window dialog(CreateTemplate(g.dialog, nullptr));
        ASSERT_TRUE(dialog);
        // BM_CLICK clicks each radio in turn; an automatic radio then unchecks the others of its
        // group, so a radio outside the group or a broken group leaves a second one checked.
        for (int clicked : g.radios) {
            ::SendDlgItemMessageW(dialog.get(), clicked, BM_CLICK, 0, 0);
            for (int r : g.radios)
                EXPECT_EQ(r == clicked, ::IsDlgButtonChecked(dialog.get(), r) == BST_CHECKED)
                    << g.dialog << ": clicked " << clicked << ", radio " << r;
        }
    }
}

}  // namespace

// Each instantiation is named by its language code, for example
// Modules/TrayrTest.MenuMnemonicsAreUnique/DEU.
INSTANTIATE_TEST_SUITE_P(Modules, TrayrTest, ::testing::ValuesIn(g_languages),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Loads the modules named on the command line and runs the tests once per module; exits with 2 on
// a usage error.
int main(int argc, char** argv) {
    // The modules first: the tests are made for each of them as GoogleTest starts.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--gtest", 0) != 0) args.push_back(argv[i]);
    // At least the header and the English module are needed.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: trayr_test HEADER trayrENU.dll [trayrLANG.dll...]\n");
        return 2;
    }
    g_headerPath = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& path = args[i];
        // With no separator, find_last_of returns npos and adding 1 wraps to 0, so a bare file
        // name starts at index 0.
        const std::size_t name = path.find_last_of("/\\") + 1;
        const std::size_t dot = path.rfind('.');
        // For "trayrENU.dll", name is 0 and dot is 8, so substr(5, 3) yields "ENU"; for
        // "out\trayrDEU.dll" it yields "DEU".
        const std::string code = path.substr(name + 5, dot - name - 5);  // "trayr" CODE ".dll"
        g_languages.push_back(code);
        g_modules[code] = ::LoadLibraryA(path.c_str());
    }
    // The list cannot be empty here, because at least one module path was given.
    if (g_languages.front() != "ENU") {
        std::fprintf(stderr, "the first module must be trayrENU.dll\n");
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
