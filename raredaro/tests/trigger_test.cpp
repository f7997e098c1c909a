// The trigger through COM under Wine: events, records, settings, registry;
// and, linked in, its events for the system's event log (whose seam is per
// module). D: is a small fixture volume made by the test; the engine is
// registered afresh before each test, which also discards stored records,
// settings and event states.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "kmevents.h"  // made by windmc
#include "raredaro.h"  // made by widl
#include "raredaro/trigger.h"
#include "tests/support/recording_event_reporter.h"
#include "tests/support/win_test_support.h"
#include "win32/bstr.h"
#include "win32/com_module.h"
#include "win32/com_ptr.h"
#include "win32/event_sink.h"
#include "win32/handle.h"
#include "win32/registration.h"
#include "win32/strings.h"
#include "win32/sync.h"

using win::Bstr;
using win::ComPtr;

namespace raredaro {
// The flag of the engine's own object: the test is built from the same
// definition, so it can hold it as a stuck holder would.
struct TriggerTestAccess {
    static BusyFlag& busy(IOKMTrigger* trigger) { return static_cast<Trigger*>(trigger)->busy_; }
};
}  // namespace raredaro

namespace {

const wchar_t kClsidKey[] = L"CLSID\\{5DC98F2D-9109-11D3-9EC5-0050041C9F05}";
constexpr long kGroupDone = 0x2000A001;
std::wstring g_dllPath;

struct Event {
    DISPID id;
    std::wstring handle;
    long value;  // TEDone result, TEProgress value, TEAdvise flags, TEEnd flags
    std::wstring advise;
    DWORD thread;
};

class Sink final : public win::EventSink {
public:
    Sink() : win::EventSink(DIID__IOKMTriggerEvents) {}

    void onEvent(DISPID id, WORD flags, const DISPPARAMS& p) override {
        EXPECT_EQ(DISPATCH_METHOD, flags);
        auto arg = [&](UINT i) -> const VARIANT& { return argument(p, i); };
        Event e{id, L"", 0, L"", ::GetCurrentThreadId()};
        switch (id) {
            case 1:
                EXPECT_EQ(4u, p.cArgs);
                EXPECT_EQ(VT_I4, arg(2).vt);
                e.handle = arg(0).bstrVal;
                e.advise = arg(1).bstrVal;
                e.value = arg(3).lVal;
                break;
            case 2:
                EXPECT_EQ(VT_I4, arg(1).vt);
                e.handle = arg(0).bstrVal;
                e.value = arg(1).lVal;
                break;
            case 3:
                EXPECT_EQ(VT_I2, arg(1).vt);
                e.handle = arg(0).bstrVal;
                e.value = arg(1).iVal;
                break;
            case 4:
                e.handle = arg(0).bstrVal;
                break;
            case 5:
                e.value = arg(0).lVal;
                break;
        }
        {
            win::ScopedLock lock(mutex);
            events.push_back(e);
        }
        if (onEventSeen) onEventSeen(e);
    }
    void clear() {
        win::ScopedLock lock(mutex);
        events.clear();
    }
    std::vector<Event> snapshot() {
        win::ScopedLock lock(mutex);
        return events;
    }
    size_t count(DISPID id) {
        size_t n = 0;
        for (const auto& e : snapshot()) n += e.id == id;
        return n;
    }
    // Event names in order, progress values in between: "S P0 P1000 D0 A1";
    // only those of one record when a handle is given.
    std::string trace(const std::wstring& handle = std::wstring()) {
        std::string t;
        for (const auto& e : snapshot()) {
            if (!handle.empty() && e.handle != handle) continue;
            if (!t.empty()) t += ' ';
            switch (e.id) {
                case 1: t += "A" + std::to_string(e.value); break;
                case 2: t += "D" + std::to_string(e.value); break;
                case 3: t += "P" + std::to_string(e.value); break;
                case 4: t += "S"; break;
                case 5: t += "E" + std::to_string(e.value); break;
            }
        }
        return t;
    }

    win::CriticalSection mutex;
    std::vector<Event> events;
    std::function<void(const Event&)> onEventSeen;
};

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 30000) {
    return kmtest::PumpUntil(done, timeoutMs);
}

// Lets posted advises arrive: pumps for a moment without waiting on anything.
void Drain(DWORD ms = 300) { kmtest::PumpFor(ms); }

void MakeFile(const std::wstring& path, DWORD size) {
    win::Handle f(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f.valid());
    std::vector<char> data(size, 'x');
    DWORD written;
    if (size) ::WriteFile(f.get(), data.data(), size, &written, nullptr);
}

std::wstring StoredVolumeKey(const std::wstring& handle) { return std::wstring(kClsidKey) + L"\\Volume\\" + handle; }

void SetRegistryValue(const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    win::RegKey k;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClsidKey) + L"\\" + subkey).c_str(), 0,
                                               nullptr, 0, KEY_WRITE, nullptr, k.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(k.get(), name, 0, type, static_cast<const BYTE*>(data), size));
}

std::uint64_t UsedBytesOfD() {
    ULARGE_INTEGER available, total, free;
    EXPECT_TRUE(::GetDiskFreeSpaceExA("D:\\", &available, &total, &free));
    return total.QuadPart - available.QuadPart;
}

const std::string kAbort = "D" + std::to_string(static_cast<long>(E_ABORT));

std::wstring StringValue(const std::wstring& key, const wchar_t* name, DWORD* type, DWORD* size) {
    win::RegKey k;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, k.put()) != ERROR_SUCCESS) return L"<no key>";
    BYTE data[512] = {};
    *size = sizeof data - 2;
    if (::RegQueryValueExW(k.get(), name, nullptr, type, data, size) != ERROR_SUCCESS) return L"<no value>";
    return reinterpret_cast<wchar_t*>(data);
}

