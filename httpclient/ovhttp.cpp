// The client object, its requests, the header and the redirects.
#include "httpclient/ovhttp.h"

#include <winsock.h>

#include <climits>
#include <new>

#include "httpclient/boundary_text.h"
#include "httpclient/debug_log.h"
#include "httpclient/guard.h"
#include "httpclient/http_header.h"
#include "httpclient/request.h"
#include "httpclient/socket_layer.h"
#include "httpclient/url.h"

namespace {

// Starting from depth 0, redirects 1 to 100 are followed, and the 101st returns an error.
constexpr int kMaxRedirects = 100;

// A port a socket address can hold: anything else would be cut to 16 bits
// and name another port (65616 becomes 80).
bool UsablePort(int port) { return port >= 1 && port <= 65535; }

}  // namespace

OVHTTPProxySettings::OVHTTPProxySettings() : proxyPort(80), useLogin(false) {}

OVHTTPProxySettings::~OVHTTPProxySettings() = default;

// Each client counts itself into the socket layer; the destructor's OVHTTPTerminate ends that
// share.
OVHTTP::OVHTTP() { socket_layer::ClientStarted(); }

OVHTTP::~OVHTTP() {
    // Waiting first keeps a download thread from using the socket and the header buffer while they
    // are closed and freed. The socket-layer share is ended last.
    waitForDownloadThread();
    if (close() != OVHTTP_SUCCESS) DebugError("OVHTTP::~OVHTTP : Close( ) \n");
    header_.reset();
    OVHTTPTerminate();
}

void OVHTTP::OVHTTPTerminate() { socket_layer::ClientEnded(); }

unsigned OVHTTP::SetURL(OVHTTPText url) {
    return static_cast<unsigned>(Guarded([&] { return static_cast<int>(setUrl(TextOf(url))); }));
}

// url_ is kept even when it does not parse, so later logs name it. urlUsable_ then stops every
// request, and close() marks a request pending, so the next checkReadHeader asks for the new URL
// afresh.
unsigned OVHTTP::setUrl(const std::string& url) {
    url_ = url;
    if (socket_layer::StartupFailed()) {
        DebugError("OVHTTP SetURL : WSAStartupError %ld \"%s\" for URL \"%s\"\n",
                   static_cast<long>(OVHTTP_WSAStartupError), OVHTTPErrorName(OVHTTP_WSAStartupError),
                   url_.c_str());
    }
    int result = OVHTTP_SUCCESS;
    bool parsed;
    if (socket_layer::StartupFailed()) {
        DebugError("OVHTTP ParseURL: WSAStartupError: for URL \"%s\"\n", url_.c_str());
        parsed = false;
    } else {
        parsed = ParseURL(url_, &host_, &path_, &port_);
    }
    if (!parsed) {
        DebugError("OVHTTP SetURL : ParseURL FAILED %ld \"%s\" for URL \"%s\"\n", static_cast<long>(OVHTTP_Error),
                   OVHTTPErrorName(OVHTTP_Error), url_.c_str());
        result = OVHTTP_Error;
    }
    urlUsable_ = parsed;
    transferRate_ = -1;
    const int closed = close();
    if (closed != OVHTTP_SUCCESS)
        DebugError("OVHTTP SetURL : Close() FAILED %ld for URL \"%s\"\n", static_cast<long>(closed), url_.c_str());
    return static_cast<unsigned>(result);
}

unsigned OVHTTP::SetProxySettings(const OVHTTPProxySettings* settings) {
    return static_cast<unsigned>(Guarded([&] {
        if (!settings) return static_cast<int>(OVHTTP_Error);
        proxy_ = *settings;
        // The settings are copied even when the port is out of range. The error only reports this,
        // and requestOnce refuses that port when a request is made.
        return static_cast<int>(UsablePort(proxy_.proxyPort) ? OVHTTP_SUCCESS : OVHTTP_Error);
    }));
}

void OVHTTP::UseProxyServer(bool use) { useProxy_ = use; }

