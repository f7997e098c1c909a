// Bringing a body home: the announced size, one buffer-full, a whole file
// with progress reports, on the caller's thread or on a thread of its own.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "httpclient/boundary_text.h"
#include "httpclient/debug_log.h"
#include "httpclient/guard.h"
#include "httpclient/http_header.h"
#include "httpclient/low_speed.h"
#include "httpclient/ovhttp.h"
#include "httpclient/socket_layer.h"

namespace {

// Each body read in performFileDownload asks for at most this many bytes.
constexpr int kPieceSize = 4096;
constexpr std::size_t kFileBufferSize = 65536;

// Used as the unique_ptr deleter, so every return path closes the file; unique_ptr never passes a
// null pointer to it.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The callbacks and the exported size are int: 3000000000 is reported as 2147483647, while -1
// passes through unchanged.
int clampToInt(long long value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

}  // namespace

int OVHTTP::GetDownloadFileSize(int* size) {
    int ignored = -1;
    // A null size is redirected to a local so the code can always write it. The -1 is set before
    // Guarded, so a failure that happens early still leaves -1.
    if (!size) size = &ignored;
    *size = -1;
    return Guarded([&] {
        long long whole = -1;
        const int result = getDownloadFileSize(&whole);
        *size = whole < 0 ? -1 : clampToInt(whole);
        return result;
    });
}

// Reads the header, sending a request if none has been read yet, parses the length and always
// closes. performFileDownload therefore makes two requests: this one for the size, and the one
// that doGetIntoBuffer's checkReadHeader then sends for the body.
int OVHTTP::getDownloadFileSize(long long* size) {
    *size = -1;
    int result = checkReadHeader(0);
    if (result != OVHTTP_SUCCESS) {
        DebugError("OVHTTP GetDownloadFileSize : Read header FAILED %ld \"%s\" for path \"%s\"\n",
                   static_cast<long>(result), OVHTTPErrorName(result), localFile_.c_str());
    } else {
        result = ParseContentLength(std::string_view(header_.get(), headerLength_), localFile_, size);
    }
    if (close() != OVHTTP_SUCCESS) DebugError(" OVHTTP::GetDownloadFileSize : Close( ) FAILED \n");
    return result;
}

int OVHTTP::DoGetIntoBuffer(char* buffer, int size, int* count) {
    int ignored = -1;
    if (!count) count = &ignored;
    *count = -1;
    return Guarded([&] { return doGetIntoBuffer(buffer, size, count); });
}

int OVHTTP::doGetIntoBuffer(char* buffer, int size, int* count) {
    *count = -1;
    // The first call makes the request; later calls find the header already read and go straight
    // to the body.
    int result = checkReadHeader(0);
    if (result != OVHTTP_SUCCESS) return result;
    if (!buffer || size < 1) return OVHTTP_Error;  // a count of 0 would read as the end of the body
    int rc = CBlockingSocket::Socket_Success;
    if (bodyLeft_ == 0) {
        // The whole announced body is in: a server that keeps the
        // connection open must not turn it into a time-out, and what it
        // sends beyond is not part of the body.
        *count = 0;
    } else {
        // With bodyLeft_ at 100 and size at 4096, at most 100 bytes are asked for, so bytes past
        // the body stay unread. With -1 there is no cap, and the body ends when the server closes.
        if (bodyLeft_ > 0 && bodyLeft_ < size) size = static_cast<int>(bodyLeft_);
        // Each receive gets the full waitMs rather than a share of a chain deadline.
        rc = socket_.ReceiveWithin(buffer, size, limits_.waitMs, count);
        // Only a positive count-down is decreased, so -1 stays -1.
        if (rc == CBlockingSocket::Socket_Success && bodyLeft_ > 0) bodyLeft_ -= *count;
    }
    if (rc != CBlockingSocket::Socket_Success) {
        DebugOutput(20, "OVHTTP::DoGetIntoBuffer: socket error %ld. \"%s\"\n", static_cast<long>(rc),
                    BlockSockErrorName(rc));
        result = MapBlockSockErrToOVHTTPErr(rc);
    }
    DebugOutput(40, "OVHTTP::DoGetIntoBuffer bytes received = %ld\n", static_cast<long>(*count));
    return result;
}

int OVHTTP::DoGetIntoFile(OVHTTPText localFile, OVHTTPProgressCallback callback, int callbackValue,
                          int progressIntervalMs, bool asynchronous, HANDLE* completionEvent) {
    return Guarded([&] {
        return doGetIntoFile(TextOf(localFile), callback, callbackValue, progressIntervalMs, asynchronous,
                             completionEvent);
    });
}

int OVHTTP::doGetIntoFile(const char* localFile, OVHTTPProgressCallback callback, int callbackValue,
                          int progressIntervalMs, bool asynchronous, HANDLE* completionEvent) {
    if (socket_layer::StartupFailed()) return OVHTTP_WSAStartupError;
    waitForDownloadThread();  // an earlier download has signalled; let its thread end

    // The download's parameters are stored on the object because the download thread reads them
    // from there; they are set before the thread starts.
    localFile_ = localFile;
    callback_ = callback;
    callbackValue_ = callbackValue;
    progressInterval_ = progressIntervalMs;
    downloadStatus_ = OVHTTP_DOWNLOAD_STARTING;
    downloadResult_ = OVHTTP_SUCCESS;

    if (!asynchronous) {
        const int result = Guarded([this] { return performFileDownload(); });
        if (result == OVHTTP_SUCCESS) return result;
        // The getters then report FAILED and the code, just as they do for an asynchronous
        // failure.
        downloadStatus_ = OVHTTP_DOWNLOAD_FAILED;
        downloadResult_ = result;
        return result;
    }

    // The event is auto-reset, starts unsignalled and has no name, so the end signal releases one
    // waiter.
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event) {
        DebugError("OVHTTP DoGetIntoFile: CreateEvent FAILED, lastError=%ld.\n", static_cast<long>(::GetLastError()));
        downloadStatus_ = OVHTTP_DOWNLOAD_FAILED;
        downloadResult_ = OVHTTP_Error;
        return OVHTTP_Error;
    }
    completionEvent_ = event;
    // Decided before the thread runs: it may end before this returns.
    completionEventHeld_ = completionEvent != nullptr;
    DWORD threadId = 0;
    // The thread receives this client; the destructor's wait for the thread keeps the object alive
    // until the thread ends.
    HANDLE thread = ::CreateThread(nullptr, 0, &OVHTTP::DownloadThread, this, 0, &threadId);
    if (!thread) {
        DebugError("OVHTTP DoGetIntoFile: CreateThread FAILED, lastError=%ld.\n", static_cast<long>(::GetLastError()));
        downloadStatus_ = OVHTTP_DOWNLOAD_FAILED;
        // The member is cleared before the event is closed, so nothing later uses the handle.
        completionEvent_ = nullptr;
        ::CloseHandle(event);
        downloadResult_ = OVHTTP_Error;
        return OVHTTP_Error;
    }
    // The handle is kept so that the destructor and the next download can wait for this thread.
    downloadThread_ = thread;
    downloadThreadId_ = threadId;
    Assert(completionEvent != nullptr,
           "OVHTTP DoGetIntoFile : Asynchronous caller will not save event, it will be LEAKED.\n");
    // The handle is handed out only after the thread has started. Because held was decided
    // beforehand, the thread signals the event rather than closing it, even if the thread has
    // already ended.
    if (completionEvent) *completionEvent = event;
    return OVHTTP_SUCCESS;
}

