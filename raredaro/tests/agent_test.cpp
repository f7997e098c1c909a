// The backup agent through COM under Wine. A stand-in backup application is
// copied into a folder, given a PCONFIG.DCF and registered under App Paths
// for each test; the engine is registered by the test fixture.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "agent.h"     // made by widl
#include "raredaro.h"  // made by widl
#include "common/config_cipher.h"
#include "kmevents.h"  // made by windmc
#include "raredaro/backup_agent.h"
#include "tests/support/recording_event_reporter.h"
#include "tests/support/win_test_support.h"
#include "win32/bstr.h"
#include "win32/com_ptr.h"
#include "win32/event_sink.h"
#include "win32/handle.h"
#include "win32/strings.h"
#include "win32/sync.h"
#include "win32/wow64.h"

using win::Bstr;
using win::ComPtr;

namespace {

// Set from argv[1] in main; RegisteredWithoutItsTypeLibrary appends "\\2" to it to load the DLL's
// second type-library resource by path.
std::string g_dllPath;
// Set from argv[2] in main; install copies this executable into each application folder as
// standin.exe.
std::string g_standinPath;
// The application's file name is appended to this to form an HKEY_LOCAL_MACHINE key; the tests
// write its default value and "Path", and removeAppPaths deletes it.
const char kAppPaths[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// The order matters: FindsTheApplicationsInOrderAndReadsTheirConfiguration installs from some
// index onward and expects the name of the first one present. install names each folder by the
// text before the dot, e.g. "msbackup.exe" gives root_\msbackup.
const char* const kApplications[] = {"bwwin32.exe", "eswin32.exe", "msbackup.exe"};
// The window class that OnTick looks for with FindWindowA; the test configurations give the same
// text as "Class Name".
const char kStandinClass[] = "KeepmarkStandinBackup";

// Records the agent's events in order: "S" for Start, "D" for Done.
class Sink final : public win::EventSink {
public:
    Sink() : win::EventSink(DIID__IKMAgentEvents) {}
    // Each event must be a method call with no arguments. Any DISPID other than 1 or 2 adds "?",
    // so an unexpected event makes a trace comparison fail rather than vanish.
    void onEvent(DISPID id, WORD flags, const DISPPARAMS& p) override {
        EXPECT_EQ(DISPATCH_METHOD, flags);
        EXPECT_EQ(0u, p.cArgs);
        trace += id == 1 ? "S" : id == 2 ? "D" : "?";
    }
    std::string trace;
};

// A missing key or value gives a marker text rather than "", because "" is itself an expected
// value (Programmable). The size leaves one byte spare, so data stays zero-terminated even when a
// value fills the buffer without its own terminator.
std::string ReadHkcr(const std::string& key, const char* name) {
    win::RegKey k;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, k.put()) != ERROR_SUCCESS) return "<no key>";
    char data[512] = {};
    DWORD size = sizeof data - 1;
    if (::RegQueryValueExA(k.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
        return "<no value>";
    return data;
}

// CREATE_ALWAYS truncates an earlier file. A failed ASSERT_TRUE returns only from this helper, so
// the calling test goes on; the written count is not checked.
void WriteFile(const std::string& path, const std::string& bytes) {
    win::Handle f(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f.valid()) << path;
    DWORD written = 0;
    ::WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// PCONFIG.DCF holding the plain INI text, scrambled.
void WriteConfig(const std::string& folder, const std::string& ini) {
    // The INI text is copied and then encoded in place, so the agent must decode PCONFIG.DCF to
    // read any of it.
    std::string bytes = ini;
    ConfigCipher().encodeBlock(reinterpret_cast<std::uint8_t*>(&bytes[0]), bytes.size());
    WriteFile(folder + "\\pconfig.dcf", bytes);
}

bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The HRESULT goes out through hr so that callers can check both the name and the result; when
// get_Name fails, text keeps whatever Bstr starts with.
std::string AgentName(IKMAgent* agent, HRESULT* hr) {
    Bstr text;
    *hr = agent->get_Name(text.put());
    return win::ToNarrow(text.str());
}

struct Installed {
    std::string folder;
    std::string exe;
};

// SetUp removes the App Paths entries before each test, so entries left by an earlier test or run
// cannot change which application the agent finds. root_ is deleted and recreated under the
// temporary folder, and TearDown clears both again.
class Agent : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(::CoInitialize(nullptr));
        removeAppPaths();
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        root_ = std::string(temp) + "km-agent-test";
        kmtest::RemoveScratchTree(root_);
        ::CreateDirectoryA(root_.c_str(), nullptr);
    }
    void TearDown() override {
        removeAppPaths();
        kmtest::RemoveScratchTree(root_);
        ::CoUninitialize();
    }
    static void removeAppPaths() {
        for (const char* app : kApplications) ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kAppPaths) + app).c_str());
    }

    // The stand-in as the given application: its App Paths entry (full path
    // and "Path") and, unless ini is null, a PCONFIG.DCF beside it.
    Installed install(const char* app, const char* ini, bool withFile = true, bool withPath = true) {
        Installed i;
        i.folder = root_ + "\\" + std::string(app, std::string(app).find('.'));
        i.exe = i.folder + "\\standin.exe";
        ::CreateDirectoryA(i.folder.c_str(), nullptr);
        EXPECT_TRUE(::CopyFileA(g_standinPath.c_str(), i.exe.c_str(), FALSE)) << g_standinPath;
        // A null ini deletes any configuration left in the folder, so the agent finds none.
        if (ini)
            WriteConfig(i.folder, ini);
        else
            ::DeleteFileA((i.folder + "\\pconfig.dcf").c_str());
        win::RegKey key;
        EXPECT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kAppPaths) + app).c_str(), 0,
                                                   nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr));
        // Writes REG_SZ with its terminating zero counted in the size; a null name writes the
        // key's default value.
        auto set = [&](const char* name, const std::string& value) {
            ::RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
        };
        // Clearing withFile or withPath leaves that value out;
        // WithoutAnApplicationStartFailsAndRaisesNothing expects either gap to count as no
        // application.
        if (withFile) set(nullptr, i.exe);
        if (withPath) set("Path", i.folder);
        return i;
    }

    // Goes through COM registration, not the class directly. The cookie is discarded, so the sink
    // stays advised while the agent lives; tests declare the Sink before the agent, so the agent
    // is released first.
    ComPtr<IKMAgent> create(Sink* sink = nullptr) {
        ComPtr<IKMAgent> agent;
        EXPECT_HRESULT_SUCCEEDED(::CoCreateInstance(CLSID_KMBackupAgent, nullptr, CLSCTX_INPROC_SERVER, IID_IKMAgent,
                                                    agent.putVoid()));
        if (sink && agent) {
            ComPtr<IConnectionPointContainer> container;
            ComPtr<IConnectionPoint> point;
            EXPECT_HRESULT_SUCCEEDED(agent.queryInterface(IID_IConnectionPointContainer, &container));
            EXPECT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID__IKMAgentEvents, point.put()));
            DWORD cookie = 0;
            EXPECT_HRESULT_SUCCEEDED(point->Advise(sink, &cookie));
        }
        return agent;
    }

    std::string root_;
};

