// OVHTTP requests against the scripted origin server and tinyproxy.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bench_env.h"
#include "client_helpers.h"
#include "httpclient/ovhttp.h"
#include "httpclient/request.h"
#include "log_capture.h"

namespace {

int Count(const std::string& path) { return RequestsSeen(path); }

class Client : public ::testing::Test {
protected:
    LogCapture log_{100};
};

// The socket layer is started by the first live client and stopped by the
// last: a client outliving the first keeps working.
TEST_F(Client, SocketLayerLastsWhileAnyClientLives) {
    for (int round = 0; round < 2; ++round) {
        auto first = std::make_unique<OVHTTP>();
        OVHTTP second;
        first.reset();
        ASSERT_EQ(second.SetURL(OriginUrl("/status/200").c_str()), 0u);
        EXPECT_EQ(second.CheckReadHeader(0), OVHTTP_SUCCESS);
    }
    const std::string started = "OVHTTP::OVHTTP : WSAStartup (req=1.1) returns high version=";
    std::size_t count = 0;
    for (std::size_t at = log_.text().find(started); at != std::string::npos; at = log_.text().find(started, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << log_.text();
}

// A caller that goes on after a refused URL gets a failure, never the
// previous URL's content.
TEST_F(Client, RefusedUrls) {
    OVHTTP client;
    EXPECT_EQ(client.SetURL(OriginUrl("/ok").c_str()), 0u);
    const std::string badPort = "http://127.0.0.1:" + std::to_string(OriginPort() + 65536) + "/ok";
    for (const char* url : {"http://127.0.0.1", "ftp://127.0.0.1/file", "http://127.0.0.1:0/ok", badPort.c_str(),
                            "", static_cast<const char*>(nullptr)}) {
        log_.clear();
        EXPECT_EQ(client.SetURL(url), static_cast<unsigned>(-1)) << (url ? url : "null");
        EXPECT_TRUE(log_.contains("OVHTTP SetURL : ParseURL FAILED -1 \"OVHTTP_Error\" for URL")) << log_.text();
        EXPECT_EQ(client.CheckReadHeader(0), OVHTTP_Error) << (url ? url : "null");
        std::string body;
        EXPECT_EQ(ReadBody(client, &body), OVHTTP_Error);
        EXPECT_EQ(body, "");
    }
    EXPECT_EQ(Count("/ok"), 0);
}

// A hostile or stalled server: every request ends within the client's wait
// with a clear result, and a redirect that cannot be followed is given up at
// once.
TEST_F(Client, HostileServersEndWithinTheWait) {
    const std::string fullQueue = "http://127.0.0.1:" + std::to_string(FullPort()) + "/";
    const struct {
        const char* name;
        std::string url;
        int result;
        const char* line;
    } cases[] = {
        {"header a byte at a time", OriginUrl("/trickle-header"), OVHTTP_ServerTimeOut,
         "OVHTTP::ReadHttpHeader: socket error 1. \"CBlockingSocket::Socket_Timeout\"\n"},
        // The deadline may pass in the connect or in the header read.
        {"slow redirects", OriginUrl("/slow-chain/20"), OVHTTP_ServerTimeOut, "\"CBlockingSocket::Socket_Timeout\""},
        {"listen queue full", fullQueue, OVHTTP_ServerTimeOut,
         "OVHTTP::CheckReadHeader: socket connect error 1. \"CBlockingSocket::Socket_Timeout\" \n"},
        {"location without a path", OriginUrl("/bad-location/empty"), OVHTTP_ServerUrlNotFound,
         "OHTTP ResponseAllRight : unable to parse redirect response"},
        {"location with port 0", OriginUrl("/bad-location/port0"), OVHTTP_ServerUrlNotFound,
         "OHTTP ResponseAllRight : unable to parse redirect response"},
        {"location with port 65536", OriginUrl("/bad-location/port65536"), OVHTTP_ServerUrlNotFound,
         "OHTTP ResponseAllRight : unable to parse redirect response"},
    };
    HangGuard guard("HostileServersEndWithinTheWait");
    for (const auto& c : cases) {
        log_.clear();
        OVHTTP client;
        client.SetLimits(ShortLimits());
        ASSERT_EQ(client.SetURL(c.url.c_str()), 0u) << c.name;
        EXPECT_EQ(client.CheckReadHeader(0), c.result) << c.name;
        EXPECT_TRUE(log_.contains(c.line)) << c.name << "\n" << log_.text();
        // CheckConnection keeps to its own wait the same way.
        EXPECT_FALSE(client.CheckConnection(1)) << c.name;
    }
    // Each unusable location is asked for once per request, never again.
    for (const char* kind : {"empty", "port0", "port65536"})
        EXPECT_EQ(Count(std::string("/bad-location/") + kind), 2) << kind;
}

// A proxy port that a socket address cannot hold is refused, not cut to
// 16 bits (the origin stands in for the proxy that port+65536 would reach).
TEST_F(Client, ProxyPortOutsideTheRangeIsRefused) {
    for (const int port : {OriginPort() + 65536, 0, -1, 70000}) {
        log_.clear();
        OVHTTP client;
        OVHTTPProxySettings settings;
        settings.proxyAddress = "127.0.0.1";
        settings.proxyPort = port;
        EXPECT_EQ(client.SetProxySettings(&settings), static_cast<unsigned>(-1)) << port;
        client.UseProxyServer(true);
        ASSERT_EQ(client.SetURL(OriginUrl("/via-bad-port").c_str()), 0u);
        EXPECT_EQ(client.CheckReadHeader(0), OVHTTP_Error) << port;
        EXPECT_TRUE(log_.contains("OVHTTP CheckReadHeader: proxy port " + std::to_string(port) +
                                  " is outside 1-65535\n"))
            << log_.text();
    }
    EXPECT_EQ(Count("/via-bad-port"), 0);
}

TEST_F(Client, RequestBytesOnTheWire) {
    const std::string origin = "127.0.0.1:" + std::to_string(OriginPort());
    const std::string tail = kRequestTail;
    // The origin server answers unknown paths with the request as received;
    // as a stand-in proxy it shows the proxy form of the request.
    const struct {
        const char* name;
        std::string url;
        bool viaProxy;
        bool useLogin;
        const char* user;
        const char* password;
        std::string expected;
    } cases[] = {
        {"direct", OriginUrl("/dir/file.exe"), false, false, "", "",
         "GET /dir/file.exe HTTP/1.0\r\nHost: " + origin + "\r\n" + tail},
        {"proxy", "http://origin.test/dir/file.exe", true, false, "", "",
         "GET http://origin.test/dir/file.exe HTTP/1.0\r\nHost: origin.test\r\n" + tail},
        {"proxy with login", "http://origin.test/dir/file.exe", true, true, "Aladdin", "open sesame",
         "GET http://origin.test/dir/file.exe HTTP/1.0\r\nHost: origin.test\r\n"
         "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n" + tail},
        {"empty password", "http://origin.test/f", true, true, "user", "",
         "GET http://origin.test/f HTTP/1.0\r\nHost: origin.test\r\nProxy-Authorization: Basic dXNlcjo=\r\n" + tail},
        {"proxy, other port", "http://origin.test:8080/f?q=1", true, false, "", "",
         "GET http://origin.test:8080/f?q=1 HTTP/1.0\r\nHost: origin.test:8080\r\n" + tail},
        // A login set while no proxy is used stays with the client.
        {"login, no proxy", OriginUrl("/f"), false, true, "u", "p", "GET /f HTTP/1.0\r\nHost: " + origin + "\r\n" + tail},
    };
    for (const auto& c : cases) {
        OVHTTP client;
        OVHTTPProxySettings settings;
        settings.proxyAddress = "127.0.0.1";
        settings.proxyPort = OriginPort();
        settings.useLogin = c.useLogin;
        settings.userName = c.user;
        settings.password = c.password;
        EXPECT_EQ(client.SetProxySettings(&settings), 0u);
        client.UseProxyServer(c.viaProxy);
        ASSERT_EQ(client.SetURL(c.url.c_str()), 0u) << c.name;
        std::string body;
        EXPECT_EQ(ReadBody(client, &body), OVHTTP_SUCCESS) << c.name;
        EXPECT_EQ(body, c.expected) << c.name;
    }
}

TEST_F(Client, JudgesTheStatus) {
    const struct {
        const char* path;
        int result;
    } cases[] = {
        {"/status/200", OVHTTP_SUCCESS}, {"/status/100", OVHTTP_SUCCESS}, {"/http11", OVHTTP_SUCCESS},
        {"/status/204", OVHTTP_ServerError}, {"/status/500", OVHTTP_ServerError},
        {"/status/404", OVHTTP_ServerUrlNotFound},
    };
    OVHTTP client;  // one client for all: every failure leaves it usable
    for (const auto& c : cases) {
        ASSERT_EQ(client.SetURL(OriginUrl(c.path).c_str()), 0u);
        EXPECT_EQ(client.CheckReadHeader(0), c.result) << c.path;
        EXPECT_EQ(client.CheckReadHeader(0), c.result == 0 ? 0 : c.result) << c.path;
        EXPECT_EQ(client.Close(), OVHTTP_SUCCESS);
    }
    EXPECT_TRUE(log_.contains("OVHTTP CheckReadHeader: server 404 error 4 \"OVHTTP_ServerUrlNotFound\" for url \"" +
                              OriginUrl("/status/404") + "\"\n"));
    EXPECT_TRUE(log_.contains("OVHTTP CheckReadHeader: server error: 3 \"OVHTTP_ServerError\" for url \"" +
                              OriginUrl("/status/204") + "\"\n"));
}

TEST_F(Client, FollowsRedirects) {
    const struct {
        const char* path;
        int result;
        std::string body;
    } cases[] = {
        {"/chain/abs/3", OVHTTP_SUCCESS, Pattern(0, 16)},
        {"/chain/rel/3", OVHTTP_SUCCESS, Pattern(0, 16)},
        {"/chain/bare/2", OVHTTP_SUCCESS, Pattern(0, 16)},
        {"/chain/abs/100", OVHTTP_SUCCESS, Pattern(0, 16)},  // the most that is followed
        {"/content-location-first", OVHTTP_SUCCESS, Pattern(0, 7)},
        {"/content-location", OVHTTP_ServerUrlNotFound, ""},
        {"/loop", OVHTTP_Error, ""},
    };
    for (const auto& c : cases) {
        OVHTTP client;
        ASSERT_EQ(client.SetURL(OriginUrl(c.path).c_str()), 0u);
        std::string body;
        EXPECT_EQ(ReadBody(client, &body), c.result) << c.path;
        EXPECT_EQ(body, c.body) << c.path;
    }
    // The first request and 100 redirects, then no more.
    EXPECT_EQ(Count("/loop"), 101);
    // A relative location names no port; the old one stays in effect.
    EXPECT_TRUE(log_.contains("OVHTTP CheckReadHeader: TOO MANY REDIRECTS for url \"http://127.0.0.1/loop\"\n"));
    EXPECT_TRUE(log_.contains(
        "OHTTP ResponseAllRight : response code 307, attempting to redirect to url \"http://127.0.0.1/chain/bare/1\".\n"));
}

TEST_F(Client, BrokenHeadersFailCleanly) {
    const struct {
        const char* path;
        int result;
        const char* line;
    } cases[] = {
        {"/bare-lf", OVHTTP_SockReadFailed, ""},
        {"/close-mid-header", OVHTTP_SockReadFailed, ""},
        {"/huge-header", OVHTTP_ParseHeaderFailed, "OVHTTP::ReadHttpHeader: header does not fit in 4096 bytes.\n"},
    };
    OVHTTP client;
    for (const auto& c : cases) {
        log_.clear();
        ASSERT_EQ(client.SetURL(OriginUrl(c.path).c_str()), 0u);
        EXPECT_EQ(client.CheckReadHeader(0), c.result) << c.path;
        EXPECT_TRUE(log_.contains(c.line)) << log_.text();
        // The connection is closed and the client is ready for the next URL.
        ASSERT_EQ(client.SetURL(OriginUrl("/status/200").c_str()), 0u);
        EXPECT_EQ(client.CheckReadHeader(0), OVHTTP_SUCCESS);
    }
}

TEST_F(Client, CheckConnection) {
    OVHTTP client;
    ASSERT_EQ(client.SetURL(OriginUrl("/status/200").c_str()), 0u);
    EXPECT_TRUE(client.CheckConnection(5));
    ASSERT_EQ(client.SetURL(OriginUrl("/status/404").c_str()), 0u);
    EXPECT_FALSE(client.CheckConnection(5));

    // Accepted, never answered: the given wait decides.
    log_.clear();
    ASSERT_EQ(client.SetURL(OriginUrl("/silent").c_str()), 0u);
    EXPECT_FALSE(client.CheckConnection(1));
    EXPECT_TRUE(log_.contains("OVHTTP::ReadHttpHeader: socket error 1. \"CBlockingSocket::Socket_Timeout\"\n"))
        << log_.text();

    ASSERT_EQ(client.SetURL(("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/").c_str()), 0u);
    log_.clear();
    EXPECT_FALSE(client.CheckConnection(5));
    EXPECT_EQ(client.CheckReadHeader(0), OVHTTP_ServerTimeOut);  // refused counts as a time-out
    EXPECT_TRUE(log_.contains("CBlockingSocket::Connect: error 10061.\n")) << log_.text();

    ASSERT_EQ(client.SetURL(OriginUrl("/status/200").c_str()), 0u);
    EXPECT_TRUE(client.CheckConnection(5));
}

TEST_F(Client, ThroughTinyproxyWithBasicAuthorization) {
    const struct {
        bool useLogin;
        std::string password;
        int result;
        const char* refusal;  // tinyproxy's status when it refuses
    } cases[] = {
        {true, ProxyPassword(), OVHTTP_SUCCESS, ""},
        {true, "wrong", OVHTTP_ServerError, "server error 401 for url"},
        {false, "", OVHTTP_ServerError, "server error 407 for url"},
    };
    for (const auto& c : cases) {
        log_.clear();
        OVHTTP client;
        OVHTTPProxySettings settings;
        settings.proxyAddress = "127.0.0.1";
        settings.proxyPort = ProxyPort();
        settings.useLogin = c.useLogin;
        settings.userName = ProxyUser().c_str();
        settings.password = c.password.c_str();
        client.UseProxyServer(true);
        client.SetProxySettings(&settings);
        ASSERT_EQ(client.SetURL(OriginUrl("/blob/5000").c_str()), 0u);
        std::string body;
        EXPECT_EQ(ReadBody(client, &body), c.result) << c.password;
        if (c.result == OVHTTP_SUCCESS) {
            EXPECT_EQ(body, Pattern(0, 5000));
        } else {
            EXPECT_TRUE(log_.contains(c.refusal)) << log_.text();
        }
    }
}

}  // namespace
