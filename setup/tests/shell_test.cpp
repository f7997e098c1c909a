// setup's Windows side under Wine: the message table through the user's real
// locale, and the message dialog measured from its window rectangles.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "setup/message_dialog.h"
#include "setup/core/messages.h"
#include "setup/setup_dialog.h"
#include "setup/setup_error_reporter.h"
#include "setup/setup_language.h"
#include "setup/setup_log_file.h"
#include "test_files.h"
#include "tests/support/win_test_support.h"
#include "win32/dpi.h"
#include "win32/sync.h"

namespace {

// The run's user locale is set by CTest (LC_ALL, with the locales made for the
// bench); KM_USER_LANGID says which LANGID it gives, KM_CHOSEN_LANGID which
// table must be chosen for it.
TEST(SetupLanguage, FollowsTheUserLocale) {
    const char* user = std::getenv("KM_USER_LANGID");
    const char* chosen = std::getenv("KM_CHOSEN_LANGID");
    if (!user || !chosen) GTEST_SKIP() << "run without a locale of its own";
    ASSERT_EQ(std::strtoul(user, nullptr, 16), LANGIDFROMLCID(::GetUserDefaultLCID()));
    const SetupLanguage* language = ChooseSetupLanguage(static_cast<std::uint16_t>(std::strtoul(chosen, nullptr, 16)));
    ASSERT_NE(nullptr, language);
    for (unsigned n = 0; n < kSetupMessageCount; ++n) {
        std::string text;
        ASSERT_TRUE(LoadSetupMessage(n, text));
        EXPECT_EQ(language->texts[n], text) << n;
    }
}

struct Rect {
    RECT r{};
    int width() const { return r.right - r.left; }
    int height() const { return r.bottom - r.top; }
};

Rect WindowRect(HWND window) {
    Rect rect;
    ::GetWindowRect(window, &rect.r);
    return rect;
}

Rect ClientRectIn(HWND window, HWND parent) {
    Rect rect = WindowRect(window);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect.r), 2);
    return rect;
}

// Runs show on this thread; once a dialog of this process is visible, look
// runs on a watcher thread and answers the button to click (0: Escape).
int RunAndAnswer(std::function<int()> show, std::function<int(HWND)> look) {
    const DWORD process = ::GetCurrentProcessId();
    win::Thread watcher([&] {
        HWND found = nullptr;
        if (!kmtest::WaitUntil([&] { return (found = kmtest::FindProcessWindow(process, L"#32770")) != nullptr; }))
            return;
        ::Sleep(100);  // past the first WM_SHOWWINDOW's sizing
        const int id = look(found);
        if (id > 0) ::PostMessageW(::GetDlgItem(found, id), BM_CLICK, 0, 0);
        else ::PostMessageW(found, WM_COMMAND, IDCANCEL, 0);
    });
    return show();
}

int ShowAndAnswer(const std::string& text, UINT style, std::function<int(HWND)> look) {
    return RunAndAnswer([&] { return SetupMessageBox(nullptr, text, "Setup", style); }, std::move(look));
}

// The template's text control in pixels, from dialog units of the dialog's font.
Rect TemplateText(HWND dialog) {
    Rect rect;
    rect.r = {40, 15, 40 + 139, 15 + 16};
    ::MapDialogRect(dialog, &rect.r);
    return rect;
}

