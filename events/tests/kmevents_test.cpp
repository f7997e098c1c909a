// The events' texts as Event Viewer shows them: formatted from kmevents.dll
// (loaded as data, as the viewer loads it) with their inserts; each id's
// severity gives its event type, and its number is the one administrators
// filter by. Every language has every event, each insert in it once.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kmevents.h"  // made by windmc
#include "win32/event_reporter.h"
#include "win32/handle.h"
#include "win32/strings.h"

namespace {

// Path of the message DLL, set by main from its one argument before any test runs.
std::wstring g_modulePath;

const WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const WORD kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);

// One event: its id from the generated header, the number its low 16 bits must give, the event
// type its severity must map to, the inserts in order (the first fills %1, the second %2), and its
// full text in English and German with those inserts in place.
struct Case {
    DWORD id;
    DWORD number;  // what Event Viewer shows and administrators filter by: it stays
    WORD type;
    std::vector<std::wstring> inserts;
    const wchar_t* english;
    const wchar_t* german;
};

const Case kCases[] = {
    {KM_EVENT_OVER_PERCENT, 1001, EVENTLOG_WARNING_TYPE, {L"C:\\", L"23.4", L"234", L"4", L"15.0"},
     L"Drive C:\\ went over its percentage threshold: 23.4% of its files are not backed up (threshold 15.0%), "
     L"234 files and 4 MB in all.",
     L"Laufwerk C:\\ hat seinen Prozent-Schwellenwert \u00fcberschritten: 23.4% seiner Dateien sind nicht gesichert "
     L"(Schwellenwert 15.0%), insgesamt 234 Dateien und 4 MB."},
    {KM_EVENT_OVER_FILES, 1002, EVENTLOG_WARNING_TYPE, {L"D:\\", L"2.0", L"1200", L"35", L"1000"},
     L"Drive D:\\ went over its files threshold: 1200 files are not backed up (threshold 1000 files), 2.0% of its "
     L"files and 35 MB in all.",
     L"Laufwerk D:\\ hat seinen Dateien-Schwellenwert \u00fcberschritten: 1200 Dateien sind nicht gesichert "
     L"(Schwellenwert 1000 Dateien), insgesamt 2.0% seiner Dateien und 35 MB."},
    {KM_EVENT_OVER_MB, 1003, EVENTLOG_WARNING_TYPE, {L"E:\\", L"9.5", L"80", L"700", L"500"},
     L"Drive E:\\ went over its megabytes threshold: 700 MB are not backed up (threshold 500 MB), 80 files and "
     L"9.5% of its files in all.",
     L"Laufwerk E:\\ hat seinen Megabyte-Schwellenwert \u00fcberschritten: 700 MB sind nicht gesichert "
     L"(Schwellenwert 500 MB), insgesamt 80 Dateien und 9.5% seiner Dateien."},
    {KM_EVENT_BACK_UNDER, 1004, EVENTLOG_INFORMATION_TYPE, {L"C:\\", L"0.4", L"12", L"1"},
     L"Drive C:\\ is back under its thresholds: 0.4% of its files are not backed up, 12 files and 1 MB in all.",
     L"Laufwerk C:\\ liegt wieder unter seinen Schwellenwerten: 0.4% seiner Dateien sind nicht gesichert, "
     L"insgesamt 12 Dateien und 1 MB."},
    {KM_EVENT_CENSUS_FAILED, 1010, EVENTLOG_ERROR_TYPE, {L"F:\\", L"0x80070015", L"The device is not ready"},
     L"Drive F:\\ could not be scanned (error 0x80070015: The device is not ready). Its last figures stand until "
     L"a scan succeeds.",
     L"Laufwerk F:\\ konnte nicht gepr\u00fcft werden (Fehler 0x80070015: The device is not ready). Seine letzten "
     L"Zahlen gelten, bis eine Pr\u00fcfung gelingt."},
    {KM_EVENT_BACKUP_STARTED, 1020, EVENTLOG_INFORMATION_TYPE, {L"C:\\Program Files\\Backup\\bwwin32.exe"},
     L"The backup application C:\\Program Files\\Backup\\bwwin32.exe was started.",
     L"Das Sicherungsprogramm C:\\Program Files\\Backup\\bwwin32.exe wurde gestartet."},
    {KM_EVENT_BACKUP_NOT_FOUND, 1021, EVENTLOG_WARNING_TYPE, {},
     L"No backup application was found to start: none is registered, or its registration names no program.",
     L"Es wurde kein Sicherungsprogramm zum Starten gefunden: keines ist registriert, oder seine Registrierung "
     L"nennt keine Programmdatei."},
    {KM_EVENT_UPDATE_INSTALLED, 1030, EVENTLOG_INFORMATION_TYPE, {L"keepmark-1.2", L"1.2.0.7"},
     L"The update keepmark-1.2 (version 1.2.0.7) was installed.",
     L"Das Update keepmark-1.2 (Version 1.2.0.7) wurde installiert."},
    {KM_EVENT_UPDATE_REFUSED, 1031, EVENTLOG_WARNING_TYPE,
     {L"keepmark-1.2", L"1.2.0.7", L"the installer ended with exit code 1603"},
     L"The update keepmark-1.2 (version 1.2.0.7) was not installed: the installer ended with exit code 1603",
     L"Das Update keepmark-1.2 (Version 1.2.0.7) wurde nicht installiert: the installer ended with exit code 1603"},
};