// What the test's timer sees while Start waits.
struct WhileRunning {
    IKMAgent* agent = nullptr;
    Sink* sink = nullptr;
    std::string folder;
    int ticks = 0;
    bool closed = false;
    VARIANT_BOOL active = VARIANT_FALSE;
    HRESULT nameResult = E_UNEXPECTED;
    std::string name, title, eventsSoFar;
    HRESULT cancel = E_UNEXPECTED;
    bool aliveAfterCancel = false;
};
// A thread timer's callback takes no user argument, so OnTick reaches its state through this
// pointer, which is set only for the length of StartWatched.
WhileRunning* g_running = nullptr;

// Runs inside Start's wait, which dispatches this thread's messages.
void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
    WhileRunning& r = *g_running;
    ++r.ticks;
    if (r.closed) return;
    HWND window = ::FindWindowA(kStandinClass, nullptr);
    if (!window || !::IsWindowVisible(window)) return;
    r.agent->get_Active(&r.active);
    r.name = AgentName(r.agent, &r.nameResult);
    char title[MAX_PATH] = {};
    ::GetWindowTextA(window, title, MAX_PATH);
    r.title = title;
    r.eventsSoFar = r.sink->trace;
    r.cancel = r.agent->Cancel();
    r.aliveAfterCancel = ::IsWindow(window) != 0;
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    r.closed = true;
}

