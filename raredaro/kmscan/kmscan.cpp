// kmscan: the engine's console client, for administrators and scripts. It
// drives the trigger through COM as the tray program does and prints each
// drive's figures.
//   kmscan [--json | --plugin] [--prometheus FILE] [--force] [--timeout SECONDS] [DRIVE...]
//   kmscan --exclusions [--json]
// Exit code: 0 when no drive asked for an advise, 1 when one did, 2 on error
// (a wait for the engine that runs out of time is one). --plugin follows the
// monitoring plugins' convention instead: 0 OK, 1 WARNING, 3 UNKNOWN.
// --exclusions prints the compiled exclusion lists instead (exit 0, or 2).
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include <cstdio>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "raredaro.h"  // made by widl
#include "raredaro/exclusions.h"
#include "raredaro/trigger_events.h"
#include "win32/bstr.h"
#include "win32/com_ptr.h"
#include "win32/event_sink.h"
#include "win32/strings.h"

using win::Bstr;
using win::ComPtr;

namespace {

// Result code that a drive's census may report; the rows give S_OK in its place, so it never
// counts as a failure or reaches the output as itself.
constexpr HRESULT kGroupDone = 0x2000A001;

// What the events said about one record, keyed in EventSink::drives by the handle string the
// engine passes.
struct DriveResult {
    std::wstring handle;
    bool done = false;
    HRESULT result = S_OK;
    bool started = false;
    // Bits of every TEAdvise for the record, OR'd together; WriteMetrics reads bits 0, 1 and 2 as
    // the percent, files and megabytes thresholds.
    long adviseFlags = 0;
    bool advised = false;
};

// Receives the trigger's events. TEEnd comes on the engine's worker thread;
// everything else on this thread.
class EventSink final : public win::EventSink {
public:
    // Registers for the trigger's event interface; the base class hands each call to onEvent.
    EventSink() : win::EventSink(DIID__IOKMTriggerEvents) {}

    // Filled by onEvent and read by ScanDrives' wait conditions and its gathering loop, all on
    // this thread.
    std::map<std::wstring, DriveResult> drives;
    int restarts = 0;
    // Written with InterlockedExchange from the worker thread and polled by PumpUntil, hence
    // volatile.
    volatile LONG ended = 0;

private:
    void onEvent(DISPID id, WORD, const DISPPARAMS& p) override {
        // Reads argument i as a string; a null BSTR becomes an empty handle rather than a null
        // pointer.
        auto text = [&](UINT i) { return std::wstring(argument(p, i).bstrVal ? argument(p, i).bstrVal : L""); };
        switch (id) {
            case raredaro::kTEAdvise:  // (handle, advise class, priority, flags)
                if (p.cArgs == 4) {
                    // operator[] creates the entry when the handle is new, so an advise that comes
                    // before its TEDone still lands in the record's result.
                    DriveResult& d = drives[text(0)];
                    d.advised = true;
                    // OR rather than assignment, so a second advise for the same record keeps the
                    // first one's bits.
                    d.adviseFlags |= argument(p, 3).lVal;
                }
                break;
            case raredaro::kTEDone:  // (handle, result)
                if (p.cArgs == 2) {
                    DriveResult& d = drives[text(0)];
                    if (!d.done) d.result = argument(p, 1).lVal;  // not the probe's report below
                    d.done = true;
                }
                break;
            case raredaro::kTEStart:  // (handle)
                if (p.cArgs == 1) {
                    DriveResult& d = drives[text(0)];
                    // A start for a record already done is the re-report that ScanDrives sets off
                    // after disabling the last record; it waits for this counter to leave 0.
                    if (d.done) ++restarts;  // the probe below
                    d.started = true;
                }
                break;
            case raredaro::kTEEnd:
                ::InterlockedExchange(&ended, 1);
                break;
        }
    }
};

// Dispatching the queued messages is what delivers the sink's events on this single-threaded
// apartment; without it the waits below would never see them.
void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

// Every wait for the engine ends at one deadline for the whole run.
class Deadline {
public:
    // The multiplication is done in 64 bits, so the largest accepted timeout (4000000 s gives
    // 4000000000 ms) cannot wrap.
    explicit Deadline(DWORD seconds) : start_(::GetTickCount()), limitMs_(seconds * 1000ull) {}
    std::uint64_t leftMs() const {
        const std::uint64_t spent = ::GetTickCount() - start_;  // modulo 2^32: survives the wrap
        // Example: a 10 s limit is 10000 ms; after 12000 ms spent this gives 0, which ends every
        // PumpUntil at once.
        return spent >= limitMs_ ? 0 : limitMs_ - spent;
    }

private:
    DWORD start_;
    std::uint64_t limitMs_;
};

// False when the deadline passed first.
template <class Done>
bool PumpUntil(const Deadline& deadline, Done done) {
    // done() is checked before the first wait, so a condition already true returns at once even
    // with no time left.
    while (!done()) {
        const std::uint64_t left = deadline.leftMs();
        if (left == 0) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 50 ? left : 50), QS_ALLINPUT);
        Pump();
    }
    return true;
}