DWORD WINAPI OVHTTP::DownloadThread(LPVOID client) {
    OVHTTP* self = static_cast<OVHTTP*>(client);
    const int result = Guarded([self] { return self->performFileDownload(); });
    // The result is stored before the event is taken, so a caller woken by the event reads the
    // final result.
    self->downloadResult_ = result;
    // exchange clears both members, so the event is either signalled or closed, exactly once.
    HANDLE event = std::exchange(self->completionEvent_, nullptr);
    const bool held = std::exchange(self->completionEventHeld_, false);
    // The caller may destroy the client as soon as this is signalled. An
    // event nobody holds would never be closed otherwise.
    if (event && held) ::SetEvent(event);
    if (event && !held) ::CloseHandle(event);
    return static_cast<DWORD>(result);
}

void OVHTTP::waitForDownloadThread() {
    // Called from the destructor and before each new download; it returns at once when no thread
    // was started.
    if (!downloadThread_) return;
    // A callback that ends the client on the download thread must not wait
    // for itself.
    if (::GetCurrentThreadId() != downloadThreadId_) ::WaitForSingleObject(downloadThread_, INFINITE);
    ::CloseHandle(downloadThread_);
    // Reset so that a second call returns at once.
    downloadThread_ = nullptr;
    downloadThreadId_ = 0;
}