bool OVHTTP::CheckConnection(unsigned waitSeconds) {
    return Guarded([&] {
               const int saved = limits_.waitMs;
               // Seconds become milliseconds, so 3 gives 3000. Anything above INT_MAX/1000
               // (2147483 seconds) is capped at INT_MAX instead of overflowing.
               limits_.waitMs = waitSeconds > INT_MAX / 1000 ? INT_MAX : static_cast<int>(waitSeconds) * 1000;
               const int result = checkReadHeader(0);
               // The probe leaves no connection open, and the client's own wait is restored
               // afterwards.
               close();
               limits_.waitMs = saved;
               return result;
           }) == OVHTTP_SUCCESS;
}

int OVHTTP::Close() {
    return Guarded([&] { return close(); });
}

int OVHTTP::close() {
    // Request state is reset even when no connection is open, so the next checkReadHeader sends a
    // new request and no stale header length or body count survives.
    requestPending_ = true;
    headerLength_ = 0;
    bodyLeft_ = -1;
    if (!connectionOpen_) return OVHTTP_SUCCESS;
    // The flag is cleared before Close, so a failing close is not tried again.
    connectionOpen_ = false;
    const int rc = socket_.Close();
    if (rc != CBlockingSocket::Socket_Success) {
        DebugOutput(20, "OVHTTP::Close: socket error %ld. \"%s\"\n", static_cast<long>(rc), BlockSockErrorName(rc));
        return MapBlockSockErrToOVHTTPErr(rc);
    }
    return OVHTTP_SUCCESS;
}

int OVHTTP::CheckReadHeader(int depth) {
    return Guarded([&] { return checkReadHeader(depth); });
}

// Each redirect asks again at one level deeper; at most kMaxRedirects are
// followed. The whole chain has one deadline, the client's wait: a server
// that sends its header a byte at a time, or redirects slowly, cannot hold
// the caller longer than that.
int OVHTTP::checkReadHeader(int depth) {
    // One start time serves the whole chain: each redirect's connect, writes and reads measure
    // their remaining time from it through msLeft.
    const DWORD start = ::GetTickCount();
    for (;;) {
        // Success clears requestPending_. A redirect's setUrl closes the connection and sets the
        // flag again, so the loop then requests the new URL.
        if (!requestPending_) return OVHTTP_SUCCESS;
        if (!urlUsable_) {
            DebugError("OVHTTP CheckReadHeader: no usable URL, \"%s\" did not parse\n", url_.c_str());
            return OVHTTP_Error;
        }
        const int result = requestOnce(start);
        // Any other result, success or failure, ends the chain.
        if (result != OVHTTP_Redirect) return result;
        if (depth >= kMaxRedirects) {
            DebugError("OVHTTP CheckReadHeader: TOO MANY REDIRECTS for url \"%s\"\n", url_.c_str());
            return OVHTTP_Error;
        }
        ++depth;
    }
}

long long OVHTTP::msLeft(DWORD start) const {
    // The DWORD subtraction is unsigned and stays right across a wrap of GetTickCount. Widening to
    // long long lets the result go negative: with a 5000 ms wait and 6000 ms gone, it is -1000.
    return static_cast<long long>(limits_.waitMs) - static_cast<long long>(::GetTickCount() - start);
}

int OVHTTP::writeText(const std::string& text, DWORD start) {
    int total = 0;
    const int rc = socket_.WriteWithin(text.data(), static_cast<int>(text.size()), msLeft(start), &total);
    if (rc != CBlockingSocket::Socket_Success) {
        DebugOutput(20, "OVHTTP::CheckReadHeader: socket write error %ld. \"%s\" \n", static_cast<long>(rc),
                    BlockSockErrorName(rc));
        return MapBlockSockErrToOVHTTPErr(rc);
    }
    return OVHTTP_SUCCESS;
}