// Start, with a timer that looks at the running application and closes it.
HRESULT StartWatched(IKMAgent* agent, Sink* sink, WhileRunning* running) {
    running->agent = agent;
    running->sink = sink;
    g_running = running;
    // With a null window the timer fires only while this thread dispatches messages. If Start's
    // wait does not dispatch, OnTick never runs, running.closed stays false and the tests report
    // that the window never showed.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &OnTick);
    const HRESULT hr = agent->Start();
    ::KillTimer(nullptr, timer);
    g_running = nullptr;
    return hr;
}

// The shell reports a program it cannot start in a message box. Which thread
// owns it is the shell's business, so a watcher thread looks at every
// top-level window of this process and dismisses the box wherever it is.
class ErrorBoxWatcher {
public:
    // Polls until stop_ is set and counts each box answered with IDOK. The thread is the last
    // member, so stop_ and found_ exist before the thread starts.
    ErrorBoxWatcher()
        : thread_([this] {
              while (!stop_) {
                  if (!kmtest::AnswerMessageBox(::GetCurrentProcessId(), IDOK, 50).empty()) ++found_;
              }
          }) {}
    // Setting stop_ and joining means a scope block around Start ends the watching as soon as
    // Start returns.
    ~ErrorBoxWatcher() {
        stop_ = true;
        thread_.join();
    }
    int found() const { return found_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> found_{0};
    win::Thread thread_;
};

// Only msbackup.exe is installed. The test expects Active false before and after Start and true
// during it. Only "S" may be raised while the application runs; Cancel returns S_OK but leaves the
// window open. The file "ended" must exist once Start returns.
TEST_F(Agent, StartRunsTheApplicationAndWaitsDispatchingMessages) {
    // Only the third application is there: it is the one started.
    const Installed app = install("msbackup.exe", "[All]\r\nName=Stand-in Backup\r\nClass Name=KeepmarkStandinBackup\r\n");
    Sink sink;
    ComPtr<IKMAgent> agent = create(&sink);
    ASSERT_TRUE(agent);
    VARIANT_BOOL active = VARIANT_TRUE;
    ASSERT_HRESULT_SUCCEEDED(agent->get_Active(&active));
    EXPECT_EQ(VARIANT_FALSE, active);

    WhileRunning running;
    const HRESULT hr = StartWatched(agent.get(), &sink, &running);

    EXPECT_EQ(S_OK, hr);
    ASSERT_TRUE(running.closed) << "the application's window never showed";
    EXPECT_EQ(VARIANT_TRUE, running.active);
    EXPECT_EQ(S_OK, running.nameResult);
    EXPECT_EQ("Stand-in Backup", running.name);
    EXPECT_EQ(app.folder, running.title) << "started in its own folder";
    EXPECT_EQ("S", running.eventsSoFar);
    EXPECT_EQ(S_OK, running.cancel);
    EXPECT_TRUE(running.aliveAfterCancel) << "Cancel changes nothing";
    EXPECT_TRUE(FileExists(app.folder + "\\ended")) << "Start returned before the application ended";
    EXPECT_EQ("SD", sink.trace);
    // Preset to a value the check rejects, so a GetExitStatus that leaves it unwritten still
    // fails.
    ExitStatus status = ExitStatusNoApplication;
    ASSERT_HRESULT_SUCCEEDED(agent->GetExitStatus(&status));
    EXPECT_EQ(ExitStatusSuccess, status) << "whatever the application's own exit code";
    ASSERT_HRESULT_SUCCEEDED(agent->get_Active(&active));
    EXPECT_EQ(VARIANT_FALSE, active);
}

TEST_F(Agent, WithoutAnApplicationStartFailsAndRaisesNothing) {
    // Three ways of having no usable entry: none at all, one without its default value, and one
    // without Path.
    const struct {
        const char* what;
        bool key, withFile, withPath;
    } cases[] = {
        {"no App Paths entry", false, false, false},
        {"an entry without its default value", true, false, true},
        {"an entry without Path", true, true, false},
    };
    for (const auto& c : cases) {
        removeAppPaths();
        if (c.key) install("bwwin32.exe", "[All]\r\nName=X\r\n", c.withFile, c.withPath);
        Sink sink;
        ComPtr<IKMAgent> agent = create(&sink);
        ASSERT_TRUE(agent);
        EXPECT_EQ(E_FAIL, agent->Start()) << c.what;
        // Preset to the opposite of the expected value, so the check proves GetExitStatus wrote
        // it.
        ExitStatus status = ExitStatusSuccess;
        ASSERT_HRESULT_SUCCEEDED(agent->GetExitStatus(&status));
        EXPECT_EQ(ExitStatusNoApplication, status) << c.what;
        EXPECT_EQ("", sink.trace) << c.what;
        EXPECT_EQ(S_OK, agent->Cancel());
        VARIANT_BOOL active = VARIANT_TRUE;
        EXPECT_EQ(S_OK, agent->get_Active(&active));
        EXPECT_EQ(VARIANT_FALSE, active) << c.what;
        // Only with no entry at all is the name expected to be empty and S_OK.
        if (!c.key) {
            HRESULT hr;
            EXPECT_EQ("", AgentName(agent.get(), &hr));
            EXPECT_EQ(S_OK, hr);
        }
    }
}

// The agent comes from raredaro::Agent::create, not through COM, so it reports to the
// RecordingEventReporter the test holds. A missing application gives one warning with no strings;
// a started one gives one information event carrying the program's full path.
TEST_F(Agent, AStartAndAMissingApplicationReachTheEventLog) {
    // In this process, whose reporter the test holds: Start returns only when
    // the application has ended, so the agent itself reports its start.
    kmtest::RecordingEventReporter events;
    auto inProcess = [](Sink* sink) {
        ComPtr<IKMAgent> agent;
        EXPECT_HRESULT_SUCCEEDED(raredaro::Agent::create(nullptr, IID_IKMAgent, agent.putVoid()));
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        EXPECT_HRESULT_SUCCEEDED(agent.queryInterface(IID_IConnectionPointContainer, &container));
        EXPECT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID__IKMAgentEvents, point.put()));
        EXPECT_HRESULT_SUCCEEDED(point->Advise(sink, &cookie));
        return agent;
    };
    {
        Sink sink;
        ComPtr<IKMAgent> agent = inProcess(&sink);
        EXPECT_EQ(E_FAIL, agent->Start());
        EXPECT_EQ(events.take(), (std::vector<kmtest::ReportedEvent>{
                                     {EVENTLOG_WARNING_TYPE, KM_EVENT_BACKUP_NOT_FOUND, {}}}));
    }
    const Installed app = install("bwwin32.exe", "[All]\r\nName=Stand-in Backup\r\nClass Name=KeepmarkStandinBackup\r\n");
    Sink sink;
    ComPtr<IKMAgent> agent = inProcess(&sink);
    WhileRunning running;
    const HRESULT hr = StartWatched(agent.get(), &sink, &running);
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(events.take(), (std::vector<kmtest::ReportedEvent>{
                                 {EVENTLOG_INFORMATION_TYPE, KM_EVENT_BACKUP_STARTED, {win::ToWide(app.exe)}}}));
}

