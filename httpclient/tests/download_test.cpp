// File downloads with progress reports, synchronous and on the client's thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_env.h"
#include "client_helpers.h"
#include "httpclient/ovhttp.h"
#include "log_capture.h"

namespace {

struct Report {
    std::string file;
    int total, done, status, rate;
    DWORD thread;
    DWORD tick;
};

// What one download reported; the callback value points at it.
struct Recorder {
    std::vector<Report> reports;
    int stopAtReport = -1;        // answer 201 to this report (0: the first)
    bool stopWhenTransferring = false;  // answer 201 to the first status-101 report

    int value() { return static_cast<int>(reinterpret_cast<INT_PTR>(this)); }
    static int callback(const char* file, int total, int done, int status, int rate, int value) {
        Recorder* self = reinterpret_cast<Recorder*>(static_cast<INT_PTR>(value));
        self->reports.push_back({file, total, done, status, rate, ::GetCurrentThreadId(), ::GetTickCount()});
        const bool stop = static_cast<int>(self->reports.size()) - 1 == self->stopAtReport ||
                          (self->stopWhenTransferring && status == OVHTTP_DOWNLOAD_TRANSFERRING);
        return stop ? OVHTTP_CALLBACK_STOP : OVHTTP_CALLBACK_CONTINUE;
    }
    int count(int status) const {
        int n = 0;
        for (const Report& r : reports) n += r.status == status;
        return n;
    }
};

// The handles this process holds, by asking each possible value (Wine's
// GetProcessHandleCount always answers 0).
int OpenHandles() {
    int count = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        count += ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE;
    }
    return count;
}

bool readFile(const std::string& path, std::string* content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    *content = text.str();
    return true;
}

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ::GetTempPathA(MAX_PATH, temp);
        folder_ = std::string(temp) + "ovhttp-download-" + std::to_string(::GetCurrentProcessId());
        ::CreateDirectoryA(folder_.c_str(), nullptr);
        file_ = folder_ + "\\target.bin";
    }
    void TearDown() override {
        ::DeleteFileA(file_.c_str());
        ::RemoveDirectoryA(folder_.c_str());
    }
    std::string folder_, file_;
    LogCapture log_{100};
};

TEST_F(Download, WritesTheWholeBodyAndReportsInOrder) {
    const struct {
        const char* path;
        int size;
        std::string content;
    } cases[] = {
        {"/blob/300000", 300000, Pattern(0, 300000)},
        {"/chain/rel/2", 16, Pattern(0, 16)},
        // What a server sends beyond the announced length is not the body.
        {"/long-body", 100, Pattern(0, 100)},
        // Another header that ends in Content-Length is not the length.
        {"/x-content-length", 5, Pattern(0, 5)},
        // A server that keeps the connection open after the body.
        {"/keep-open", 100, Pattern(0, 100)},
        // Slow, but far above the low-speed limit.
        {"/paced/20000", 20000, Pattern(0, 20000)},
    };
    // The low-speed limit short, the wait as it ships: no case here waits.
    OVHTTPLimits limits = ShortLimits();
    limits.waitMs = OVHTTPLimits().waitMs;
    HangGuard guard("WritesTheWholeBodyAndReportsInOrder");
    for (const auto& c : cases) {
        OVHTTP client;
        client.SetLimits(limits);
        Recorder rec;
        ASSERT_EQ(client.SetURL(OriginUrl(c.path).c_str()), 0u);
        EXPECT_EQ(client.DoGetIntoFile(file_.c_str(), Recorder::callback, rec.value(), 0, false, nullptr), 0)
            << c.path;
        EXPECT_EQ(client.GetDownloadStatus(), OVHTTP_DOWNLOAD_COMPLETE);
        EXPECT_EQ(client.GetDownloadResult(), OVHTTP_SUCCESS);
        std::string content;
        ASSERT_TRUE(readFile(file_, &content));
        EXPECT_TRUE(content == c.content) << c.path << ": " << content.size() << " bytes";

        ASSERT_GE(rec.reports.size(), 3u);
        const Report& first = rec.reports[0];
        const Report& second = rec.reports[1];
        const Report& last = rec.reports.back();
        EXPECT_EQ(first.file, file_);
        EXPECT_EQ(first.total, -1);
        EXPECT_EQ(first.status, OVHTTP_DOWNLOAD_STARTING);
        EXPECT_EQ(second.total, c.size);
        EXPECT_EQ(second.done, 0);
        EXPECT_EQ(second.status, OVHTTP_DOWNLOAD_STARTING);
        EXPECT_EQ(last.status, OVHTTP_DOWNLOAD_COMPLETE);
        EXPECT_EQ(last.total, c.size);
        EXPECT_EQ(last.done, static_cast<int>(c.content.size()));
        int done = 0;
        for (std::size_t i = 2; i + 1 < rec.reports.size(); ++i) {
            EXPECT_EQ(rec.reports[i].status, OVHTTP_DOWNLOAD_TRANSFERRING);
            EXPECT_GT(rec.reports[i].done, done);
            done = rec.reports[i].done;
        }
    }
    // One request for the size, one for the body.
    EXPECT_EQ(RequestsSeen("/blob/300000"), 2);
}

