// The launch decision against the prefix's registry (the same table as the
// portable test), and the launch reminder on the real resource module.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "external/trayr/trayr_ids.h"
#include "launch_rows.h"
#include "tests/support/win_test_support.h"
#include "tray/launch_dlg.h"
#include "tray/hosted_controls.h"
#include "tray/registry_launch_store.h"
#include "tray/settings.h"
#include "tray_test_support.h"
#include "win32/sync.h"

namespace {

using namespace kmtray;
using namespace kmtray::launchrows;

// The resource module and the button module, taken from the command line by main.
std::string g_resources, g_button;

// Every value name the decision table uses. After each row all of them are read back, so a value
// written that the row does not expect is caught as well.
const char* const kIntegerNames[] = {"LaunchMode", "LaunchDialogDelay", "LaunchDialogRebootDelay",
                                     "DelayedLaunchMode", "RebootCount"};
const char* const kDateNames[] = {"LaunchDate", "LaunchDelayDate"};

TEST(RegistryLaunchStore, TheDecisionTableAgainstTheRegistry) {
    for (const Row& r : Rows()) {
        if (r.failWrite[0]) continue;  // the registry cannot refuse one value; the portable table covers those
        SCOPED_TRACE(r.what);
        // Each row starts from an empty settings key that holds only the row's stored values.
        traytest::ResetSettingsKey();
        for (const auto& v : r.integers) ASSERT_TRUE(settings::WriteInt(v.first.c_str(), v.second));
        for (const auto& v : r.dates) ASSERT_TRUE(settings::WriteDate(v.first.c_str(), v.second));
        RegistryLaunchStore store;
        bool asked = false;
        const LaunchOutcome out = DecideLaunch(store, r.in, [&] {
            asked = true;
            return kAsk;
        });
        EXPECT_EQ(r.ok, out.ok);
        EXPECT_EQ(r.mode, out.mode);
        EXPECT_EQ(r.asked, asked);
        std::map<std::string, std::int32_t> integers;
        std::map<std::string, double> dates;
        for (const char* name : kIntegerNames) {
            int value = 0;
            if (settings::ReadInt(name, &value)) integers[name] = value;
        }
        for (const char* name : kDateNames) {
            double value = 0;
            if (settings::ReadDate(name, &value)) dates[name] = value;
        }
        EXPECT_EQ(r.integersAfter, integers);
        EXPECT_EQ(r.datesAfter, dates);
        // Every value written is the binary form the other readers expect.
        for (const auto& v : integers) {
            DWORD size = 0;
            EXPECT_EQ(static_cast<DWORD>(REG_BINARY), traytest::ValueType(v.first.c_str(), &size));
            EXPECT_EQ(4u, size);
        }
    }
    traytest::RemoveSettingsKey();
}

// A 2-byte binary value is too short for an integer, a NaN is stored as a date, and "3" is stored
// as REG_SZ where binary is expected; each must read as missing. Once the key is removed, open
// fails and WriteLaunchModeNow fails too.
TEST(RegistryLaunchStore, ADamagedValueReadsAsMissingAndAMissingKeyFails) {
    traytest::ResetSettingsKey();
    const BYTE shortValue[2] = {1, 0};
    traytest::SetRaw("LaunchMode", REG_BINARY, shortValue, sizeof shortValue);
    const double notANumber = std::nan("");
    traytest::SetRaw("LaunchDate", REG_BINARY, &notANumber, sizeof notANumber);
    traytest::SetRaw("RebootCount", REG_SZ, "3", 2);
    RegistryLaunchStore store;
    ASSERT_TRUE(store.open());
    EXPECT_FALSE(store.readInteger("LaunchMode"));
    EXPECT_FALSE(store.readDate("LaunchDate"));
    EXPECT_FALSE(store.readInteger("RebootCount"));
    store.close();
    traytest::RemoveSettingsKey();
    RegistryLaunchStore missing;
    EXPECT_FALSE(missing.open());
    EXPECT_FALSE(WriteLaunchModeNow(1, 30));
}

// Each test gets a fresh settings key and the real resource module. SetUp calls the button
// module's exported DllRegisterServer and then unloads the module, and it registers the up-down
// class used by the reminder's day spin.
class LaunchDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(::OleInitialize(nullptr));
        HMODULE button = ::LoadLibraryA(g_button.c_str());
        ASSERT_NE(nullptr, button);
        auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(button, "DllRegisterServer"));
        ASSERT_TRUE(reg && SUCCEEDED(reg()));
        ::FreeLibrary(button);
        resources_ = ::LoadLibraryA(g_resources.c_str());
        ASSERT_NE(nullptr, resources_);
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_UPDOWN_CLASS};
        ::InitCommonControlsEx(&controls);
        traytest::ResetSettingsKey();
    }
    void TearDown() override {
        traytest::RemoveSettingsKey();
        if (resources_) ::FreeLibrary(resources_);
        ::OleUninitialize();
    }

    // Runs the reminder; act drives it from a helper thread once it shows.
    int run(const std::function<void(HWND)>& act) {
        // #32770 is the standard dialog class. The helper thread waits for that window while ask
        // runs the modal loop on this thread, so act must end the dialog or ask never returns.
        win::Thread driver([&] {
            HWND dialog = kmtest::WaitForWindow(::GetCurrentProcessId(), L"#32770");
            if (dialog) act(dialog);
        });
        CLaunchDlg dialog(resources_);
        const int mode = dialog.ask(nullptr);
        // Joining before returning keeps act's references to the caller's locals valid while the
        // helper thread runs.
        driver.join();
        return mode;
    }

    HMODULE resources_ = nullptr;
};