class Engine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::CreateDirectoryW(L"D:\\Documents", nullptr);
        ::CreateDirectoryW(L"D:\\Documents\\Old", nullptr);
        MakeFile(L"D:\\readme.txt", 10);
        MakeFile(L"D:\\Documents\\letter.doc", 5000);
        MakeFile(L"D:\\Documents\\Old\\notes.txt", 0);
    }

    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(::CoInitialize(nullptr));
        module_.reset(::LoadLibraryW(g_dllPath.c_str()));
        ASSERT_TRUE(module_.valid()) << "cannot load the engine";
        auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(module_.get(), "DllRegisterServer"));
        ASSERT_HRESULT_SUCCEEDED(reg());  // a clean slate: no records, default settings
    }
    void TearDown() override {
        for (auto& t : triggers_) t.disconnect();
        triggers_.clear();
        sinks_.clear();
        module_.reset();
        ::CoUninitialize();
    }

    struct Connected {
        ComPtr<IOKMTrigger> trigger;
        ComPtr<IOKMStorageVolume> volume;
        ComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        void disconnect() {
            if (point) point->Unadvise(cookie);
            point.reset();
            volume.reset();
            trigger.reset();
        }
    };

    Sink& newSink() { return sinks_.emplace_back(); }

    // inProcess: the engine's code linked into this test, so that its events
    // for the system's log reach the reporter this process installs.
    Connected& create(Sink* sink, bool inProcess = false) {
        Connected c;
        if (inProcess) {
            win::ComModule::setInstance(::GetModuleHandleW(nullptr));
            EXPECT_HRESULT_SUCCEEDED(raredaro::Trigger::create(nullptr, IID_IOKMTrigger, c.trigger.putVoid()));
        } else {
            EXPECT_HRESULT_SUCCEEDED(::CoCreateInstance(CLSID_TriggerRaredaroWarning, nullptr, CLSCTX_INPROC_SERVER,
                                                        IID_IOKMTrigger, c.trigger.putVoid()));
        }
        EXPECT_HRESULT_SUCCEEDED(c.trigger.queryInterface(IID_IOKMStorageVolume, &c.volume));
        ComPtr<IConnectionPointContainer> container;
        EXPECT_HRESULT_SUCCEEDED(c.trigger.queryInterface(IID_IConnectionPointContainer, &container));
        EXPECT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID__IOKMTriggerEvents, c.point.put()));
        if (sink) {
            EXPECT_HRESULT_SUCCEEDED(c.point->Advise(sink, &c.cookie));
        }
        triggers_.push_back(c);
        return triggers_.back();
    }

    std::wstring start(Connected& c, const wchar_t* drive, long force) {
        Bstr volume(drive), handle;
        EXPECT_HRESULT_SUCCEEDED(c.volume->SetVolume(volume.get(), nullptr));
        EXPECT_HRESULT_SUCCEEDED(c.trigger->TStart(handle.put(), force, TRUE));
        return handle.str();
    }

    win::Module module_;
    std::list<Connected> triggers_;  // references stay valid
    std::list<Sink> sinks_;          // outlive the connections to them
};

TEST_F(Engine, ScannedRecordReportsStartProgressDoneThenAdvise) {
    Sink& sink = newSink();
    Connected& c = create(&sink);
    const std::wstring handle = start(c, L"D:\\", TRUE);
    EXPECT_EQ(38u, handle.size());
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
    // All files carry the archive bit here: everything is unprotected, over 15 %.
    EXPECT_EQ("S P0 P1000 D0 A1", sink.trace());
    for (const auto& e : sink.snapshot()) {
        EXPECT_EQ(::GetCurrentThreadId(), e.thread);
        EXPECT_EQ(handle, e.handle);
    }
    EXPECT_EQ(L"{E2F2B592-B326-11D3-B22A-00C04F68FC09}", sink.snapshot().back().advise);

    Bstr h(handle), volume;
    unsigned char known = 0;
    long files = 0, safe = -1, bytes = 0, safeBytes = -1;
    TNumberType bytesUnit, safeUnit;
    ASSERT_HRESULT_SUCCEEDED(
        c.volume->Raredaro(h.get(), volume.put(), &known, &files, &safe, &bytes, &bytesUnit, &safeBytes, &safeUnit));
    EXPECT_EQ(100, known);
    EXPECT_EQ(3, files);
    EXPECT_EQ(0, safe);
    EXPECT_EQ(0, safeBytes);
    EXPECT_EQ(L"D:\\", volume.str());
}

TEST_F(Engine, SecondStartKeepsTheRecordAndIsNotDue) {
    Sink& sink = newSink();
    Connected& c = create(&sink);
    const std::wstring first = start(c, L"d:", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
    sink.events.clear();
    const std::wstring second = start(c, L"D:\\anything", FALSE);
    EXPECT_EQ(first, second);
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
    EXPECT_EQ("S D1 A1", sink.trace());  // from the stored figures: no progress
}

TEST_F(Engine, CancelDuringTheWalkAbortsAndDropsTheRecord) {
    Sink& sink = newSink();
    Connected& c = create(&sink);
    std::wstring handle;
    sink.onEventSeen = [&](const Event& e) {
        if (e.id == 3 && e.value == 0) {  // the walk is about to begin
            Bstr h(e.handle);
            EXPECT_EQ(S_OK, c.trigger->TCancel(h.get()));
        }
    };
    handle = start(c, L"D:\\", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return sink.count(2) == 1; }));
    EXPECT_EQ("S P0 D" + std::to_string(static_cast<long>(E_ABORT)), sink.trace());
    Bstr h(handle), advise;
    ASSERT_TRUE(PumpUntil([&] { return c.trigger->TAdvise(h.get(), advise.put()) == E_INVALIDARG; }));
    EXPECT_EQ(S_FALSE, c.trigger->TCancel(h.get()));
    EXPECT_EQ(S_FALSE, c.trigger->TDisable(h.get(), TRUE));
    // The worker ended with the list; a new start makes a new one and a new record.
    sink.onEventSeen = nullptr;
    EXPECT_NE(handle, start(c, L"D:\\", TRUE));
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
}