TEST(SetupMessageDlg, ALongWordCountsTwoLinesAndSetsTheWidth) {
    const std::string word(300, 'W');
    Rect text, templateText, dialog, client, ok;
    const int result = ShowAndAnswer(word, MB_OK | MB_ICONERROR, [&](HWND d) {
        text = ClientRectIn(::GetDlgItem(d, 1003), d);
        templateText = TemplateText(d);
        dialog = WindowRect(d);
        ::GetClientRect(d, &client.r);
        ok = ClientRectIn(::GetDlgItem(d, IDOK), d);
        return IDOK;
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ((templateText.width() + 1) * 301 / 35, text.width());  // even though wider than the screen
    EXPECT_EQ((templateText.height() + 1) * 3 / 2, text.height());
    EXPECT_GT(text.width(), ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GE(ok.r.top, text.r.bottom);  // the button below the text
    EXPECT_NEAR(ok.r.left, client.width() - ok.r.right, 2);  // centred
    EXPECT_NEAR((::GetSystemMetrics(SM_CXSCREEN) - dialog.width()) / 2, dialog.r.left, 1);
}

TEST(SetupMessageDlg, YesNoShowsTwoCentredButtons) {
    bool visible[8] = {};
    Rect yes, no, client, dialog, text;
    std::wstring yesCaption(16, L'\0'), title(16, L'\0');
    const int result = ShowAndAnswer("Go on?", MB_YESNO | MB_ICONQUESTION, [&](HWND d) {
        for (int id = IDOK; id <= IDNO; ++id) visible[id] = ::IsWindowVisible(::GetDlgItem(d, id)) != FALSE;
        yes = ClientRectIn(::GetDlgItem(d, IDYES), d);
        no = ClientRectIn(::GetDlgItem(d, IDNO), d);
        text = ClientRectIn(::GetDlgItem(d, 1003), d);
        dialog = WindowRect(d);
        ::GetClientRect(d, &client.r);
        yesCaption.resize(static_cast<size_t>(::GetDlgItemTextW(d, IDYES, &yesCaption[0], 16)));
        title.resize(static_cast<size_t>(::GetWindowTextW(d, &title[0], 16)));
        return IDNO;
    });
    EXPECT_EQ(IDNO, result);
    for (int id = IDOK; id <= IDNO; ++id) EXPECT_EQ(id == IDYES || id == IDNO, visible[id]) << id;
    EXPECT_EQ(L"&Yes", yesCaption);  // the bench's user locale is English
    EXPECT_EQ(L"Setup", title);
    EXPECT_EQ(yes.r.top, no.r.top);
    EXPECT_EQ(yes.r.right + 1 + 16, no.r.left);
    EXPECT_NEAR(yes.r.left, client.width() - no.r.right, 2);
    EXPECT_GE(dialog.width(), 2 * yes.width() + 18 + 32);
    EXPECT_GE(yes.r.top, text.r.bottom);
}

TEST(SetupMessageDlg, EscapeAnswersLikeTheSystemMessageBox) {
    const struct {
        UINT style;
        int answer;  // to IDCANCEL sent by Escape or the close box
    } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}};
    for (const auto& c : cases) EXPECT_EQ(c.answer, ShowAndAnswer("Stop?", c.style, [](HWND) { return 0; }));

    // Yes and No only: Escape does nothing, a button must be chosen.
    int escapes = 0;
    EXPECT_EQ(IDYES, ShowAndAnswer("Sure?", MB_YESNO, [&](HWND d) {
        ::PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
        ::Sleep(200);
        ++escapes;
        return IsWindow(d) ? IDYES : 0;
    }));
    EXPECT_EQ(1, escapes);
}

TEST(SetupMessageDlg, ThreeButtonsInOrder) {
    Rect abort, retry, ignore;
    EXPECT_EQ(IDRETRY, ShowAndAnswer("Disk error.", MB_ABORTRETRYIGNORE | MB_ICONWARNING, [&](HWND d) {
        abort = ClientRectIn(::GetDlgItem(d, IDABORT), d);
        retry = ClientRectIn(::GetDlgItem(d, IDRETRY), d);
        ignore = ClientRectIn(::GetDlgItem(d, IDIGNORE), d);
        return IDRETRY;
    }));
    EXPECT_EQ(abort.r.left + 2 * (abort.width() + 1) + 32, ignore.r.left);
    EXPECT_LT(abort.r.right, retry.r.left);
    EXPECT_LT(retry.r.right, ignore.r.left);
}

// At the display's DPI (also run at 144 DPI, tests/dpi): nothing clipped or
// overlapping, whatever the buttons and the length of the text.
TEST(SetupMessageDlg, NothingClippedOrOverlappingAtThisDpi) {
    const struct {
        const char* text;
        UINT style;
        int answer;
    } cases[] = {
        {"Go?", MB_OK, IDOK},
        {"Setup could not read the file SETUP.INI. Insert the disk again and choose Retry, or choose Abort to "
         "end Setup.",
         MB_ABORTRETRYIGNORE | MB_ICONWARNING, IDABORT},
        {"A newer version of Keepmark is already installed on this computer. Do you want to install this version "
         "over it?\n\nChoose No to keep the newer version.",
         MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> faults;
        ShowAndAnswer(c.text, c.style, [&](HWND d) {
            faults = kmtest::LayoutFaults(d);
            if (c.style & MB_ICONQUESTION)
                kmtest::SaveScreenshot(d, L"setup-message-" + std::to_wstring(win::ScreenPixelsPerInch()) + L"dpi");
            return c.answer;
        });
        EXPECT_EQ(std::vector<std::string>{}, faults);
    }
}

std::wstring DialogText(HWND window, int id) {
    wchar_t text[256] = {};
    if (id) ::GetDlgItemTextW(window, id, text, 256);
    else ::GetWindowTextW(window, text, 256);
    return text;
}

// Writers at once (the worker and the restart thread, a nested setup) lose
// no line and tear none.
TEST(SetupLogFile, WritersAtOnceLoseNoLine) {
    ScratchFolder scratch;
    SetupLogFile log(scratch.Path("SETUP.LOG"));
    constexpr int kWriters = 4, kLines = 500;
    {
        std::vector<win::Thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&log, w] {
                for (int i = 0; i < kLines; ++i) log.WriteLogLine("writer " + std::to_string(w) + " line");
            });
    }
    const std::string text = scratch.Read("SETUP.LOG");
    int lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(std::string::npos, end) << "a line without its end";
        EXPECT_NE(std::string::npos, text.substr(start, end - start).find(" line")) << "a torn line";
        start = end + 2;
    }
    EXPECT_EQ(kWriters * kLines, lines);
}