TEST_F(Download, RunsOnItsOwnThreadAndSignalsTheEvent) {
    OVHTTP client;
    Recorder rec;
    ASSERT_EQ(client.SetURL(OriginUrl("/blob/200000").c_str()), 0u);
    HANDLE done = nullptr;
    ASSERT_EQ(client.DoGetIntoFile(file_.c_str(), Recorder::callback, rec.value(), 200, true, &done), 0);
    ASSERT_NE(done, nullptr);
    ASSERT_EQ(::WaitForSingleObject(done, 60000), WAIT_OBJECT_0);
    ::CloseHandle(done);
    EXPECT_EQ(client.GetDownloadResult(), OVHTTP_SUCCESS);
    EXPECT_EQ(client.GetDownloadStatus(), OVHTTP_DOWNLOAD_COMPLETE);
    ASSERT_FALSE(rec.reports.empty());
    for (const Report& r : rec.reports) EXPECT_NE(r.thread, ::GetCurrentThreadId());
    std::string content;
    ASSERT_TRUE(readFile(file_, &content));
    EXPECT_TRUE(content == Pattern(0, 200000));

    // Again, with no place for the event: logged, the client's end waits
    // for the download to finish, and the event nobody holds is closed.
    Recorder again;
    ::DeleteFileA(file_.c_str());
    const int handlesBefore = OpenHandles();
    {
        OVHTTP second;
        ASSERT_EQ(second.SetURL(OriginUrl("/slow/50000").c_str()), 0u);
        EXPECT_EQ(second.DoGetIntoFile(file_.c_str(), Recorder::callback, again.value(), 200, true, nullptr), 0);
    }
    EXPECT_EQ(OpenHandles(), handlesBefore);
    EXPECT_TRUE(log_.contains("OVHTTP DoGetIntoFile : Asynchronous caller will not save event, it will be LEAKED.\n"));
    ASSERT_FALSE(again.reports.empty());
    EXPECT_EQ(again.reports.back().status, OVHTTP_DOWNLOAD_COMPLETE);
    ASSERT_TRUE(readFile(file_, &content));
    EXPECT_TRUE(content == Pattern(0, 50000));
}