int Usage(FILE* out) {
    std::fputs(
        "usage: kmscan [--json | --plugin] [--prometheus FILE] [--force] [--timeout SECONDS] [DRIVE...]\n"
        "       kmscan --exclusions [--json]\n"
        "Counts, per fixed drive, the files whose archive attribute is still set\n"
        "(not backed up yet). Without DRIVE, every fixed drive is scanned.\n"
        "  --json        print a JSON array instead of a table\n"
        "  --plugin      print one monitoring-plugin status line with performance\n"
        "                data; exit 0 OK, 1 WARNING (a drive over a threshold),\n"
        "                3 UNKNOWN (no engine, a failed scan, a timeout)\n"
        "  --prometheus FILE  also write the figures as Prometheus text metrics,\n"
        "                replacing FILE in one step\n"
        "  --force       scan even when the schedule says the figures are current\n"
        "  --timeout S   give up (exit 2) when the scans take longer than S seconds\n"
        "                (default 86400: a day)\n"
        "  --exclusions  print what the backup applications' exclusion lists exclude,\n"
        "                one compiled record a line: flags, drive, path, pattern.\n"
        "                Flags: 01 folder and all below, 02 names a folder, 04 file\n"
        "                pattern, 08 whole volume, 10 has a drive, 20 wildcards,\n"
        "                40 pattern applies below the folder too. A path without a\n"
        "                drive is relative to the root of every volume.\n"
        "Exit code: 0 no drive over a threshold, 1 a drive asked for an advise, 2 error\n"
        "(with --plugin: 0, 1, or 3 for an error).\n",
        out);
    // Help asked for goes to stdout and exits 0; a usage error goes to stderr and exits 2.
    return out == stdout ? 0 : 2;
}

// Each step of the unit's numeric value multiplies by 1024: value 3 with unit value 2 gives 3 <<
// 20 = 3145728. The uint32 cast reads a negative long as its 32-bit pattern instead of
// sign-extending it.
std::uint64_t Unscale(long value, TNumberType unit) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)) << (10 * static_cast<int>(unit));
}

struct Row {
    std::string drive;
    long files = 0, filesProtected = 0;
    std::uint64_t bytes = 0, bytesProtected = 0;
    // Share of files not protected, 0 to 100; stays 0 for a drive that reports no files.
    double unprotectedPercent = 0;
    long adviseFlags = 0;
    // Per-drive census result, already mapped from kGroupDone to S_OK.
    HRESULT result = S_OK;
    double lastCensus = 0;  // Unix seconds; 0 = none stored
};

// The sink's connection, let go before the sink (declared earlier) is.
struct Connection {
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    // A zero cookie means Advise never succeeded, so there is nothing to undo.
    ~Connection() {
        if (point && cookie) point->Unadvise(cookie);
    }
};