TEST(SetupErrorReporter, ShowsAndLogsUnlessQuiet) {
    EXPECT_EQ("Error Code: 0017.80004003", InternalErrorText(0x17, 0x80004003));
    {
        LogRecorder log;
        SetupErrorReporter quiet("setup.exe /QN SETUP.INI");
        quiet.ReportInternalError(23, 0x80004003, nullptr);  // no dialog to answer: it would block
        EXPECT_TRUE(log.lines.empty());
    }
    LogRecorder log;
    // "/qn" in the program's path asks nothing.
    SetupErrorReporter reporter("\"C:/qn/setup.exe\" /qb");
    std::wstring text, caption;
    RunAndAnswer(
        [&] {
            reporter.ReportInternalError(23, 0x80004003, nullptr);
            return 0;
        },
        [&](HWND d) {
            text = DialogText(d, 1003);
            caption = DialogText(d, 0);
            return IDOK;
        });
    EXPECT_EQ(L"Error Code: 0017.80004003", text);
    EXPECT_EQ(L"Internal Error", caption);
    EXPECT_EQ((std::vector<std::string>{"Internal Error", "Error Code: 0017.80004003"}), log.lines);
}

TEST(SetupDlg, WaitsWithTitleTextAndAProgressBarWhenAsked) {
    CSetupDlg dialog("SETUP.INI");
    HWND window = dialog.Create(nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(L"Setup - SETUP.INI", DialogText(window, 0));
    EXPECT_EQ(L"Please wait while setup loads....", DialogText(window, 1000));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(window, 1001)));
    EXPECT_TRUE(::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);  // in the task bar
    // Both icons set: the small one is the title bar's and the task bar's.
    EXPECT_NE(0, ::SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    EXPECT_NE(0, ::SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    dialog.ShowProgress(40);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(window, 1001)));
    EXPECT_EQ(40, ::SendDlgItemMessageW(window, 1001, PBM_GETPOS, 0, 0));
    const Rect screen{{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}};
    const Rect own = WindowRect(window);
    EXPECT_NEAR(screen.width() - own.r.right, own.r.left, 1);  // centred
    dialog.end(0);
    EXPECT_FALSE(::IsWindow(window));
}

}  // namespace