TEST_F(Engine, GroupEndsOnlyAfterInitialize) {
    Sink& sink = newSink();
    Connected& c = create(&sink);
    start(c, L"D:\\", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
    Drain();
    EXPECT_EQ(0u, sink.count(5));
    EXPECT_EQ("S P0 P1000 D0 A1", sink.trace());

    // Under the startup zone nothing is due by time: only the forcing while
    // TInitialize runs walks the drives.
    ASSERT_HRESULT_SUCCEEDED(c.volume->SetSchedule(SZStartup, 0, 0));
    // A new object: C: and D: are the fixed drives here, in that order.
    Sink& group = newSink();
    Connected& fresh = create(&group);
    ASSERT_HRESULT_SUCCEEDED(fresh.trigger->TInitialize(0, FALSE));
    ASSERT_TRUE(PumpUntil([&] { return group.count(5) >= 1 && group.count(1) == 2; }, 120000));
    const std::vector<Event> events = group.snapshot();
    std::vector<long> done;
    DWORD endThread = 0;
    for (const auto& e : events) {
        if (e.id == 2) done.push_back(e.value);
        if (e.id == 5) {
            EXPECT_EQ(0, e.value);
            endThread = e.thread;
        }
    }
    ASSERT_EQ(2u, done.size());
    EXPECT_EQ(kGroupDone, done.back());  // the last record completes the group
    EXPECT_NE(kGroupDone, done.front());
    EXPECT_NE(::GetCurrentThreadId(), endThread);  // raised by the worker itself

    Bstr drive(L"D:\\"), handle;
    ASSERT_HRESULT_SUCCEEDED(fresh.volume->SetVolume(drive.get(), handle.put()));
    const std::string groupDone = "D" + std::to_string(kGroupDone);
    EXPECT_EQ("S P0 P1000 " + groupDone + " A1", group.trace(handle.str()));
    group.clear();  // once initialized, a start is not forced: the stored figures
    ASSERT_HRESULT_SUCCEEDED(fresh.trigger->TStart(nullptr, FALSE, TRUE));
    ASSERT_TRUE(PumpUntil([&] { return group.count(1) == 1; }));
    EXPECT_EQ("S " + groupDone + " A1", group.trace(handle.str()));
}

TEST_F(Engine, MethodsRefuseBadInput) {
    Sink& sink = newSink();
    Connected& c = create(&sink);
    Bstr handle, advise;
    EXPECT_EQ(E_NOTIMPL, c.trigger->TRespond(nullptr, APNormal, 0));
    EXPECT_EQ(E_INVALIDARG, c.trigger->TStart(handle.put(), TRUE, FALSE));  // no volume yet
    EXPECT_EQ(nullptr, handle.get());
    Bstr bad(L"1:"), c_drive(L"c:");
    EXPECT_EQ(E_INVALIDARG, c.volume->SetVolume(bad.get(), nullptr));
    EXPECT_EQ(E_INVALIDARG, c.trigger->TStart(handle.put(), TRUE, FALSE));  // the bad text cleared it
    ASSERT_HRESULT_SUCCEEDED(c.volume->SetVolume(c_drive.get(), handle.put()));
    Bstr volume;
    ASSERT_HRESULT_SUCCEEDED(
        c.volume->Raredaro(handle.get(), volume.put(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(L"C:\\", volume.str());
    Bstr unknown(L"{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(E_INVALIDARG, c.trigger->TAdvise(unknown.get(), advise.put()));
    EXPECT_EQ(S_FALSE, c.trigger->TCancel(unknown.get()));
    EXPECT_EQ(E_INVALIDARG,
              c.volume->Raredaro(unknown.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_HRESULT_SUCCEEDED(c.trigger->TAdvise(nullptr, advise.put()));
    EXPECT_EQ(L"{E2F2B592-B326-11D3-B22A-00C04F68FC09}", advise.str());
    EXPECT_EQ(0u, sink.snapshot().size());

    // The dual interface answers by name through the registered type library.
    ComPtr<IDispatch> dispatch;
    ASSERT_HRESULT_SUCCEEDED(c.trigger.queryInterface(IID_IDispatch, &dispatch));
    LPOLESTR name = const_cast<LPOLESTR>(L"TInitialize");
    DISPID id = 0;
    ASSERT_HRESULT_SUCCEEDED(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(4, id);
}

TEST_F(Engine, SettingsAreStoredAsDwordsAndReadBack) {
    Connected& c = create(nullptr);
    ASSERT_HRESULT_SUCCEEDED(c.volume->SetPercentFilesThreshold(15));
    ASSERT_HRESULT_SUCCEEDED(c.volume->SetFilesThreshold(7));
    ASSERT_HRESULT_SUCCEEDED(c.volume->SetMBThreshold(300));
    ASSERT_HRESULT_SUCCEEDED(c.volume->SetSchedule(SZScheduledDays, 5, 9));
    win::RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClsidKey) + L"\\Threshold").c_str(), 0,
                                             KEY_READ, key.put()));
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExW(key.get(), L"PercentFilesThreshold", nullptr, &type,
                                                reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(150u, value);

    Connected& fresh = create(nullptr);  // a new object reads what the first stored
    USHORT percent = 0, files = 0, mb = 0, hours = 0, days = 0;
    TScheduleZone zone = SZHourly;
    fresh.volume->GetPercentFilesThreshold(&percent);
    fresh.volume->GetFilesThreshold(&files);
    fresh.volume->GetMBThreshold(&mb);
    fresh.volume->GetSchedule(&zone, &hours, &days);
    EXPECT_EQ(15, percent);
    EXPECT_EQ(7, files);
    EXPECT_EQ(300, mb);
    EXPECT_EQ(SZScheduledDays, zone);
    EXPECT_EQ(5, hours);
    EXPECT_EQ(9, days);
}

// The second half runs in a child process: records survive the process.
TEST_F(Engine, RecordsPersistAcrossProcessesExactlyAsStored) {
    Sink& sink = newSink();
    Connected& c = create(&sink);
    const std::wstring handle = start(c, L"D:\\", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
    c.disconnect();
    triggers_.clear();

    const std::wstring key = std::wstring(kClsidKey) + L"\\Volume\\" + handle;
    const struct {
        const wchar_t* name;
        DWORD size;
    } sizes[] = {{L"Status", 4}, {L"Index", 1}, {L"Attributes", 4}, {L"BasicAttributes", 4}, {L"LastUpdateTime", 8},
                 {L"Bytes", 8},  {L"BytesRaredaro", 8}, {L"Files", 8}, {L"FilesRaredaro", 8}, {L"ID", 78},
                 {L"Volume", 8}};
    for (const auto& s : sizes) {
        DWORD type = 0, size = 0;
        StringValue(key, s.name, &type, &size);
        EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type) << s.name;
        EXPECT_EQ(s.size, size) << s.name;
    }
    DWORD type, size;
    EXPECT_EQ(handle, StringValue(key, L"ID", &type, &size));

    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + self + L"\" \"" + g_dllPath +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=*DISABLED_ChildFindsTheStoredRecord";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ::SetEnvironmentVariableW(L"KM_EXPECTED_HANDLE", handle.c_str());
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    ::CloseHandle(pi.hThread);
    ::WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hProcess);
    EXPECT_EQ(0u, code);
}

TEST(EngineChild, DISABLED_ChildFindsTheStoredRecord) {
    ASSERT_HRESULT_SUCCEEDED(::CoInitialize(nullptr));
    {
        wchar_t expected[64] = {};
        ::GetEnvironmentVariableW(L"KM_EXPECTED_HANDLE", expected, 64);
        ComPtr<IOKMStorageVolume> volume;
        ASSERT_HRESULT_SUCCEEDED(::CoCreateInstance(CLSID_TriggerRaredaroWarning, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IOKMStorageVolume, volume.putVoid()));
        Bstr drive(L"D:\\"), handle;
        ASSERT_HRESULT_SUCCEEDED(volume->SetVolume(drive.get(), handle.put()));
        EXPECT_EQ(std::wstring(expected), handle.str());
        unsigned char known = 1;
        long files = 0;
        ASSERT_HRESULT_SUCCEEDED(
            volume->Raredaro(handle.get(), nullptr, &known, &files, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(0, known);  // loaded records start as pending
        EXPECT_EQ(3, files);  // with the stored figures
    }
    ::CoUninitialize();
}

// Any user may write the records: each damage is ignored and a fresh record made.
TEST_F(Engine, DamagedStoredRecordGivesAFreshOne) {
    const std::wstring otherId = L"{00000000-1111-2222-3333-444444444444}";
    std::vector<BYTE> otherIdBytes;  // as stored: UTF-16 with its terminator
    for (const wchar_t c : otherId + L'\0') {
        otherIdBytes.push_back(static_cast<BYTE>(c & 0xFF));
        otherIdBytes.push_back(static_cast<BYTE>(c >> 8));
    }
    const struct {
        const wchar_t* name;
        std::vector<BYTE> data;
        DWORD type;
    } damage[] = {
        {L"Bytes", {1, 2, 3, 4}, REG_BINARY},                                  // too short for a 64-bit figure
        {L"ID", std::vector<BYTE>(4100, 'A'), REG_BINARY},                     // larger than any stored text
        {L"ID", {'x', 0, 0, 0}, REG_BINARY},                                   // not a GUID
        {L"ID", otherIdBytes, REG_BINARY},                                     // a GUID, not its key's
        {L"FilesRaredaro", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, REG_BINARY},  // more protected than files
        {L"BytesRaredaro", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, REG_BINARY},  // more protected than bytes
        {L"Status", {0, 0, 0, 0}, REG_DWORD},                                  // the right size, another type
        {L"Files", {3, 0, 0, 0, 0, 0, 0, 0}, REG_QWORD},
    };
    for (const auto& d : damage) {
        Sink& sink = newSink();
        Connected& c = create(&sink);
        const std::wstring good = start(c, L"D:\\", TRUE);
        ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
        c.disconnect();
        triggers_.clear();
        const std::wstring key = std::wstring(kClsidKey) + L"\\Volume\\" + good;
        win::RegKey k;
        ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_WRITE, k.put()));
        ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(k.get(), d.name, 0, d.type, d.data.data(),
                                                  static_cast<DWORD>(d.data.size())));
        k.reset();
        Connected& fresh = create(nullptr);
        Bstr drive(L"D:\\"), got;
        ASSERT_HRESULT_SUCCEEDED(fresh.volume->SetVolume(drive.get(), got.put())) << d.name;
        EXPECT_NE(good, got.str()) << d.name;
        EXPECT_NE(otherId, got.str()) << d.name;
        EXPECT_EQ(38u, got.length()) << d.name;
        fresh.disconnect();
        triggers_.clear();
        win::DeleteKeyTree(HKEY_CLASSES_ROOT, key);
    }
}

TEST_F(Engine, RegistrationWritesTheClassAndDiscardsRecords) {
    DWORD type, size;
    const std::wstring clsid = kClsidKey;
    EXPECT_EQ(L"Archive Scanning Backup Trigger", StringValue(clsid, nullptr, &type, &size));
    EXPECT_EQ(L"Raredaro.TriggerBackup.1", StringValue(clsid + L"\\ProgID", nullptr, &type, &size));
    EXPECT_EQ(L"Raredaro.TriggerBackup", StringValue(clsid + L"\\VersionIndependentProgID", nullptr, &type, &size));
    EXPECT_EQ(L"Apartment", StringValue(clsid + L"\\InprocServer32", L"ThreadingModel", &type, &size));
    EXPECT_EQ(L"{5DC98F20-9109-11D3-9EC5-0050041C9F05}", StringValue(clsid + L"\\TypeLib", nullptr, &type, &size));
    EXPECT_EQ(L"List of schedules", StringValue(clsid + L"\\Schedule", nullptr, &type, &size));
    EXPECT_EQ(L"List of volumes", StringValue(clsid + L"\\Volume", nullptr, &type, &size));
    EXPECT_EQ(L"Raredaro.TriggerBackup.1", StringValue(L"Raredaro.TriggerBackup\\CurVer", nullptr, &type, &size));
    EXPECT_EQ(L"Archive Scanning Backup Trigger", StringValue(L"Raredaro.TriggerBackup.1", nullptr, &type, &size));
    ComPtr<ITypeLib> lib;
    EXPECT_HRESULT_SUCCEEDED(::LoadRegTypeLib(LIBID_RAREDAROLib, 1, 0, 0x0409, lib.put()));

    Sink& sink = newSink();
    Connected& c = create(&sink);
    const std::wstring handle = start(c, L"D:\\", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
    c.disconnect();
    triggers_.clear();
    EXPECT_TRUE(win::KeyExists(HKEY_CLASSES_ROOT, clsid + L"\\Volume\\" + handle));
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(module_.get(), "DllRegisterServer"));
    ASSERT_HRESULT_SUCCEEDED(reg());
    EXPECT_FALSE(win::KeyExists(HKEY_CLASSES_ROOT, clsid + L"\\Volume\\" + handle));
}

TEST_F(Engine, ReleaseDuringACensusEndsTheWorkerCleanly) {
    auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(module_.get(), "DllCanUnloadNow"));
    for (int round = 0; round < 3; ++round) {
        Sink& sink = newSink();
        Connected& c = create(&sink);
        start(c, L"C:\\", TRUE);  // the prefix's system drive: thousands of files
        if (round == 1) PumpUntil([&] { return sink.count(4) == 1; });
        c.disconnect();  // the final release: must neither hang nor leave the worker behind
        triggers_.clear();
        EXPECT_EQ(S_OK, canUnload());
    }
}

// A client may let go of the engine from inside an event: from TEDone, which
// the worker is waiting on, and from TEEnd, which comes on the worker itself.
TEST_F(Engine, LettingGoFromInsideAnEventNeitherHangsNorLeaks) {
    auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(module_.get(), "DllCanUnloadNow"));
    for (DISPID releaseOn : {DISPID{2}, DISPID{5}}) {
        Sink& sink = newSink();
        Connected& c = create(&sink);
        std::atomic<bool> released{false};
        sink.onEventSeen = [&](const Event& e) {
            if (e.id != releaseOn || released) return;
            c.disconnect();
            released = true;
        };
        if (releaseOn == 2)
            start(c, L"D:\\", TRUE);
        else
            ASSERT_HRESULT_SUCCEEDED(c.trigger->TInitialize(0, FALSE));
        ASSERT_TRUE(PumpUntil([&] { return released && canUnload() == S_OK; }, 120000)) << "event " << releaseOn;
        triggers_.clear();
    }
}

// A record cancelled before the worker reached it is answered (TEStart, then
// TEDone with E_ABORT) and dropped; a start meanwhile gets a record of its own,
// and only that one stays stored.
TEST_F(Engine, CancelledBeforeItsPassIsAnsweredAndANewStartGetsItsOwnRecord) {
    Sink& first = newSink();
    Connected& scanOnce = create(&first);
    const std::wstring stored = start(scanOnce, L"D:\\", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return first.count(1) == 1; }));
    scanOnce.disconnect();
    triggers_.clear();

    Sink& sink = newSink();
    Connected& c = create(&sink);
    ASSERT_EQ(S_OK, c.trigger->TDisable(nullptr, TRUE));  // without a handle: the worker picks nothing
    const std::wstring cancelled = start(c, L"D:\\", FALSE);
    EXPECT_EQ(stored, cancelled);
    Bstr h(cancelled);
    ASSERT_EQ(S_OK, c.trigger->TCancel(h.get()));
    const std::wstring fresh = start(c, L"D:\\", TRUE);
    EXPECT_NE(cancelled, fresh);
    EXPECT_EQ(38u, fresh.size());
    Drain();
    EXPECT_EQ("", sink.trace());  // disabled: nothing happens

    ASSERT_EQ(S_OK, c.trigger->TDisable(nullptr, FALSE));
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
    EXPECT_EQ("S " + kAbort, sink.trace(cancelled));
    EXPECT_EQ("S P0 P1000 D0 A1", sink.trace(fresh));
    Bstr advise;
    EXPECT_EQ(E_INVALIDARG, c.trigger->TAdvise(h.get(), advise.put()));
    EXPECT_FALSE(win::KeyExists(HKEY_CLASSES_ROOT, StoredVolumeKey(cancelled)));
    EXPECT_TRUE(win::KeyExists(HKEY_CLASSES_ROOT, StoredVolumeKey(fresh)));
}