int OVHTTP::readHttpHeader(DWORD start) {
    if (!header_) {
        // The buffer is allocated once, zero-filled, and reused for every request and redirect.
        // nothrow turns a failed allocation into OVHTTP_OutOfMemory.
        header_.reset(new (std::nothrow) char[kHeaderBufferSize]());
        if (!header_) return OVHTTP_OutOfMemory;
    }
    headerLength_ = 0;
    int length = 0;
    const int result = ReadHttpHeader(
        [this, start](char* into, int size, int* count) {
            *count = -1;
            const long long left = msLeft(start);
            // The time is checked before each receive, so a server that dribbles header bytes uses
            // up the same deadline instead of getting a fresh wait for each byte.
            if (left <= 0) return static_cast<int>(CBlockingSocket::Socket_Timeout);
            return socket_.ReceiveWithin(into, size, left, count);
        },
        header_.get(), kHeaderBufferSize, &length);
    // On failure, headerLength_ stays at the 0 set above.
    if (result == OVHTTP_SUCCESS) headerLength_ = length;
    return result;
}

// One request: connect, send, read and judge the header. On success the
// connection stays open for the body; on failure it is closed.
int OVHTTP::requestOnce(DWORD start) {
    int rc = socket_.Create(SOCK_STREAM);
    if (rc != CBlockingSocket::Socket_Success) {
        DebugOutput(20, "OVHTTP::CheckReadHeader: socket create error %ld. \"%s\"\n", static_cast<long>(rc),
                    BlockSockErrorName(rc));
        return MapBlockSockErrToOVHTTPErr(rc);
    }
    // The flag is set as soon as the socket exists, so every failure below is closed by the code
    // after the lambda.
    connectionOpen_ = true;

    const int result = Guarded([&]() -> int {
        sockaddr_in server;
        const char* name = useProxy_ ? proxy_.proxyAddress.c_str() : host_.c_str();
        const int port = useProxy_ ? proxy_.proxyPort : port_;
        // The port is checked before the cast to unsigned short, which would otherwise wrap it.
        if (!UsablePort(port)) {
            DebugError("OVHTTP CheckReadHeader: proxy port %d is outside 1-65535\n", port);
            return static_cast<int>(OVHTTP_Error);
        }
        rc = CBlockingSocket::GetHostByName(name, static_cast<unsigned short>(port),
                                            reinterpret_cast<sockaddr*>(&server));
        if (rc != CBlockingSocket::Socket_Success) {
            DebugOutput(20, "OVHTTP::CheckReadHeader: socket gethostbyname error %ld.\"%s\" \n",
                        static_cast<long>(rc), BlockSockErrorName(rc));
            return MapBlockSockErrToOVHTTPErr(rc);
        }
        rc = socket_.ConnectWithin(reinterpret_cast<const sockaddr*>(&server), msLeft(start));
        if (rc != CBlockingSocket::Socket_Success) {
            DebugOutput(20, "OVHTTP::CheckReadHeader: socket connect error %ld. \"%s\" \n", static_cast<long>(rc),
                        BlockSockErrorName(rc));
            return MapBlockSockErrToOVHTTPErr(rc);
        }
        sockaddr_in local;
        rc = socket_.GetSockAddr(reinterpret_cast<sockaddr*>(&local));
        if (rc != CBlockingSocket::Socket_Success) {
            DebugOutput(20, "OVHTTP::CheckReadHeader: socket GetSockAddr error %ld. \"%s\" \n",
                        static_cast<long>(rc), BlockSockErrorName(rc));
            return MapBlockSockErrToOVHTTPErr(rc);
        }
        DebugOutput(40, "SOCK CLIENT: GetSockAddr = %s, %d\n", ::inet_ntoa(local.sin_addr), ::ntohs(local.sin_port));

        // The request parts go out in order: request line, Host line, optional proxy
        // authorization, then the tail. The first failing step skips the rest.
        int step = writeText(RequestLine(host_, port_, path_, useProxy_), start);
        // Without a Host line a server that hosts several sites answers for
        // the wrong one.
        if (step == OVHTTP_SUCCESS) step = writeText(HostLine(host_, port_), start);
        // The proxy's login is for the proxy alone; a web server asked
        // directly never sees it.
        if (step == OVHTTP_SUCCESS && useProxy_ && proxy_.useLogin)
            step = writeText(ProxyAuthorizationLine(proxy_.userName.c_str(), proxy_.password.c_str()), start);
        if (step == OVHTTP_SUCCESS) step = writeText(kRequestTail, start);
        // The header is read only after the whole request has been sent.
        if (step == OVHTTP_SUCCESS) step = readHttpHeader(start);
        if (step != OVHTTP_SUCCESS) return step;

        const ResponseVerdict verdict =
            ResponseAllRight(std::string_view(header_.get(), headerLength_), host_, url_);
        switch (verdict.result) {
        case OVHTTP_SUCCESS:
            // With requestPending_ false, later checkReadHeader calls return success at once, and
            // the open connection carries the body.
            requestPending_ = false;
            // The body ends at its announced length, whether or not the
            // server closes then.
            bodyLeft_ = ContentLength(std::string_view(header_.get(), headerLength_));
            break;
        case OVHTTP_Redirect:
            // setUrl closes the connection and marks a request pending, so checkReadHeader loops
            // on to the new URL. If setUrl refuses the URL, the chain ends as not found.
            if (setUrl(verdict.redirectUrl) != OVHTTP_SUCCESS) return static_cast<int>(OVHTTP_ServerUrlNotFound);
            DebugOutput(20, "OHTTP ResponseAllRight : response code %ld, attempting to redirect to url \"%s\".\n",
                        static_cast<long>(verdict.statusCode), url_.c_str());
            break;
        case OVHTTP_ServerUrlNotFound:
            DebugError("OVHTTP CheckReadHeader: server 404 error %ld \"%s\" for url \"%s\"\n",
                       static_cast<long>(verdict.result), OVHTTPErrorName(verdict.result), url_.c_str());
            break;
        default:
            DebugError("OVHTTP CheckReadHeader: server error: %ld \"%s\" for url \"%s\"\n",
                       static_cast<long>(verdict.result), OVHTTPErrorName(verdict.result), url_.c_str());
            break;
        }
        return verdict.result;
    });
    // Only success leaves the connection open.
    if (result == OVHTTP_SUCCESS) return result;

    // After a redirect, setUrl has already closed the connection, so this closes it only on
    // failures.
    if (connectionOpen_) {
        connectionOpen_ = false;
        rc = socket_.Close();
        if (rc != CBlockingSocket::Socket_Success)
            DebugOutput(20, "OVHTTP::CheckReadHeader: socket close error %ld. \"%s\" \n", static_cast<long>(rc),
                        BlockSockErrorName(rc));
    }
    return result;
}

