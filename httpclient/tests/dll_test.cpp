// ovhttp.dll as kmtray meets it: the members kmtray links against, found by
// their exported names and called across the module boundary with
// foundation::cstring texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "bench_env.h"
#include "foundation/cstring.h"
#include "httpclient/ovhttp.h"  // for the layout only: nothing of it is imported

namespace {

using Construct = void(__thiscall*)(void*);
using SetUrl = unsigned(__thiscall*)(void*, const foundation::cstring&);
using SetProxy = unsigned(__thiscall*)(void*, const OVHTTPProxySettings*);
using UseProxy = void(__thiscall*)(void*, bool);
using Check = bool(__thiscall*)(void*, unsigned);
using SetLevel = void (*)(int);
using SetFile = void (*)(const char*);

// Loads the library fresh for each test and unloads it afterwards. Tests reach its members only
// through module_ and lookups by exported name.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ::LoadLibraryA("ovhttp.dll");
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a null module. The last-error code is printed with the failure.
        ASSERT_NE(module_, nullptr) << ::GetLastError();
    }
    void TearDown() override { ::FreeLibrary(module_); }

    // Looks up one export. A missing name is recorded as a failed expectation that carries the
    // name, and the test goes on with a null result.
    template <class F>
    F get(const char* name) {
        FARPROC p = ::GetProcAddress(module_, name);
        EXPECT_NE(p, nullptr) << name;
        // The lookup result is converted through a plain function pointer type, so the cast stays
        // between function pointer types.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
    }

    HMODULE module_ = nullptr;
};

// A client made and used only through the library's exports.
class RemoteClient {
public:
    // Resolves each member by exported name, then runs the library's own constructors on the raw
    // buffers client_ and settings_. The library thus builds its objects in memory owned on this
    // side.
    explicit RemoteClient(HMODULE m) : module_(m) {
        // A constructor and a destructor both take only the object pointer, so the one Construct
        // type serves all four of them.
        construct_ = proc<Construct>("_ZN6OVHTTPC1Ev");
        destroy_ = proc<Construct>("_ZN6OVHTTPD1Ev");
        setUrl_ = proc<SetUrl>("_ZN6OVHTTP6SetURLERKN10foundation7cstringE");
        setProxy_ = proc<SetProxy>("_ZN6OVHTTP16SetProxySettingsEPK19OVHTTPProxySettings");
        useProxy_ = proc<UseProxy>("_ZN6OVHTTP14UseProxyServerEb");
        check_ = proc<Check>("_ZN6OVHTTP15CheckConnectionEj");
        settingsConstruct_ = proc<Construct>("_ZN19OVHTTPProxySettingsC1Ev");
        settingsDestroy_ = proc<Construct>("_ZN19OVHTTPProxySettingsD1Ev");
        construct_(client_);
        settingsConstruct_(settings_);
    }
    // The settings are destroyed first, in the reverse order of construction in the constructor.
    ~RemoteClient() {
        settingsDestroy_(settings_);
        destroy_(client_);
    }
    // True only when all eight lookups found their export, because proc itself checks nothing.
    bool complete() const {
        return construct_ && destroy_ && setUrl_ && setProxy_ && useProxy_ && check_ && settingsConstruct_ &&
               settingsDestroy_;
    }

    // The cstring is built on this side from the URL's characters and lives until the call
    // returns. In these tests 0 means the URL was accepted.
    unsigned setUrl(const std::string& url) { return setUrl_(client_, foundation::cstring(url.c_str())); }
    bool check(unsigned wait) { return check_(client_, wait); }
    // Fills the library-built settings in place: loopback address, the bench proxy's port, login
    // on with the given credentials. It then turns proxy use on and hands the settings over,
    // expecting 0.
    void useProxy(const std::string& user, const std::string& password) {
        // Field access goes through the header's layout, so it is only right while that layout
        // matches the library's.
        OVHTTPProxySettings& s = *reinterpret_cast<OVHTTPProxySettings*>(settings_);
        s.proxyAddress = "127.0.0.1";
        s.proxyPort = ProxyPort();
        s.useLogin = true;
        s.userName = user.c_str();
        s.password = password.c_str();
        useProxy_(client_, true);
        EXPECT_EQ(setProxy_(client_, &s), 0u);
    }

private:
    template <class F>
    F proc(const char* name) {
        // A missing export gives a null pointer here, and complete() reports it.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module_, name)));
    }

    HMODULE module_;
    Construct construct_, destroy_, settingsConstruct_, settingsDestroy_;
    SetUrl setUrl_;
    SetProxy setProxy_;
    UseProxy useProxy_;
    Check check_;
    // Storage is sized and aligned from the header's types so that the library's constructor can
    // build its object in it.
    alignas(OVHTTP) unsigned char client_[sizeof(OVHTTP)];
    alignas(OVHTTPProxySettings) unsigned char settings_[sizeof(OVHTTPProxySettings)];
};