// A cancel of everything ends what was asked before it, never a start made
// after it, whenever the worker gets to see the cancel: while the record
// waits for its pass, during its walk, or once it is complete and idle.
TEST_F(Engine, AStartAfterCancellingEverythingRuns) {
    enum When { Waiting, Walking, Idle };
    for (When when : {Waiting, Walking, Idle}) {
        SCOPED_TRACE(when == Waiting ? "waiting" : when == Walking ? "walking" : "idle");
        Sink& sink = newSink();
        Connected& c = create(&sink);
        std::wstring first, fresh;
        auto cancelThenStart = [&] {
            Bstr all(L"");
            EXPECT_EQ(S_OK, c.trigger->TCancel(all.get()));
            fresh = start(c, L"D:\\", TRUE);
        };
        if (when == Waiting) {
            ASSERT_EQ(S_OK, c.trigger->TDisable(nullptr, TRUE));
            first = start(c, L"D:\\", FALSE);
            cancelThenStart();
            ASSERT_EQ(S_OK, c.trigger->TDisable(nullptr, FALSE));
        } else if (when == Walking) {
            sink.onEventSeen = [&](const Event& e) {
                if (e.id == 3 && e.value == 0 && e.handle == first && fresh.empty()) cancelThenStart();
            };
            first = start(c, L"D:\\", TRUE);
        } else {
            first = start(c, L"D:\\", TRUE);
            ASSERT_TRUE(PumpUntil([&] { return sink.count(2) == 1; }));
            sink.clear();
            cancelThenStart();
        }
        ASSERT_TRUE(PumpUntil([&] {
            for (const auto& e : sink.snapshot())
                if (e.id == 2 && !fresh.empty() && e.handle == fresh) return true;
            return false;
        }));
        Drain();
        // While the cancelled record is still listed the start makes a new
        // one. Once idle, the worker may already have dropped it (thread
        // priorities mean little under Wine); the start then brings the
        // stored record back under its own ID, and its pass runs all the same.
        if (when != Idle) {
            EXPECT_NE(first, fresh);
        }
        EXPECT_EQ("S P0 P1000 D0 A1", sink.trace(fresh));
        if (when == Walking) {
            EXPECT_EQ("S P0 " + kAbort, sink.trace(first));
        }
        sink.onEventSeen = nullptr;
        c.disconnect();
    }
}