TEST_F(Agent, AnApplicationThatCannotRunFailsAfterStart) {
    // The program is deleted after registration, so App Paths names a missing file. Start must
    // raise Start, fail with E_FAIL, raise no Done and leave the exit status as it was.
    const Installed app = install("eswin32.exe", "[All]\r\nName=X\r\n");
    ::DeleteFileA(app.exe.c_str());
    Sink sink;
    ComPtr<IKMAgent> agent = create(&sink);
    ExitStatus before = ExitStatusNoApplication, after = ExitStatusNoApplication;
    ASSERT_HRESULT_SUCCEEDED(agent->GetExitStatus(&before));
    {
        ErrorBoxWatcher watcher;
        EXPECT_EQ(E_FAIL, agent->Start());
    }
    EXPECT_EQ("S", sink.trace) << "Start, and no Done";
    ASSERT_HRESULT_SUCCEEDED(agent->GetExitStatus(&after));
    EXPECT_EQ(before, after);
}

TEST_F(Agent, FindsTheApplicationsInOrderAndReadsTheirConfiguration) {
    const char* const names[] = {"Backwell", "Easysave", "Microsoft Backup"};
    for (int first = 0; first < 3; ++first) {
        removeAppPaths();
        for (int i = first; i < 3; ++i)
            install(kApplications[i], (std::string("[All]\r\nName=") + names[i] + "\r\n").c_str());
        ComPtr<IKMAgent> agent = create();
        HRESULT hr;
        EXPECT_EQ(names[first], AgentName(agent.get(), &hr));
        EXPECT_EQ(S_OK, hr);
    }

    removeAppPaths();
    // Installed with no PCONFIG.DCF: get_Name fails, leaving its out parameter's pointer
    // unchanged, and Active stays false.
    const Installed app = install("bwwin32.exe", nullptr);
    ComPtr<IKMAgent> agent = create();
    HRESULT hr;
    Bstr untouched(L"untouched");
    BSTR text = untouched.get();
    EXPECT_EQ(E_FAIL, agent->get_Name(&text)) << "no PCONFIG.DCF";
    EXPECT_EQ(untouched.get(), text);
    VARIANT_BOOL active = VARIANT_TRUE;
    agent->get_Active(&active);
    EXPECT_EQ(VARIANT_FALSE, active);

    // The test expects a blank line to end the section All, so a Name that follows it is not read
    // and get_Name fails with E_FAIL.
    WriteConfig(app.folder, "[All]\r\nClass Name=KeepmarkStandinBackup\r\n\r\nName=not in All\r\n");
    AgentName(agent.get(), &hr);
    EXPECT_EQ(E_FAIL, hr) << "no Name in the section All";
    // An empty value counts as not read yet: the file is looked at again.
    WriteConfig(app.folder, "[Other]\r\nName=Wrong\r\n[All]\r\nName=Found Later\r\n");
    EXPECT_EQ("Found Later", AgentName(agent.get(), &hr));
    EXPECT_EQ(S_OK, hr);
}