// As Event Viewer does: the message of the id in the language, the inserts
// as an array of strings. Empty when the table has no such message.
std::wstring Format(HMODULE module, DWORD id, WORD language, const std::vector<std::wstring>& inserts) {
    // Each insert goes in as a pointer to its wide string. With FORMAT_MESSAGE_ARGUMENT_ARRAY, %1
    // takes args[0] and %2 takes args[1], and an insert with no format spec is read as a string.
    std::vector<DWORD_PTR> args;
    for (const auto& s : inserts) args.push_back(reinterpret_cast<DWORD_PTR>(s.c_str()));
    // The extra zero entry means data() points at storage even for an event with no inserts, such
    // as 1021.
    args.resize(args.size() + 1);  // never an empty array
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text with LocalAlloc and stores
    // its address through the buffer argument, hence the cast of &text. n is the length in
    // characters without the null, and 0 on failure, for instance when the language has no message
    // with this id.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                         FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                     module, id, language, reinterpret_cast<wchar_t*>(&text), 0,
                                     reinterpret_cast<va_list*>(args.data()));
    // A failure gives an empty string. A found message keeps its trailing line break, as the
    // expected texts show.
    std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
    if (text) ::LocalFree(text);
    return out;
}

TEST(EventMessages, EachEventReadsWithItsInserts) {
    win::Module module(::LoadLibraryExW(g_modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module.valid()) << win::ToNarrow(g_modulePath);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id & 0xFFFF);
        // The message text ends with a carriage return and line feed, so both are appended to the
        // expected text.
        EXPECT_EQ(std::wstring(c.english) + L"\r\n", Format(module.get(), c.id, kEnglish, c.inserts));
        EXPECT_EQ(std::wstring(c.german) + L"\r\n", Format(module.get(), c.id, kGerman, c.inserts));
        // The event type is taken from the id alone, so a warning id must come out as
        // EVENTLOG_WARNING_TYPE.
        EXPECT_EQ(c.type, win::EventTypeOf(c.id));
        // Only the low 16 bits are compared, so the severity and other high bits of the id do not
        // change the number. KM_EVENT_OVER_PERCENT must have code 1001 whatever its severity.
        EXPECT_EQ(c.number, c.id & 0xFFFF);
    }
}

// Every language the table has (kmevents.mc's LanguageNames).
const WORD kLanguages[] = {kEnglish,
                           kGerman,
                           MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH),
                           MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MEXICAN),
                           MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN),
                           MAKELANGID(LANG_DUTCH, SUBLANG_DUTCH),
                           MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN),
                           MAKELANGID(LANG_DANISH, SUBLANG_DANISH_DENMARK),
                           MAKELANGID(LANG_FINNISH, SUBLANG_FINNISH_FINLAND),
                           MAKELANGID(LANG_NORWEGIAN, SUBLANG_NORWEGIAN_BOKMAL),
                           MAKELANGID(LANG_SWEDISH, SUBLANG_SWEDISH),
                           MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN),
                           MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN),
                           MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED),
                           MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL)};

// For each of the fifteen languages and each case, the inserts are replaced by markers.
TEST(EventMessages, EveryLanguageHasEveryEventWithEachInsertOnce) {
    win::Module module(::LoadLibraryExW(g_modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module.valid());
    for (WORD language : kLanguages)
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "event " << c.number << ", language 0x" << std::hex << language);
            std::vector<std::wstring> markers;
            // For a case with three inserts the markers are <1>, <2> and <3>. A text that used %2
            // twice, or left out %3, fails below.
            for (size_t i = 0; i < c.inserts.size(); ++i) markers.push_back(L"<" + std::to_wstring(i + 1) + L">");
            const std::wstring text = Format(module.get(), c.id, language, markers);
            // An empty text means FormatMessage found no message for this id in this language.
            // ASSERT ends the test at the first such gap.
            ASSERT_FALSE(text.empty());
            for (const auto& m : markers) {
                // When the marker is missing, at is npos and at + 1 wraps to 0. The second check
                // then searches from the start, finds nothing and passes, so only the missing
                // report appears.
                const size_t at = text.find(m);
                EXPECT_NE(std::wstring::npos, at) << win::ToNarrow(m) << " missing";
                EXPECT_EQ(std::wstring::npos, text.find(m, at + 1)) << win::ToNarrow(m) << " twice";
            }
        }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags from argv, so argv[1] is the DLL path.
    // Without it the run ends with exit code 2 before any test.
    if (argc < 2) {
        std::fprintf(stderr, "usage: kmevents_test KMEVENTS.DLL\n");
        return 2;
    }
    g_modulePath = win::ToWide(argv[1]);
    return RUN_ALL_TESTS();
}