LRESULT CALLBACK SentMessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) return (*reinterpret_cast<std::function<LRESULT()>*>(lParam))();
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A client may let go of the engine while it handles another thread's sent
// message: the answer to that message is the client's.
TEST_F(Engine, FinalReleaseLeavesOtherThreadsMessagesAlone) {
    auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(module_.get(), "DllCanUnloadNow"));
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &SentMessageProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KmTestSentMessage";
    ::RegisterClassW(&wc);
    win::Window window(::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                         wc.hInstance, nullptr));
    ASSERT_TRUE(window);
    Sink& sink = newSink();
    Connected& c = create(&sink);
    start(c, L"D:\\", TRUE);
    std::function<LRESULT()> letGo = [&] {
        c.disconnect();
        return LRESULT{42};
    };
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> answered{false};
    win::Thread sender([&] {
        answer = ::SendMessageW(window.get(), WM_APP, 0, reinterpret_cast<LPARAM>(&letGo));
        answered = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return answered.load(); }));
    EXPECT_EQ(42, answer.load());
    triggers_.clear();
    EXPECT_EQ(S_OK, canUnload());
}

TEST_F(Engine, OnlyForceOneForces) {
    Sink& sink = newSink();
    Connected& c = create(&sink);
    start(c, L"D:\\", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
    const struct {
        long force;
        const char* trace;
    } cases[] = {{2, "S D1 A1"}, {-1, "S D1 A1"}, {1, "S P0 P1000 D0 A1"}};  // scanned a moment ago: not due
    for (const auto& k : cases) {
        sink.clear();
        start(c, L"D:\\", k.force);
        ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; })) << k.force;
        EXPECT_EQ(k.trace, sink.trace()) << k.force;
    }
}