// A 64-bit backup application registers in the 64-bit view only, naming its
// program by %ProgramFiles% or in the system folder: under WoW64 the agent
// finds it there and starts the 64-bit program's file, not what WoW64 shows a
// 32-bit process by those names ("Program Files (x86)", SysWOW64). Runs in
// the 64-bit prefix (test agent_wow64); skipped elsewhere.
TEST_F(Agent, StartsAnApplicationRegisteredInThe64BitViewOnly) {
    // ProgramW6432 gives the native Program Files folder, and Sysnative lets this 32-bit process
    // copy into the native system folder.
    if (!win::IsWow64()) GTEST_SKIP() << "not under WoW64";
    char native[MAX_PATH] = {}, windows[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetEnvironmentVariableA("ProgramW6432", native, MAX_PATH));
    ASSERT_NE(0u, ::GetWindowsDirectoryA(windows, MAX_PATH));
    const std::string folder = std::string(native) + "\\KmAgentTest";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(::CopyFileA(g_standinPath.c_str(), (folder + "\\eswin64.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA(g_standinPath.c_str(), (std::string(windows) + "\\Sysnative\\kmstandin.exe").c_str(), FALSE))
        << "the native system folder through Sysnative";
    WriteConfig(folder, "[All]\r\nName=Easysave 64\r\nClass Name=KeepmarkStandinBackup\r\n");
    // Each program is named through an environment variable and written as REG_EXPAND_SZ with
    // KEY_WOW64_64KEY, so only the 64-bit view holds the entry. Both cases expect the window title
    // to be the native folder that Path names.
    const struct {
        const char* program;
    } cases[] = {{"%ProgramFiles%\\KmAgentTest\\eswin64.exe"}, {"%SystemRoot%\\System32\\kmstandin.exe"}};
    for (const auto& c : cases) {
        win::RegKey key;
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kAppPaths) + "eswin32.exe").c_str(),
                                                   0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, key.put(),
                                                   nullptr));
        auto set = [&](const char* name, const std::string& value) {
            ::RegSetValueExA(key.get(), name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
        };
        set(nullptr, c.program);
        set("Path", "%ProgramFiles%\\KmAgentTest");
        // A fresh sink and agent for each case, so the "SD" trace and the name belong to that case
        // alone.
        Sink sink;
        ComPtr<IKMAgent> agent = create(&sink);
        ASSERT_TRUE(agent);
        HRESULT hr;
        EXPECT_EQ("Easysave 64", AgentName(agent.get(), &hr)) << c.program;
        WhileRunning running;
        {
            ErrorBoxWatcher watcher;  // a program not found is reported in a box
            hr = StartWatched(agent.get(), &sink, &running);
        }
        EXPECT_EQ(S_OK, hr) << c.program;
        EXPECT_TRUE(running.closed) << c.program << ": the application's window never showed";
        EXPECT_EQ(folder, running.title) << c.program << ": started in its native folder";
        EXPECT_EQ("SD", sink.trace) << c.program;
    }
}