int OVHTTP::PerformFileDownload() {
    return Guarded([this] { return performFileDownload(); });
}

int OVHTTP::report(int totalSize, int bytesDone, int status) {
    // The status is recorded even without a callback, so GetDownloadStatus follows the download;
    // with no callback, the download always continues.
    downloadStatus_ = status;
    if (!callback_) return OVHTTP_CALLBACK_CONTINUE;
    return callback_(localFile_.c_str(), totalSize, bytesDone, status, transferRate_, callbackValue_);
}

// Runs in order: a STARTING report with size -1, the size request, opening the file, a STARTING
// report with the size, the body loop, a flush and the length check. Each path ends as Complete,
// Stopped or Failed, and the common tail then reports, records the status and result, closes the
// connection and frees the buffer and the file.
int OVHTTP::performFileDownload() {
    const char* file = localFile_.c_str();
    long long size = -1;
    long long done = 0;
    int result = OVHTTP_SUCCESS;
    // Declared outside the lambda so that the common tail releases them on every path.
    std::unique_ptr<std::FILE, FileCloser> out;
    std::unique_ptr<char[]> piece;

    enum class End { Complete, Stopped, Failed };
    const auto writeFailed = [&](int errorNumber) {
        DebugError("OVHTTP PerformFileDownload : write to File Error (errno=%d), ABORT.\n", errorNumber);
        result = MapErrnoToOVHTTPResult(errorNumber);
        return End::Failed;
    };
    const End end = [&]() -> End {
        if (report(-1, 0, OVHTTP_DOWNLOAD_STARTING) == OVHTTP_CALLBACK_STOP) {
            DebugOutput(10, "OVHTTP PerformFileDownload: USER ABORTED DOWNLOAD (before getting size), file=\"%s\".\n",
                        file);
            result = OVHTTP_UserAbort;
            return End::Stopped;
        }
        result = getDownloadFileSize(&size);
        if (result != OVHTTP_SUCCESS) {
            DebugOutput(2, "OVHTTP PerformFileDownload: GetDownloadFileSize FAILED for path \"%s\".\n", file);
            return End::Failed;
        }
        errno = 0;
        // The file is opened only after the size request has succeeded, so a failed request leaves
        // an existing file untouched; otherwise "wb" truncates it.
        out.reset(std::fopen(file, "wb"));
        if (!out) {
            const int error = errno;
            DebugError("OVHTTP PerformFileDownload: Open local file \"%s\" FAILED (errno=%ld).\n", file,
                       static_cast<long>(error));
            DebugError("OVHTTP PerformFileDownload : Download to File Error (errno=%d), ABORT.\n", error);
            result = MapErrnoToOVHTTPResult(error);
            return End::Failed;
        }
        // Fewer, larger writes to disk; a failure still shows, at the flush.
        std::setvbuf(out.get(), nullptr, _IOFBF, kFileBufferSize);
        // Not zero-filled, because each read overwrites it.
        piece.reset(new (std::nothrow) char[kPieceSize]);
        if (!piece) {
            DebugError("OVHTTP PerformFileDownload: OUT OF MEMORY.\n");
            result = OVHTTP_OutOfMemory;
            return End::Failed;
        }
        if (report(clampToInt(size), 0, OVHTTP_DOWNLOAD_STARTING) == OVHTTP_CALLBACK_STOP) {
            DebugOutput(10, "OVHTTP PerformFileDownload: USER ABORTED DOWNLOAD (before starting read), file=\"%s\".\n",
                        file);
            result = OVHTTP_UserAbort;
            return End::Stopped;
        }

        const DWORD start = ::GetTickCount();
        DWORD lastReport = start;
        // A negative interval becomes 0, so a report goes out whenever at least one millisecond
        // has passed since the last one.
        const DWORD interval = progressInterval_ < 0 ? 0 : static_cast<DWORD>(progressInterval_);
        LowSpeedMeter meter(limits_.lowSpeedBytes, static_cast<std::uint32_t>(limits_.lowSpeedWindowMs), start);
        downloadStatus_ = OVHTTP_DOWNLOAD_TRANSFERRING;
        for (;;) {
            int count = 0;
            result = doGetIntoBuffer(piece.get(), kPieceSize, &count);
            if (result != OVHTTP_SUCCESS) {
                DebugError("OVHTTP PerformFileDownload: DoGetIntoBuffer FAILED %ld.\n", static_cast<long>(result));
                return End::Failed;
            }
            // doGetIntoBuffer also gives 0 once the announced length has been read, so this is the
            // normal end in either case.
            if (count < 1) break;  // the server closed: end of body
            errno = 0;
            const std::size_t written = std::fwrite(piece.get(), 1, static_cast<std::size_t>(count), out.get());
            // A short count from fwrite means a failed write.
            if (written < static_cast<std::size_t>(count)) {
                const int error = errno;
                DebugError("OVHTTP PerformFileDownload: fwrite FAILED (requested=%ld,written=%ld,errno=%d.\n",
                           static_cast<long>(count), static_cast<long>(written), error);
                return writeFailed(error);
            }
            done += count;
            const DWORD now = ::GetTickCount();
            // Checked after each piece. A server that sends nothing at all is ended by the
            // receive's own wait instead.
            if (!meter.Moving(done, now)) {
                DebugError("OVHTTP PerformFileDownload: fewer than %d bytes in %d ms, too slow, file=\"%s\".\n",
                           limits_.lowSpeedBytes, limits_.lowSpeedWindowMs, file);
                result = OVHTTP_ServerTimeOut;
                return End::Failed;
            }
            const DWORD elapsed = now - start;
            // Gives the rate in bytes per second from the first second on: 150000 bytes after 1500
            // ms gives 150000 / 1500 * 1000 = 100000.
            if (elapsed > 999) transferRate_ = clampToInt(static_cast<long long>(double(done) / elapsed * 1000.0));
            // The unsigned difference stays right across a wrap of the clock.
            if (now - lastReport > interval) {
                lastReport = now;
                if (report(clampToInt(size), clampToInt(done), OVHTTP_DOWNLOAD_TRANSFERRING) == OVHTTP_CALLBACK_STOP) {
                    DebugOutput(10, "OVHTTP PerformFileDownload: USER ABORTED DOWNLOAD (during read), file=\"%s\".\n",
                                file);
                    result = OVHTTP_UserAbort;
                    return End::Stopped;
                }
            }
        }
        // Buffered bytes that cannot reach the disk are a failed write too.
        errno = 0;
        if (std::fflush(out.get()) != 0) return writeFailed(errno);
        // A connection that ends before the announced size is a broken
        // transfer, not a complete file.
        if (done < size) {
            DebugError("OVHTTP PerformFileDownload: connection closed after %ld of %ld bytes, file=\"%s\".\n",
                       static_cast<long>(clampToInt(done)), static_cast<long>(clampToInt(size)), file);
            result = OVHTTP_SockReadFailed;
            return End::Failed;
        }
        // Also reached with no announced length: size is then -1, done is never below it, and the
        // body ends when the server closes.
        return End::Complete;
    }();

    int status;
    // Stopped comes only from the callback's own STOP answer; it gets no final report, and its
    // status is set below.
    switch (end) {
    case End::Complete:
        status = OVHTTP_DOWNLOAD_COMPLETE;
        report(clampToInt(size), clampToInt(done), status);  // its answer no longer matters
        break;
    case End::Failed:
        DebugError("OVHTTP PerformFileDownload : transfer error. file=\"%s\"\n", file);
        status = OVHTTP_DOWNLOAD_FAILED;
        report(clampToInt(size), clampToInt(done), status);
        break;
    default:
        status = OVHTTP_DOWNLOAD_STOPPED;
        break;
    }
    downloadStatus_ = status;
    downloadResult_ = result;
    // The connection is closed before the file; the file's fclose runs through FileCloser at
    // out.reset().
    close();
    piece.reset();
    out.reset();
    return result;
}