TEST_F(Engine, ADisabledRecordIsReportedNotScanned) {
    Sink& sink = newSink();
    Connected& c = create(&sink);
    Bstr drive(L"D:\\"), handle;
    ASSERT_HRESULT_SUCCEEDED(c.volume->SetVolume(drive.get(), handle.put()));
    ASSERT_EQ(S_OK, c.trigger->TDisable(handle.get(), TRUE));
    ASSERT_HRESULT_SUCCEEDED(c.trigger->TStart(nullptr, FALSE, FALSE));  // new, so due but for the disable
    ASSERT_TRUE(PumpUntil([&] { return sink.count(2) == 1; }));
    Drain();
    EXPECT_EQ("S D1", sink.trace());  // no figures yet: no advise either
    sink.clear();
    ASSERT_EQ(S_OK, c.trigger->TDisable(handle.get(), FALSE));
    ASSERT_HRESULT_SUCCEEDED(c.trigger->TStart(nullptr, FALSE, FALSE));
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
    EXPECT_EQ("S P0 P1000 D0 A1", sink.trace());
}

// Every setting is read by its value name, and again only when TStart's
// bRefreshThreshold is exactly 1.
TEST_F(Engine, RefreshThresholdRereadsEverySettingByName) {
    Connected& c = create(nullptr);
    Bstr drive(L"D:\\");
    ASSERT_HRESULT_SUCCEEDED(c.volume->SetVolume(drive.get(), nullptr));
    const struct {
        const wchar_t* key;
        const wchar_t* name;
        DWORD value;
    } stored[] = {{L"Threshold", L"PercentFilesThreshold", 250}, {L"Threshold", L"FilesThreshold", 7},
                  {L"Threshold", L"MBThreshold", 300},           {L"Schedule", L"ScheduleZone", SZScheduledDays},
                  {L"Schedule", L"ScheduleHours", 5},            {L"Schedule", L"ScheduleDays", 9}};
    for (const auto& v : stored) SetRegistryValue(v.key, v.name, REG_DWORD, &v.value, sizeof v.value);
    auto settings = [&] {
        USHORT percent = 0, files = 0, mb = 0, hours = 0, days = 0;
        TScheduleZone zone = SZHourly;
        c.volume->GetPercentFilesThreshold(&percent);
        c.volume->GetFilesThreshold(&files);
        c.volume->GetMBThreshold(&mb);
        c.volume->GetSchedule(&zone, &hours, &days);
        return std::vector<long>{percent, files, mb, zone, hours, days};
    };
    for (long refresh : {0L, 2L}) {
        ASSERT_HRESULT_SUCCEEDED(c.trigger->TStart(nullptr, FALSE, refresh));
        EXPECT_EQ((std::vector<long>{15, 0, 0, SZDaily, 0, 0}), settings()) << refresh;
    }
    ASSERT_HRESULT_SUCCEEDED(c.trigger->TStart(nullptr, FALSE, 1));
    EXPECT_EQ((std::vector<long>{25, 7, 300, SZScheduledDays, 5, 9}), settings());
}