namespace {

bool canAppendTo(const std::string& path) {
    // OPEN_ALWAYS creates the file when it is absent, so success means the folder accepts the log
    // file.
    const HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

// The log beside the program; in the temp folder when the program's folder
// takes no file (a read-only install). Standard output is no place for it:
// kmtray has none that anyone sees.
std::string defaultLogPath() {
    char path[MAX_PATH + 1];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the name was cut short, so only a shorter name is used.
    if (length > 0 && length < MAX_PATH) {
        std::string beside(path, length);
        // With no separator, npos + 1 wraps to 0 and the whole name is erased, leaving the bare
        // log file name.
        beside.erase(beside.find_last_of("\\/") + 1);
        beside += DebugMgr::kLogFileName;
        if (canAppendTo(beside)) return beside;
    }
    const DWORD tempLength = ::GetTempPathA(MAX_PATH, path);
    // The temp path is joined directly, since GetTempPathA ends it with a separator.
    if (tempLength > 0 && tempLength < MAX_PATH) return std::string(path, tempLength) + DebugMgr::kLogFileName;
    // As a last resort, the bare name is used, relative to the current directory.
    return DebugMgr::kLogFileName;
}

}  // namespace

extern "C" void OVHTTPSetDebugLevel(int level) {
    Guarded([&] {
        // A file is chosen only when logging is turned on and no file was named, so a name set
        // earlier is kept.
        if (level != 0 && !DebugMgr::HasOutputFileName()) DebugMgr::SetOutputFileName(defaultLogPath().c_str());
        return 0;
    });
    DebugMgr::SetDebugLevel(level);
}

extern "C" void OVHTTPSetDebugOutputFile(const char* fileName) { DebugMgr::SetOutputFileName(fileName); }