// The radio buttons map to modes 0, 1 and 3; mode 2 is "remind later", tested separately. The
// Launch command is posted rather than sent, so the dialog handles it in its own loop after the
// click has been processed.
TEST_F(LaunchDlgTest, EachChoiceStoresItsMode) {
    struct Case {
        int radio;
        int mode;
    } cases[] = {{IDC_LAUNCH_UPDATES_ONLY, 0}, {IDC_LAUNCH_MONITOR, 1}, {IDC_LAUNCH_NEVER, 3}};
    for (const Case& c : cases) {
        const int mode = run([&](HWND dialog) {
            ::SendMessageA(::GetDlgItem(dialog, c.radio), BM_CLICK, 0, 0);
            ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LAUNCH_BUTTON, BN_CLICKED), 0);
        });
        EXPECT_EQ(c.mode, mode);
        int stored = -1;
        EXPECT_TRUE(settings::ReadInt("LaunchMode", &stored));
        EXPECT_EQ(c.mode, stored);
    }
}

// Choosing "remind later" must enable the days edit and disable the note. "500" is outside the
// spin's range, so 30 days are stored; the stored date is compared with the time before the run,
// within 0.01 of a day.
TEST_F(LaunchDlgTest, RemindLaterTakesTheDaysFromTheSpinAndThirtyOnItsError) {
    struct Case {
        const char* days;  // typed into the edit; the spin reports an error for text out of its range
        int expected;
    } cases[] = {{"14", 14}, {"500", 30}};
    for (const Case& c : cases) {
        bool daysEnabled = false, noteEnabled = true;
        const double before = settings::NowDate();
        const int mode = run([&](HWND dialog) {
            ::SendMessageA(::GetDlgItem(dialog, IDC_LAUNCH_REMIND), BM_CLICK, 0, 0);
            daysEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_LAUNCH_DAYS_EDIT)) != FALSE;
            noteEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_LAUNCH_NOTE)) != FALSE;
            ::SetDlgItemTextA(dialog, IDC_LAUNCH_DAYS_EDIT, c.days);
            ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LAUNCH_BUTTON, BN_CLICKED), 0);
        });
        EXPECT_TRUE(daysEnabled);
        EXPECT_FALSE(noteEnabled);
        EXPECT_EQ(2, mode);
        double date = 0;
        ASSERT_TRUE(settings::ReadDate("LaunchDate", &date));
        EXPECT_NEAR(before + c.expected, date, 0.01) << c.days;
    }
}

// Cancelling returns -1 and must store no LaunchMode value.
TEST_F(LaunchDlgTest, ClosingWithoutChoosingLeavesTheModeUndecided) {
    const int mode = run([](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(-1, mode);
    EXPECT_FALSE(traytest::HasValue("LaunchMode"));
}

// IDOK, the command Enter sends, must act like the Launch button and return the mode of the chosen
// radio.
TEST_F(LaunchDlgTest, EnterClicksTheLaunchButton) {
    const int mode = run([](HWND dialog) {
        ::SendMessageA(::GetDlgItem(dialog, IDC_LAUNCH_MONITOR), BM_CLICK, 0, 0);
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(1, mode);
}

// At the display's DPI (also run at 144 DPI, tests/dpi): nothing clipped or
// overlapping, the picture inside its frame.
TEST_F(LaunchDlgTest, NothingClippedOrOverlappingAtThisDpi) {
    std::vector<std::string> faults;
    run([&](HWND dialog) {
        faults = kmtest::LayoutFaults(dialog);
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(std::vector<std::string>{}, faults);
}

// RealDepth restores the real screen depth on leaving the test, even when an expectation fails. A
// non-zero answer to WM_QUERYNEWPALETTE means a palette was realised, and only the 8-bit run may
// give one.
TEST_F(LaunchDlgTest, RealisesItsPaletteOnlyOn8BitDisplays) {
    struct RealDepth {
        ~RealDepth() { kmtray::SetScreenBitsForTesting(0); }
    } realDepth;
    for (int bits : {4, 8, 24}) {  // 16 colours: no palette to realise
        kmtray::SetScreenBitsForTesting(bits);
        LRESULT realised = -1;
        run([&](HWND dialog) {
            realised = ::SendMessageA(dialog, WM_QUERYNEWPALETTE, 0, 0);
            ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(bits == 8, realised != 0) << bits;
    }
}

}  // namespace

// InitGoogleTest first removes the flags it knows from argv, so the two remaining arguments are
// the resource module and then the button module.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 2) {
        g_resources = argv[1];
        g_button = argv[2];
    }
    return RUN_ALL_TESTS();
}