// The advise class: a stored AdviseCLSID of up to 80 bytes, the agent's
// class when it is missing or larger, and none at all without the Volume key.
TEST_F(Engine, AdviseClassComesFromTheRegistry) {
    const std::wstring custom = L"{11111111-2222-3333-4444-555555555555}";
    const std::wstring longest = custom + L"X";  // 39 characters and the terminator: 80 bytes
    const std::wstring agent = L"{E2F2B592-B326-11D3-B22A-00C04F68FC09}";
    const struct {
        const char* name;
        std::wstring value;  // stored with its terminator; empty: the Volume key is removed
        std::wstring advise;
    } cases[] = {
        {"custom", custom, custom},
        {"80 bytes", longest, longest},
        {"82 bytes", longest + L"Y", agent},
        {"no Volume key", L"", L""},
    };
    for (const auto& k : cases) {
        if (k.value.empty())
            win::DeleteKeyTree(HKEY_CLASSES_ROOT, std::wstring(kClsidKey) + L"\\Volume");
        else
            SetRegistryValue(L"Volume", L"AdviseCLSID", REG_BINARY, k.value.c_str(),
                             static_cast<DWORD>((k.value.size() + 1) * sizeof(wchar_t)));
        Sink& sink = newSink();
        Connected& c = create(&sink);
        Bstr advise;
        ASSERT_HRESULT_SUCCEEDED(c.trigger->TAdvise(nullptr, advise.put())) << k.name;
        EXPECT_EQ(k.advise, advise.str()) << k.name;
        start(c, L"D:\\", TRUE);
        ASSERT_TRUE(PumpUntil([&] { return sink.count(2) == 1; })) << k.name;
        Drain();
        const std::vector<Event> events = sink.snapshot();
        if (k.advise.empty()) {
            EXPECT_EQ(0u, sink.count(1)) << k.name;
        } else {
            ASSERT_EQ(1u, sink.count(1)) << k.name;
            EXPECT_EQ(k.advise, events.back().advise) << k.name;
        }
        c.disconnect();
        triggers_.clear();
    }
}

// Bytes is the volume's used space as the system reports it (total less what
// is available to the caller); the MB threshold weighs the unprotected part.
TEST_F(Engine, BytesAreTheUsedSpaceAndTheMBThresholdWeighsThem) {
    Connected& settings = create(nullptr);
    ASSERT_HRESULT_SUCCEEDED(settings.volume->SetPercentFilesThreshold(0));
    ASSERT_HRESULT_SUCCEEDED(settings.volume->SetMBThreshold(1));
    Sink& sink = newSink();
    Connected& c = create(&sink);
    const std::uint64_t before = UsedBytesOfD();
    const std::wstring handle = start(c, L"D:\\", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; }));
    const std::uint64_t after = UsedBytesOfD();
    EXPECT_EQ("S P0 P1000 D0 A4", sink.trace());
    Bstr h(handle);
    long bytes = 0;
    TNumberType unit = NTBytes;
    ASSERT_HRESULT_SUCCEEDED(
        c.volume->Raredaro(h.get(), nullptr, nullptr, nullptr, nullptr, &bytes, &unit, nullptr, nullptr));
    const std::uint64_t reported = static_cast<std::uint64_t>(static_cast<std::uint32_t>(bytes)) << (10 * unit);
    // The host's disk is shared: allow for what others wrote meanwhile.
    const std::uint64_t slack = 256ull << 20;
    EXPECT_GE(reported + slack, std::min(before, after));
    EXPECT_LE(reported, std::max(before, after) + slack);
}

// Whole megabytes of the record's used space as its last pass counted it
// (with every file unprotected, all of it), from its scaled figure, exact
// below 2^51 bytes.
std::wstring UsedMegabytes(IOKMStorageVolume* volume, const std::wstring& handle) {
    Bstr h(handle);
    long bytes = 0;
    TNumberType unit = NTBytes;
    EXPECT_HRESULT_SUCCEEDED(volume->Raredaro(h.get(), nullptr, nullptr, nullptr, nullptr, &bytes, &unit, nullptr,
                                              nullptr));
    const unsigned long long value = static_cast<unsigned long>(bytes);
    return std::to_wstring(unit >= NTMegaBytes ? value << (10 * (unit - NTMegaBytes)) : value >> (10 * (2 - unit)));
}

using kmtest::ReportedEvent;
using Reported = std::vector<ReportedEvent>;

TEST_F(Engine, EachChangeOfAVolumeGoesToTheEventLogOnceWithItsFigures) {
    kmtest::RecordingEventReporter events;
    Sink& sink = newSink();
    Connected& c = create(&sink, true);
    // Every file of D: is unprotected: 100 % of its 3 files and all its used space.
    const struct {
        const char* what;
        void (*change)(IOKMStorageVolume*);
        DWORD id;  // 0: no event
        const wchar_t* threshold;
    } steps[] = {
        {"the default percent threshold", [](IOKMStorageVolume*) {}, KM_EVENT_OVER_PERCENT, L"15.0"},
        {"the same figures again", [](IOKMStorageVolume*) {}, 0, nullptr},
        {"a files threshold below them", [](IOKMStorageVolume* v) { v->SetFilesThreshold(2); }, KM_EVENT_OVER_FILES,
         L"2"},
        {"a megabytes threshold below them", [](IOKMStorageVolume* v) { v->SetMBThreshold(1); }, KM_EVENT_OVER_MB,
         L"1"},
        {"the files threshold above them: still over the others",
         [](IOKMStorageVolume* v) { v->SetFilesThreshold(3); }, 0, nullptr},
        {"every threshold off",
         [](IOKMStorageVolume* v) {
             v->SetPercentFilesThreshold(0);
             v->SetFilesThreshold(0);
             v->SetMBThreshold(0);
         },
         KM_EVENT_BACK_UNDER, nullptr},
        {"still under", [](IOKMStorageVolume*) {}, 0, nullptr},
        {"over again", [](IOKMStorageVolume* v) { v->SetPercentFilesThreshold(50); }, KM_EVENT_OVER_PERCENT, L"50.0"},
    };
    size_t passes = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(c.volume.get());
        const std::wstring handle = start(c, L"D:\\", TRUE);
        ++passes;
        // Reported before the record's TEDone: nothing more is on its way.
        ASSERT_TRUE(PumpUntil([&] { return sink.count(2) == passes; }));
        Reported expected;
        if (step.id) {
            std::vector<std::wstring> inserts = {L"D:\\", L"100.0", L"3", UsedMegabytes(c.volume.get(), handle)};
            if (step.threshold) inserts.push_back(step.threshold);
            const WORD type = step.id == KM_EVENT_BACK_UNDER ? EVENTLOG_INFORMATION_TYPE : EVENTLOG_WARNING_TYPE;
            expected.push_back({type, step.id, inserts});
        }
        EXPECT_EQ(expected, events.take());
    }
}