TEST_F(Agent, RegisteredWithoutItsTypeLibrary) {
    // The same text as kDefaultAdviseClsid in record_store.cpp; the end of this test checks that
    // the trigger's advise creates this class.
    const std::string clsid = "{E2F2B592-B326-11D3-B22A-00C04F68FC09}";
    const std::string key = "CLSID\\" + clsid;
    EXPECT_EQ("KMBackupAgent Class", ReadHkcr(key, nullptr));
    EXPECT_EQ("Agent.KMBackupAgent.1", ReadHkcr(key + "\\ProgID", nullptr));
    EXPECT_EQ("Agent.KMBackupAgent", ReadHkcr(key + "\\VersionIndependentProgID", nullptr));
    EXPECT_EQ("", ReadHkcr(key + "\\Programmable", nullptr));
    EXPECT_EQ("Apartment", ReadHkcr(key + "\\InprocServer32", "ThreadingModel"));
    EXPECT_EQ("{E2F2B585-B326-11D3-B22A-00C04F68FC09}", ReadHkcr(key + "\\TypeLib", nullptr));
    EXPECT_EQ(clsid, ReadHkcr("Agent.KMBackupAgent.1\\CLSID", nullptr));
    EXPECT_EQ(clsid, ReadHkcr("Agent.KMBackupAgent\\CLSID", nullptr));
    EXPECT_EQ("Agent.KMBackupAgent.1", ReadHkcr("Agent.KMBackupAgent\\CurVer", nullptr));

    ComPtr<ITypeLib> lib;
    // The library LIBID_RAREDAROLib must load from the registry, while LIBID_AGENTLib must fail
    // to, because it is not registered.
    EXPECT_HRESULT_SUCCEEDED(::LoadRegTypeLib(LIBID_RAREDAROLib, 1, 0, 0x0409, lib.put()));
    EXPECT_HRESULT_FAILED(::LoadRegTypeLib(LIBID_AGENTLib, 1, 0, 0x0409, lib.put())) << "only the first is registered";
    // The second type-library resource is the agent's.
    ASSERT_HRESULT_SUCCEEDED(::LoadTypeLibEx(win::ToWide(g_dllPath + "\\2").c_str(), REGKIND_NONE, lib.put()));
    TLIBATTR* attr = nullptr;
    ASSERT_HRESULT_SUCCEEDED(lib->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(LIBID_AGENTLib, attr->guid));
    EXPECT_EQ(1, attr->wMajorVerNum);
    EXPECT_EQ(0x0409u, attr->lcid);
    lib->ReleaseTLibAttr(attr);
    Bstr doc;
    ASSERT_HRESULT_SUCCEEDED(lib->GetDocumentation(-1, nullptr, doc.put(), nullptr, nullptr));
    EXPECT_EQ(L"agent 1.0 Type Library", doc.str());

    // The trigger's default advise names this class.
    ComPtr<IOKMTrigger> trigger;
    ASSERT_HRESULT_SUCCEEDED(::CoCreateInstance(CLSID_TriggerRaredaroWarning, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IOKMTrigger, trigger.putVoid()));
    Bstr advise;
    // The advise text is parsed by CLSIDFromString, so it must be a braced CLSID, and creating
    // that class must yield an IKMAgent.
    ASSERT_HRESULT_SUCCEEDED(trigger->TAdvise(nullptr, advise.put()));
    CLSID adviseClass;
    ASSERT_HRESULT_SUCCEEDED(::CLSIDFromString(advise.get(), &adviseClass));
    ComPtr<IKMAgent> agent;
    ASSERT_HRESULT_SUCCEEDED(
        ::CoCreateInstance(adviseClass, nullptr, CLSCTX_INPROC_SERVER, IID_IKMAgent, agent.putVoid()));
    ComPtr<IDispatch> dispatch;
    ASSERT_HRESULT_SUCCEEDED(agent.queryInterface(IID_IDispatch, &dispatch));
    LPOLESTR member = const_cast<LPOLESTR>(L"GetExitStatus");
    DISPID id = 0;
    // Looks the name up through the agent's own IDispatch and expects DISPID 3.
    EXPECT_HRESULT_SUCCEEDED(dispatch->GetIDsOfNames(IID_NULL, &member, 1, 0x0409, &id));
    EXPECT_EQ(3, id);
}

}  // namespace

// InitGoogleTest runs first and removes its own flags from argv, so the DLL and executable paths
// are argv[1] and argv[2] afterwards. Fewer than two paths exit with 2 before any test runs.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: raredaro_agent_test RAREDARO.DLL STANDIN.EXE\n");
        return 2;
    }
    g_dllPath = argv[1];
    g_standinPath = argv[2];
    return RUN_ALL_TESTS();
}