// Whole seconds, 0 to a bit over 49 days (what the tick count can measure).
bool ParseSeconds(const char* text, DWORD* seconds) {
    // An empty argument is rejected, not read as 0.
    if (!*text) return false;
    unsigned long long value = 0;
    for (const char* p = text; *p; ++p) {
        // Only decimal digits: no sign, space or unit suffix.
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
        // Checked after every digit, so value never grows past one more digit of 4000000; 4000000
        // s is about 46.3 days, and 4000000000 ms stays below 2^32.
        if (value > 4000000) return false;
    }
    *seconds = static_cast<DWORD>(value);
    return true;
}

std::string JsonText(const std::string& ansi) {
    // Re-encoded from the ANSI code page to UTF-8, so bytes of 0x80 and above pass through below
    // as UTF-8 sequences.
    const std::string utf8 = win::ToNarrow(win::ToWide(ansi), CP_UTF8);
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int ShowExclusions(bool json) {
    raredaro::ExclusionList list(raredaro::AnsiCharSet());
    // Below 0 is an error; 1 means no list was found, and the run still prints an empty list and
    // exits 0.
    const std::int32_t result = raredaro::CompileExclusionList(&list);
    if (result < 0) {
        std::fprintf(stderr, "kmscan: compiling the exclusion lists failed (0x%08lX)\n", static_cast<unsigned long>(result));
        return 2;
    }
    if (result == 1) std::fputs("kmscan: no backup application's exclusion list was found\n", stderr);
    if (json) std::printf("[");
    bool first = true;
    for (const raredaro::ExclusionRecord& r : list.records()) {
        const bool drive = (r.flags & raredaro::ExclHasDrive) != 0;
        // The drive is taken as the first two characters of the record's path.
        const std::string letter = drive ? r.path.substr(0, 2) : std::string();
        if (json) {
            // A comma goes before every record except the first, so the array has no trailing
            // comma.
            std::printf("%s\n  {\"flags\": %u, \"drive\": %s, \"path\": %s, \"pattern\": %s}", first ? "" : ",",
                        r.flags, drive ? JsonText(letter).c_str() : "null",
                        r.hasPath ? JsonText(r.path).c_str() : "null",
                        r.hasPattern ? JsonText(r.pattern).c_str() : "null");
        } else {
            // The header comes with the first record, so an empty list prints nothing in table
            // form.
            if (first) std::printf("%-5s %-5s %-40s %s\n", "Flags", "Drive", "Path", "Pattern");
            std::printf("0x%02X  %-5s %-40s %s\n", r.flags, drive ? letter.c_str() : "-",
                        r.hasPath ? r.path.c_str() : "-", r.hasPattern ? r.pattern.c_str() : "-");
        }
        first = false;
    }
    // An empty list prints "[]"; otherwise the closing bracket goes on its own line.
    if (json) std::printf("%s]\n", first ? "" : "\n");
    return 0;
}

struct Options {
    bool json = false, force = false, exclusions = false, plugin = false;
    // Default of one day, in seconds; ParseSeconds caps it at 4000000.
    DWORD timeout = 86400;
    std::string metricsFile;
    // Drives named on the command line, upper-cased; ScanDrives fills it with the fixed drives
    // when it is empty.
    std::vector<char> letters;
};

// What one run found: a row per drive, or why there are none.
struct Scan {
    std::vector<Row> rows;
    std::string failure;  // empty when the engine answered for every drive
    // Stays S_OK while failure is empty; WriteMetrics reports it as keepmark_scan_result.
    HRESULT failureCode = S_OK;
    USHORT percentThreshold = 0, filesThreshold = 0, mbThreshold = 0;  // 0 = off

    void fail(const std::string& what, HRESULT hr) {
        char code[16];
        // The HRESULT printed as eight hex digits, e.g. 0x80070005.
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
        failure = what + " failed (" + code + ")";
        failureCode = hr;
    }
    void timedOut(const char* what, DWORD seconds) {
        failure = "timed out after " + std::to_string(seconds) + " s waiting for " + what;
        // A timeout gets its own nonzero HRESULT, so metrics tell it from success.
        failureCode = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
};

// End of the record's last complete census as Unix seconds, from the
// engine's stored record; 0 when there is none.
double LastCensusTime(const std::wstring& handle) {
    const std::wstring key = L"CLSID\\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}\\Volume\\" + handle;
    HKEY k;
    // No stored record for the handle yields 0, which the metrics read as "none".
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    unsigned char data[8];
    DWORD size = sizeof data;
    const LONG got = ::RegQueryValueExW(k, L"LastUpdateTime", nullptr, nullptr, data, &size);
    ::RegCloseKey(k);
    // Anything but exactly eight bytes is treated as no record.
    if (got != ERROR_SUCCESS || size != 8) return 0;
    std::uint64_t filetime = 0;
    // Assembles the eight bytes least significant first (data[0] is the low byte).
    for (int i = 8; i-- > 0;) filetime = (filetime << 8) | data[i];
    const std::uint64_t unixEpoch = 116444736000000000ull;  // 1970-01-01 as a FILETIME
    // A FILETIME counts 100 ns steps, so dividing the difference by 10000000 gives whole seconds:
    // one 10000000 past the epoch is 1 s. Earlier values give 0.
    return filetime <= unixEpoch ? 0 : static_cast<double>((filetime - unixEpoch) / 10000000ull);
}

// Drives the engine as the tray program does and gathers each drive's figures.
void ScanDrives(Options& o, Scan* scan) {
    // One deadline shared by every wait below, so the timeout limits the whole run, not each wait.
    const Deadline deadline(o.timeout);
    // Declared first, so that it outlives every COM object that may still
    // hold it, whichever way this function ends.
    EventSink sink;
    ComPtr<IOKMTrigger> trigger;
    HRESULT hr = ::CoCreateInstance(CLSID_TriggerRaredaroWarning, nullptr, CLSCTX_INPROC_SERVER, IID_IOKMTrigger,
                                    trigger.putVoid());
    // Each early return leaves rows empty and failure set; Run then prints the failure and exits
    // 2, or 3 with --plugin.
    if (FAILED(hr)) return scan->fail("creating the engine (is raredaro.dll registered?)", hr);
    ComPtr<IOKMStorageVolume> volumes;
    if (FAILED(hr = trigger.queryInterface(IID_IOKMStorageVolume, &volumes))) return scan->fail("IOKMStorageVolume", hr);
    ComPtr<IConnectionPointContainer> container;
    // Declared after the sink, so its destructor calls Unadvise before the sink is destroyed.
    Connection connection;
    if (FAILED(hr = trigger.queryInterface(IID_IConnectionPointContainer, &container)) ||
        FAILED(hr = container->FindConnectionPoint(DIID__IOKMTriggerEvents, connection.point.put())))
        return scan->fail("finding the event connection point", hr);
    if (FAILED(hr = connection.point->Advise(&sink, &connection.cookie)))
        return scan->fail("connecting to the events", hr);

    // A reference, so the fixed drives found below also drive the gathering loop.
    std::vector<char>& letters = o.letters;
    std::vector<std::wstring> handles;
    if (letters.empty()) {
        // Every fixed drive, as the tray program does; the group ends with TEEnd.
        char root[] = "A:\\";
        for (char c = 'A'; c <= 'Z'; ++c) {
            root[0] = c;
            // Only drive letters whose root reports DRIVE_FIXED are kept.
            if (::GetDriveTypeA(root) == DRIVE_FIXED) letters.push_back(c);
        }
        // With no fixed drive nothing is started and no rows come out; the plugin line then says
        // "no fixed drive".
        if (!letters.empty()) {
            // Starts the whole group, force or not; the wait below ends when the sink sees TEEnd.
            if (FAILED(hr = trigger->TInitialize(0, o.force ? 1 : 0))) return scan->fail("TInitialize", hr);
            if (!PumpUntil(deadline, [&] { return sink.ended != 0; })) return scan->timedOut("the scans", o.timeout);
        }
    } else {
        for (char c : letters) {
            const wchar_t root[] = {static_cast<wchar_t>(c), L':', L'\\', 0};
            Bstr volume(root);
            Bstr handle;
            // Selects the drive the following TStart works on; the TStart hands back the handle
            // that the events carry.
            if (FAILED(hr = volumes->SetVolume(volume.get(), nullptr))) return scan->fail("SetVolume", hr);
            if (FAILED(hr = trigger->TStart(handle.put(), o.force ? 1 : 0, TRUE))) return scan->fail("TStart", hr);
            handles.push_back(handle.str());
        }
        // sink.drives[h] may add an empty entry for a handle not yet reported; it stays not done
        // until TEDone comes.
        if (!PumpUntil(deadline, [&] {
                for (const auto& h : handles)
                    if (!sink.drives[h].done) return false;
                return true;
            }))
            return scan->timedOut("the scans", o.timeout);
        // An advise is posted after its TEDone and may still be on its way.
        // The worker handles records one after another, so once it reports
        // the last record again (disabled, so from its stored figures), every
        // earlier advise is already queued here.
        Bstr last(handles.back());
        // Disabling the last record makes the next start report it from its stored figures;
        // onEvent then counts the start as a restart and keeps its first result.
        if (FAILED(hr = trigger->TDisable(last.get(), TRUE))) return scan->fail("TDisable", hr);
        const wchar_t root[] = {static_cast<wchar_t>(letters.back()), L':', L'\\', 0};
        Bstr volume(root);
        if (FAILED(hr = volumes->SetVolume(volume.get(), nullptr))) return scan->fail("SetVolume", hr);
        if (FAILED(hr = trigger->TStart(nullptr, 0, FALSE))) return scan->fail("TStart", hr);
        // Once the restart arrives, every earlier advise has been delivered, so the figures
        // gathered next include them.
        if (!PumpUntil(deadline, [&] { return sink.restarts > 0; })) return scan->timedOut("the last advise", o.timeout);
    }
    // Drains any event still queued before the figures are read.
    Pump();

    // Gather the figures of every record the events named.
    for (char c : letters) {
        const wchar_t rootText[] = {static_cast<wchar_t>(c), L':', L'\\', 0};
        Bstr root(rootText);
        Bstr handle;
        // Selecting the drive again returns its record's handle, which keys the sink's map in both
        // modes.
        if (FAILED(hr = volumes->SetVolume(root.get(), handle.put()))) return scan->fail("SetVolume", hr);
        Row row;
        row.drive = std::string(1, c) + ":";
        unsigned char known = 0;
        long bytes = 0, bytesProtected = 0;
        TNumberType bytesUnit = NTBytes, protectedUnit = NTBytes;
        if (FAILED(hr = volumes->Raredaro(handle.get(), nullptr, &known, &row.files, &row.filesProtected, &bytes,
                                          &bytesUnit, &bytesProtected, &protectedUnit)))
            return scan->fail("Raredaro", hr);
        row.bytes = Unscale(bytes, bytesUnit);
        row.bytesProtected = Unscale(bytesProtected, protectedUnit);
        // Example: 200 files with 150 protected gives 100 × 50 / 200 = 25.0 percent; with 0 files
        // the division is skipped.
        if (row.files > 0) row.unprotectedPercent = 100.0 * (row.files - row.filesProtected) / row.files;
        // A handle that no event named gets a default entry: S_OK and no advise flags.
        const DriveResult& d = sink.drives[handle.str()];
        row.adviseFlags = d.adviseFlags;
        row.result = d.result == kGroupDone ? S_OK : d.result;
        row.lastCensus = LastCensusTime(handle.str());
        scan->rows.push_back(row);
    }
    // The engine's thresholds, read once after the rows, are used by the plugin line and the
    // metrics.
    volumes->GetPercentFilesThreshold(&scan->percentThreshold);
    volumes->GetFilesThreshold(&scan->filesThreshold);
    volumes->GetMBThreshold(&scan->mbThreshold);
}

void PrintReport(const Scan& scan, bool json) {
    const std::vector<Row>& rows = scan.rows;
    if (json) {
        std::printf("[");
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            // result goes out as a signed long, so a failed HRESULT shows as a negative number.
            std::printf(
                "%s\n  {\"drive\": \"%s\", \"files\": %ld, \"files_protected\": %ld, \"bytes\": %llu, "
                "\"bytes_protected\": %llu, \"unprotected_percent\": %.1f, \"advise_flags\": %ld, \"result\": %ld}",
                i ? "," : "", r.drive.c_str(), r.files, r.filesProtected, static_cast<unsigned long long>(r.bytes),
                static_cast<unsigned long long>(r.bytesProtected), r.unprotectedPercent, r.adviseFlags,
                static_cast<long>(r.result));
        }
        std::printf("%s]\n", rows.empty() ? "" : "\n");
    } else {
        std::printf("%-6s %10s %10s %16s %16s %12s %7s\n", "Drive", "Files", "Protected", "Bytes", "ProtectedBytes",
                    "Unprotected", "Advise");
        for (const Row& r : rows) {
            std::printf("%-6s %10ld %10ld %16llu %16llu %11.1f%% %7ld", r.drive.c_str(), r.files, r.filesProtected,
                        static_cast<unsigned long long>(r.bytes), static_cast<unsigned long long>(r.bytesProtected),
                        r.unprotectedPercent, r.adviseFlags);
            // Only a failed census gets the note; kGroupDone rows have already become S_OK.
            if (FAILED(r.result)) std::printf("  scan failed (0x%08lX)", static_cast<unsigned long>(r.result));
            std::printf("\n");
        }
    }
}

// 0 means off and gives an empty field, so the warning slot of the performance data stays blank.
std::string Threshold(USHORT value) { return value ? std::to_string(value) : std::string(); }

// One status line in the monitoring plugins' convention; returns its exit
// code: 0 OK, 1 WARNING (a drive over one of the engine's thresholds), 3
// UNKNOWN (no figures, or a census failed). The engine knows no critical level.
int PrintPluginLine(const Scan& scan) {
    // A run-level failure means no figures at all, so the line carries only the reason.
    if (!scan.failure.empty()) {
        std::printf("KEEPMARK UNKNOWN - %s\n", scan.failure.c_str());
        return 3;
    }
    std::string failed, over, all, perf;
    char text[160];
    for (const Row& r : scan.rows) {
        const long unprotectedFiles = r.files - r.filesProtected;
        // Unprotected bytes shifted down to whole MiB: 5242880 bytes gives 5.
        const unsigned long long unprotectedMb = (r.bytes - r.bytesProtected) >> 20;
        // A failed drive is listed and left out of the performance data.
        if (FAILED(r.result)) {
            std::snprintf(text, sizeof text, "%s%s census failed (0x%08lX)", failed.empty() ? "" : ", ",
                          r.drive.c_str(), static_cast<unsigned long>(r.result));
            failed += text;
            continue;
        }
        std::snprintf(text, sizeof text, "%s%s %.1f%% unprotected", "", r.drive.c_str(), r.unprotectedPercent);
        (all.empty() ? all : all += ", ") += text;
        // Any advise bit puts the drive among those over a threshold.
        if (r.adviseFlags) (over.empty() ? over : over += ", ") += text;
        const char letter = r.drive[0];
        // Performance data in the plugins' form 'label'=value;warn;crit;min;max, with warn from
        // the engine's threshold and crit always empty.
        std::snprintf(text, sizeof text, " '%c_unprotected_pct'=%.1f%%;%s;;0;100", letter, r.unprotectedPercent,
                      Threshold(scan.percentThreshold).c_str());
        perf += text;
        std::snprintf(text, sizeof text, " '%c_unprotected_files'=%ld;%s;;0", letter, unprotectedFiles,
                      Threshold(scan.filesThreshold).c_str());
        perf += text;
        std::snprintf(text, sizeof text, " '%c_unprotected_mb'=%lluMB;%s;;0", letter, unprotectedMb,
                      Threshold(scan.mbThreshold).c_str());
        perf += text;
    }
    // A failed census outranks a warning, and a warning outranks OK; CRITICAL (2) is never chosen.
    const int code = !failed.empty() ? 3 : !over.empty() ? 1 : 0;
    static const char* const kState[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    const std::string& summary = code == 3 ? failed : code == 1 ? over : all;
    // Performance data, when there is any, follows the summary after " |".
    std::printf("KEEPMARK %s - %s%s%s\n", kState[code], summary.empty() ? "no fixed drive" : summary.c_str(),
                perf.empty() ? "" : " |", perf.c_str());
    return code;
}

// The text exposition format, written beside the target and renamed over it,
// so that a collector reading it never sees half a file.
bool WriteMetrics(const std::string& path, const Scan& scan) {
    std::string out;
    char line[256];
    // Writes the HELP and TYPE lines that head one metric family; every family here is a gauge.
    auto metric = [&](const char* name, const char* help) {
        std::snprintf(line, sizeof line, "# HELP %s %s\n# TYPE %s gauge\n", name, help, name);
        out += line;
    };
    auto sample = [&](const char* name, const std::string& labels, double value) {
        // %.17g keeps enough digits for any double to read back unchanged, including large byte
        // counts.
        std::snprintf(line, sizeof line, "%s%s %.17g\n", name, labels.c_str(), value);
        out += line;
    };
    metric("keepmark_up", "1 when the engine answered for every drive in time.");
    // Written even for a failed run, so a collector sees 0 instead of stale figures.
    sample("keepmark_up", "", scan.failure.empty() ? 1 : 0);
    metric("keepmark_scan_result", "Result code of the run: 0, or the failure's HRESULT.");
    sample("keepmark_scan_result", "", static_cast<long>(scan.failureCode));
    metric("keepmark_threshold_percent", "Unprotected share of files that asks for a backup, percent; 0 = off.");
    sample("keepmark_threshold_percent", "", scan.percentThreshold);
    metric("keepmark_threshold_files", "Unprotected files that ask for a backup; 0 = off.");
    sample("keepmark_threshold_files", "", scan.filesThreshold);
    metric("keepmark_threshold_megabytes", "Unprotected megabytes that ask for a backup; 0 = off.");
    sample("keepmark_threshold_megabytes", "", scan.mbThreshold);
    const struct {
        const char* name;
        const char* help;
        double (*value)(const Row&);
    } perDrive[] = {
        {"keepmark_files", "Files on the drive.", [](const Row& r) { return double(r.files); }},
        {"keepmark_files_protected", "Files that need no backup.", [](const Row& r) { return double(r.filesProtected); }},
        {"keepmark_bytes", "Used bytes of the drive.", [](const Row& r) { return double(r.bytes); }},
        {"keepmark_bytes_protected", "Allocated bytes that need no backup.",
         [](const Row& r) { return double(r.bytesProtected); }},
        {"keepmark_census_result", "Result code of the drive's census: 0, 1 (figures still current), or an HRESULT.",
         [](const Row& r) { return double(static_cast<long>(r.result)); }},
        {"keepmark_last_census_timestamp_seconds", "End of the drive's last complete census, Unix time; 0 = none.",
         [](const Row& r) { return r.lastCensus; }},
    };
    for (const auto& m : perDrive) {
        // Without rows the per-drive families are left out entirely rather than written as headers
        // with no samples.
        if (scan.rows.empty()) break;
        metric(m.name, m.help);
        for (const Row& r : scan.rows) sample(m.name, "{drive=\"" + r.drive + "\"}", m.value(r));
    }
    if (!scan.rows.empty()) {
        metric("keepmark_threshold_exceeded", "1 when the drive is over the threshold.");
        static const char* const kKinds[] = {"percent", "files", "megabytes"};
        for (const Row& r : scan.rows)
            for (int k = 0; k < 3; ++k)
                sample("keepmark_threshold_exceeded",
                       "{drive=\"" + r.drive + "\",threshold=\"" + kKinds[k] + "\"}", (r.adviseFlags >> k) & 1);
    }

    // The temporary file sits beside the target, on the same volume, so the rename below can
    // replace the target in one step.
    const std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The file is closed before it is renamed; on a failed close, a short write or a failed rename
    // the temporary file is deleted and the target is left as it was.
    if (std::fclose(f) != 0 || !written ||
        !::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

int Run(int argc, char** argv) {
    Options o;
    // --plugin is found first, so even an error in an earlier argument comes out as a plugin
    // status line.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--plugin")) o.plugin = true;
    // A plugin's every answer is a status line; a usage error is UNKNOWN.
    auto usageError = [&](const char* message) {
        if (o.plugin) {
            std::printf("KEEPMARK UNKNOWN - %s\n", message);
            return 3;
        }
        std::fprintf(stderr, "kmscan: %s\n", message);
        return Usage(stderr);
    };
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--json")) {
            o.json = true;
        } else if (!std::strcmp(a, "--force")) {
            o.force = true;
        } else if (!std::strcmp(a, "--plugin")) {
        } else if (!std::strcmp(a, "--timeout")) {
            // The value is consumed only when it parses; otherwise the run stops with a usage
            // error.
            if (i + 1 >= argc || !ParseSeconds(argv[i + 1], &o.timeout))
                return usageError("--timeout needs a number of seconds");
            ++i;
        } else if (!std::strcmp(a, "--prometheus")) {
            // An empty file name is refused here rather than failing later at the write.
            if (i + 1 >= argc || !*argv[i + 1]) return usageError("--prometheus needs a file name");
            o.metricsFile = argv[++i];
        } else if (!std::strcmp(a, "--exclusions")) {
            o.exclusions = true;
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h") || !std::strcmp(a, "/?")) {
            return Usage(stdout);
        } else if (std::isalpha(static_cast<unsigned char>(a[0])) &&
                   (a[1] == 0 || (a[1] == ':' && (a[2] == 0 || (a[2] == '\\' && a[3] == 0))))) {
            o.letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(a[0]))));
        } else {
            return usageError((std::string("unknown argument ") + a).c_str());
        }
    }

    if (o.exclusions) {
        // --exclusions allows only --json beside it.
        if (o.force || o.plugin || !o.letters.empty() || !o.metricsFile.empty())
            return usageError("--exclusions scans nothing: no drive, no --force, --plugin or --prometheus");
        return ShowExclusions(o.json);
    }
    if (o.plugin && o.json) return usageError("--plugin prints a status line, not JSON");

    Scan scan;
    // May fill o.letters with the fixed drives; rows and failure come back in scan.
    ScanDrives(o, &scan);
    int code;
    if (o.plugin) {
        code = PrintPluginLine(scan);
    } else if (!scan.failure.empty()) {
        std::fprintf(stderr, "kmscan: %s\n", scan.failure.c_str());
        code = 2;
    } else {
        PrintReport(scan, o.json);
        bool advised = false, failed = false;
        for (const Row& r : scan.rows) {
            advised |= r.adviseFlags != 0;
            failed |= FAILED(r.result);
        }
        // A failed census (exit 2) outranks an advise (exit 1).
        code = failed ? 2 : advised ? 1 : 0;
    }
    // The metrics file is written even after a failure, so it records keepmark_up 0 and the
    // failure's code.
    if (!o.metricsFile.empty() && !WriteMetrics(o.metricsFile, scan)) {
        std::fprintf(stderr, "kmscan: cannot write %s (error %lu)\n", o.metricsFile.c_str(), ::GetLastError());
        // A file that cannot be written turns any earlier exit code into an error: 3 with
        // --plugin, otherwise 2.
        code = o.plugin ? 3 : 2;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // A single-threaded apartment; the events that come on this thread are delivered through the
    // message pumping above.
    if (FAILED(::CoInitialize(nullptr))) return 2;
    int code;
    try {
        code = Run(argc, argv);
    } catch (...) {
        std::fputs("kmscan: unexpected failure\n", stderr);
        code = 2;
    }
    ::CoUninitialize();
    // By now Run has returned and its COM objects, released in ScanDrives, are gone before
    // CoUninitialize.
    return code;
}