TEST_F(Engine, EnginesSeeingOneChangeReportItOnce) {
    // As every session's kmtray and kmscan do: each counts D: and finds it
    // over, but only the one that changes the stored state reports it.
    kmtest::RecordingEventReporter events;
    Sink& first = newSink();
    Sink& second = newSink();
    Connected& a = create(&first, true);
    Connected& b = create(&second, true);
    start(a, L"D:\\", TRUE);
    start(b, L"D:\\", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return first.count(2) == 1 && second.count(2) == 1; }));
    const Reported reported = events.take();
    ASSERT_EQ(1u, reported.size());
    EXPECT_EQ(KM_EVENT_OVER_PERCENT, reported[0].id);
    // One started later, not due, reports the stored figures: the same state.
    Sink& third = newSink();
    start(create(&third, true), L"D:\\", FALSE);
    ASSERT_TRUE(PumpUntil([&] { return third.count(2) == 1; }));
    EXPECT_EQ("S D1", third.trace().substr(0, 4)) << "not due: reported from the stored figures";
    EXPECT_EQ(Reported(), events.take());
}

TEST_F(Engine, AVolumeNotCountedYetIsNotReportedBackUnder) {
    kmtest::RecordingEventReporter events;
    Sink& sink = newSink();
    Connected& c = create(&sink, true);
    const std::wstring handle = start(c, L"D:\\", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return sink.count(1) == 1; })) << "the advise, which follows the record's save";
    ASSERT_EQ(1u, events.take().size()) << "over the percent threshold";
    // Another engine finds no stored record (as when it was damaged) and,
    // under the start-up schedule, reports its new one without a census.
    ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteKeyW(HKEY_CLASSES_ROOT, StoredVolumeKey(handle).c_str()));
    ASSERT_HRESULT_SUCCEEDED(c.volume->SetSchedule(SZStartup, 0, 0));
    Sink& other = newSink();
    start(create(&other, true), L"D:\\", FALSE);
    ASSERT_TRUE(PumpUntil([&] { return other.count(2) == 1; }));
    EXPECT_EQ("S D1", other.trace().substr(0, 4)) << "not counted";
    EXPECT_EQ(Reported(), events.take());
}

TEST_F(Engine, ACensusFailureGoesToTheEventLogOncePerStreak) {
    kmtest::RecordingEventReporter events;
    Sink& sink = newSink();
    Connected& c = create(&sink, true);
    start(c, L"Q:\\", TRUE);  // no such drive
    ASSERT_TRUE(PumpUntil([&] { return sink.count(2) == 1; }));
    const long failure = sink.snapshot().back().value;
    ASSERT_LT(failure, 0);
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(failure));
    const Reported reported = events.take();
    ASSERT_EQ(1u, reported.size());
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, reported[0].type);
    EXPECT_EQ(KM_EVENT_CENSUS_FAILED, reported[0].id);
    ASSERT_EQ(3u, reported[0].inserts.size());
    EXPECT_EQ(L"Q:\\", reported[0].inserts[0]);
    EXPECT_EQ(code, reported[0].inserts[1]);
    EXPECT_FALSE(reported[0].inserts[2].empty()) << "the system's text for the error";
    // The same failure again, in this engine and in another: the streak goes on.
    start(c, L"Q:\\", TRUE);
    Sink& other = newSink();
    start(create(&other, true), L"Q:\\", TRUE);
    ASSERT_TRUE(PumpUntil([&] { return sink.count(2) == 2 && other.count(2) == 1; }));
    EXPECT_EQ(Reported(), events.take());
}

TEST_F(Engine, MethodsGiveUpOnATakenBusyFlag) {
    Connected& c = create(nullptr);
    Bstr drive(L"D:\\"), handle, bad(L"1:");
    ASSERT_HRESULT_SUCCEEDED(c.volume->SetVolume(drive.get(), handle.put()));
    raredaro::BusyFlag& busy = raredaro::TriggerTestAccess::busy(c.trigger.get());
    ASSERT_TRUE(busy.acquire());
    // Every try's sleep counted instead of slept: the methods give up after
    // all their tries, not at once.
    static int sleeps;
    busy.setSleepForTesting([](unsigned) { ++sleeps; });
    const struct {
        const char* name;
        std::function<HRESULT()> call;
    } methods[] = {
        {"TAdvise", [&] { Bstr a; return c.trigger->TAdvise(handle.get(), a.put()); }},
        {"TCancel", [&] { return c.trigger->TCancel(handle.get()); }},
        {"TDisable", [&] { return c.trigger->TDisable(handle.get(), TRUE); }},
        {"TStart", [&] { return c.trigger->TStart(nullptr, TRUE, FALSE); }},
        {"SetVolume", [&] { return c.volume->SetVolume(bad.get(), nullptr); }},
        {"Raredaro",
         [&] {
             return c.volume->Raredaro(handle.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
         }},
    };
    for (const auto& m : methods) {
        sleeps = 0;
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SEM_TIMEOUT), m.call()) << m.name;
        EXPECT_EQ(raredaro::BusyFlag::kTries, sleeps) << m.name;
    }
    busy.release();
    // Nothing changed: the volume is still D: and its record was not cancelled.
    Bstr again;
    ASSERT_HRESULT_SUCCEEDED(c.trigger->TStart(again.put(), FALSE, FALSE));
    EXPECT_EQ(handle.str(), again.str());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: raredaro_trigger_test RAREDARO.DLL [gtest options]\n");
        return 2;
    }
    wchar_t path[MAX_PATH];
    ::MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH);
    g_dllPath = path;
    return RUN_ALL_TESTS();
}