// A stop at the first report ends before any connection is made.
TEST_F(Download, CallbackStopsAtTheFirstReport) {
    for (bool asynchronous : {false, true}) {
        OVHTTP client;
        Recorder rec;
        rec.stopAtReport = 0;
        const std::string path = asynchronous ? "/blob/1001" : "/blob/1002";
        ASSERT_EQ(client.SetURL(OriginUrl(path).c_str()), 0u);
        HANDLE done = nullptr;
        const int result =
            client.DoGetIntoFile(file_.c_str(), Recorder::callback, rec.value(), 200, asynchronous, &done);
        if (asynchronous) {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(::WaitForSingleObject(done, 60000), WAIT_OBJECT_0);
            ::CloseHandle(done);
            EXPECT_EQ(client.GetDownloadStatus(), OVHTTP_DOWNLOAD_STOPPED);
        } else {
            EXPECT_EQ(result, OVHTTP_UserAbort);
            EXPECT_EQ(client.GetDownloadStatus(), OVHTTP_DOWNLOAD_FAILED);
        }
        EXPECT_EQ(client.GetDownloadResult(), OVHTTP_UserAbort);
        EXPECT_EQ(rec.reports.size(), 1u);
        EXPECT_EQ(RequestsSeen(path), 0);
        EXPECT_EQ(::GetFileAttributesA(file_.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_TRUE(log_.contains("OVHTTP PerformFileDownload: USER ABORTED DOWNLOAD (before getting size), file=\"" +
                              file_ + "\".\n"));
}

TEST_F(Download, CallbackStopsMidBody) {
    OVHTTP client;
    Recorder rec;
    rec.stopWhenTransferring = true;
    // Half the body, a pause, the other half: the first transfer report
    // comes before the end.
    ASSERT_EQ(client.SetURL(OriginUrl("/slow/40000").c_str()), 0u);
    EXPECT_EQ(client.DoGetIntoFile(file_.c_str(), Recorder::callback, rec.value(), 0, false, nullptr),
              OVHTTP_UserAbort);
    EXPECT_EQ(client.GetDownloadStatus(), OVHTTP_DOWNLOAD_FAILED);
    ASSERT_EQ(rec.reports.size(), 3u);
    const Report& stop = rec.reports.back();
    EXPECT_EQ(stop.status, OVHTTP_DOWNLOAD_TRANSFERRING);
    EXPECT_GT(stop.done, 0);
    EXPECT_LT(stop.done, 40000);
    std::string content;
    ASSERT_TRUE(readFile(file_, &content));  // the part written stays
    EXPECT_TRUE(content == Pattern(0, stop.done));
    EXPECT_TRUE(log_.contains("USER ABORTED DOWNLOAD (during read)"));
}

// Every failure ends with exactly one status-102 report, last.
TEST_F(Download, FailuresEndWithOneFailedReport) {
    enum Target { Normal, MissingFolder, FullDrive };
    enum File { Absent, Prefix, NotRead };  // what the target holds afterwards
    const int Some = -2;  // a count that depends on timing: more than 0, less than the total
    const struct {
        const char* path;
        Target target;
        int result;
        int total;
        int done;
        File file;
    } cases[] = {
        {"/no-length", Normal, OVHTTP_Error, -1, 0, Absent},
        {"/length-nospace", Normal, OVHTTP_Error, -1, 0, Absent},
        // A negative length is no length: without one a cut-off body would
        // pass for complete.
        {"/negative-length", Normal, OVHTTP_Error, -1, 0, Absent},
        {"/status/404", Normal, OVHTTP_ServerUrlNotFound, -1, 0, Absent},
        {"/blob/10", MissingFolder, OVHTTP_ParentDirNotExist, 10, 0, Absent},
        // Closed before the announced end: a broken transfer, not a file.
        {"/close-mid-body", Normal, OVHTTP_SockReadFailed, 10000, 3000, Prefix},
        // Lengths beyond an int are reported as the largest int and still
        // checked whole (2^32 + 10 is not 10).
        {"/huge-length/3000000000", Normal, OVHTTP_SockReadFailed, INT_MAX, 10, Prefix},
        {"/huge-length/4294967306", Normal, OVHTTP_SockReadFailed, INT_MAX, 10, Prefix},
        // Stalled with the connection open: the wait ends it.
        {"/stall-mid-body", Normal, OVHTTP_ServerTimeOut, 10000, 3000, Prefix},
        // A byte at a time: under the low-speed limit.
        {"/trickle-body", Normal, OVHTTP_ServerTimeOut, 100000, Some, Prefix},
        // A full disk: the last flush fails (the body fits the file buffer),
        // or a write on the way.
        {"/blob/10000", FullDrive, OVHTTP_NoSpaceLeft, 10000, 10000, NotRead},
        {"/blob/300000", FullDrive, OVHTTP_NoSpaceLeft, 300000, Some, NotRead},
    };
    HangGuard guard("FailuresEndWithOneFailedReport");
    for (const auto& c : cases) {
        log_.clear();
        ::DeleteFileA(file_.c_str());
        const std::string target = c.target == MissingFolder ? folder_ + "\\missing\\target.bin"
                                   : c.target == FullDrive   ? std::string("F:\\full.bin")
                                                             : file_;
        OVHTTP client;
        client.SetLimits(ShortLimits());
        Recorder rec;
        ASSERT_EQ(client.SetURL(OriginUrl(c.path).c_str()), 0u);
        EXPECT_EQ(client.DoGetIntoFile(target.c_str(), Recorder::callback, rec.value(), 200, false, nullptr),
                  c.result)
            << c.path;
        EXPECT_EQ(client.GetDownloadStatus(), OVHTTP_DOWNLOAD_FAILED);
        EXPECT_EQ(client.GetDownloadResult(), c.result);
        EXPECT_EQ(rec.count(OVHTTP_DOWNLOAD_FAILED), 1) << c.path;
        ASSERT_FALSE(rec.reports.empty());
        const Report& last = rec.reports.back();
        EXPECT_EQ(last.status, OVHTTP_DOWNLOAD_FAILED);
        EXPECT_EQ(last.total, c.total) << c.path;
        if (c.done == Some) {
            EXPECT_GT(last.done, 0) << c.path;
            EXPECT_LT(last.done, c.total) << c.path;
        } else {
            EXPECT_EQ(last.done, c.done) << c.path;
        }
        std::string content;
        if (c.file != NotRead) {
            EXPECT_EQ(readFile(target, &content), c.file == Prefix) << c.path;
            if (c.file == Prefix) {
                EXPECT_TRUE(content == Pattern(0, last.done)) << c.path << ": " << content.size() << " bytes";
            }
        }
        EXPECT_TRUE(log_.contains("OVHTTP PerformFileDownload : transfer error. file=\"" + target + "\"\n"));
    }
}

// The rate is unknown (-1) through the first second of a transfer, then
// bytes per second; a new URL forgets it.
TEST_F(Download, TransferRate) {
    OVHTTP client;
    Recorder rec;
    ASSERT_EQ(client.SetURL(OriginUrl("/paced/20000").c_str()), 0u);  // about 1.4 s
    ASSERT_EQ(client.DoGetIntoFile(file_.c_str(), Recorder::callback, rec.value(), 0, false, nullptr), 0);
    ASSERT_GE(rec.reports.size(), 3u);
    // The transfer's clock starts after the second starting report: no
    // report less than a second after that one may carry a rate.
    const DWORD t0 = rec.reports[1].tick;
    int early = 0;
    for (const Report& r : rec.reports) {
        if (r.tick - t0 > 999) continue;
        EXPECT_EQ(r.rate, -1) << r.status << " at " << r.tick - t0 << " ms";
        early += r.status == OVHTTP_DOWNLOAD_TRANSFERRING;
    }
    EXPECT_GT(early, 0);
    const Report& last = rec.reports.back();
    ASSERT_EQ(last.status, OVHTTP_DOWNLOAD_COMPLETE);
    // Bytes over at most the time the test saw pass, and over more than a
    // second.
    EXPECT_GE(last.rate, static_cast<int>(20000LL * 1000 / (last.tick - t0)) - 1);
    EXPECT_LE(last.rate, 20000);
    EXPECT_EQ(client.GetTransferRate(), last.rate);
    ASSERT_EQ(client.SetURL(OriginUrl("/blob/1").c_str()), 0u);
    EXPECT_EQ(client.GetTransferRate(), -1);
}

// An interval longer than the transfer: no transferring report at all.
// The body pauses half-way: through the receive buffer a whole body over
// loopback can arrive within one tick, and interval 0 reports on a new tick.
TEST_F(Download, ProgressIntervalThrottlesReports) {
    for (const int interval : {0, 600000}) {
        OVHTTP client;
        Recorder rec;
        ASSERT_EQ(client.SetURL(OriginUrl("/slow/300000").c_str()), 0u);
        ASSERT_EQ(client.DoGetIntoFile(file_.c_str(), Recorder::callback, rec.value(), interval, false, nullptr), 0);
        if (interval == 0) {
            EXPECT_GT(rec.count(OVHTTP_DOWNLOAD_TRANSFERRING), 0);
        } else {
            EXPECT_EQ(rec.count(OVHTTP_DOWNLOAD_TRANSFERRING), 0);
        }
        EXPECT_EQ(rec.reports.back().status, OVHTTP_DOWNLOAD_COMPLETE);
    }
}

TEST_F(Download, SizeFromContentLength) {
    const struct {
        const char* path;
        int result;
        int size;
    } cases[] = {
        {"/blob/1234", OVHTTP_SUCCESS, 1234},
        {"/length-nospace", OVHTTP_Error, -1},
        {"/no-length", OVHTTP_Error, -1},
        {"/status/404", OVHTTP_ServerUrlNotFound, -1},
    };
    for (const auto& c : cases) {
        OVHTTP client;
        ASSERT_EQ(client.SetURL(OriginUrl(c.path).c_str()), 0u);
        int size = 0;
        EXPECT_EQ(client.GetDownloadFileSize(&size), c.result) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
    }
}

}  // namespace