// Looks up all ten names the host links against; each missing one fails with its name.
TEST_F(Library, ExportsWhatKmtrayUses) {
    for (const char* name : {"_ZN6OVHTTPC1Ev", "_ZN6OVHTTPD1Ev", "_ZN6OVHTTP6SetURLERKN10foundation7cstringE",
                             "_ZN6OVHTTP16SetProxySettingsEPK19OVHTTPProxySettings", "_ZN6OVHTTP14UseProxyServerEb",
                             "_ZN6OVHTTP15CheckConnectionEj", "_ZN19OVHTTPProxySettingsC1Ev",
                             "_ZN19OVHTTPProxySettingsD1Ev", "OVHTTPSetDebugLevel", "OVHTTPSetDebugOutputFile"})
        get<FARPROC>(name);
}

// Checks directly: a 200 status passes and a 404 fails. With the right proxy login the check
// passes, and after the password is changed it fails, against the same URL set before.
TEST_F(Library, ChecksTheConnectionDirectlyAndThroughTheProxy) {
    RemoteClient client(module_);
    ASSERT_TRUE(client.complete());
    ASSERT_EQ(client.setUrl(OriginUrl("/status/200")), 0u);
    EXPECT_TRUE(client.check(5));
    ASSERT_EQ(client.setUrl(OriginUrl("/status/404")), 0u);
    EXPECT_FALSE(client.check(5));
    // A URL of scheme and host alone is refused with the all-ones code.
    EXPECT_EQ(client.setUrl("http://127.0.0.1"), static_cast<unsigned>(-1));

    client.useProxy(ProxyUser(), ProxyPassword());
    ASSERT_EQ(client.setUrl(OriginUrl("/status/200")), 0u);
    EXPECT_TRUE(client.check(5));
    // Hands the settings over again with a new password; the URL set above stays.
    client.useProxy(ProxyUser(), "wrong");
    EXPECT_FALSE(client.check(5));
}

// The file's text; the file is removed.
std::string takeFile(const std::string& path) {
    // The stream lives in an inner block, so it is closed before the file is deleted. A missing
    // file gives empty text.
    std::string text;
    {
        std::ifstream in(path);
        std::stringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    ::DeleteFileA(path.c_str());
    return text;
}

// GetTempPathA's path ends in a backslash, so callers append a file name directly.
std::string tempFolder() {
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    return temp;
}

// Sets the file, then a level, and lets a client reject a non-http URL, which writes a log line.
// The client is gone before logging is turned off and the file closed, and only then is the file
// read.
TEST_F(Library, HostTurnsTheLogOn) {
    const std::string log = tempFolder() + "ovhttp.log";
    ::DeleteFileA(log.c_str());
    get<SetFile>("OVHTTPSetDebugOutputFile")(log.c_str());
    get<SetLevel>("OVHTTPSetDebugLevel")(20);
    {
        RemoteClient client(module_);
        client.setUrl("ftp://127.0.0.1/file");
    }
    get<SetLevel>("OVHTTPSetDebugLevel")(0);
    get<SetFile>("OVHTTPSetDebugOutputFile")(nullptr);  // closes the file

    const std::string text = takeFile(log);
    EXPECT_NE(text.find("OVHTTP ParseURL: cannot find http:// for URL \"ftp://127.0.0.1/file\"\n"), std::string::npos)
        << text;
}

// A level set without a file name: kmtray has no standard output anyone
// sees, so the log goes to ovhttp.log beside the program, or to the temp
// folder when no file can be made there (here a folder of that name).
TEST_F(Library, LevelWithoutAFileNameLogsToOvhttpLog) {
    // For example, "C:\bench\tests.exe" becomes "C:\bench\" after the erase, which keeps the last
    // backslash, and then "C:\bench\ovhttp.log".
    char program[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    std::string beside = program;
    beside.erase(beside.find_last_of('\\') + 1);
    beside += "ovhttp.log";
    // Each case gives the URL whose rejection writes the line, whether a folder with the log's
    // name blocks the spot beside the program, and where the log is expected.
    const struct {
        const char* url;
        bool besideBlocked;
        std::string expected;
    } cases[] = {
        {"ftp://127.0.0.1/beside", false, beside},
        {"ftp://127.0.0.1/temp", true, tempFolder() + "ovhttp.log"},
    };
    for (const auto& c : cases) {
        ::DeleteFileA(c.expected.c_str());
        if (c.besideBlocked) {
            ASSERT_TRUE(::CreateDirectoryA(beside.c_str(), nullptr)) << beside;
        }
        // Clears any file name set earlier, so only the level is set when the client logs.
        get<SetFile>("OVHTTPSetDebugOutputFile")(nullptr);
        get<SetLevel>("OVHTTPSetDebugLevel")(20);
        {
            RemoteClient client(module_);
            client.setUrl(c.url);
        }
        get<SetLevel>("OVHTTPSetDebugLevel")(0);
        get<SetFile>("OVHTTPSetDebugOutputFile")(nullptr);
        // The blocking folder is removed before the expected file is read.
        if (c.besideBlocked) ::RemoveDirectoryA(beside.c_str());
        const std::string text = takeFile(c.expected);
        // Each case has its own URL, so the line found comes from that case's run.
        EXPECT_NE(text.find(std::string("cannot find http:// for URL \"") + c.url + "\"\n"), std::string::npos)
            << c.expected << ": " << text;
    }
}

}  // namespace
