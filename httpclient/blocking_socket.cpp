// The Windows half of CBlockingSocket: the socket calls themselves.
#include "httpclient/blocking_socket.h"

#include <winsock.h>

#include <cstring>

#include "httpclient/debug_log.h"

namespace {

long lastError() { return static_cast<long>(::WSAGetLastError()); }

// The code of a call that failed: a last error of 0 must not turn a failure
// into a success.
int failureCode() {
    // This reads the thread's last error again, so it must follow the failing call before any
    // other socket call replaces that error.
    const int code = CBlockingSocket::MapWinSockErrToBlockSockErr();
    return code == CBlockingSocket::Socket_Success ? CBlockingSocket::Socket_Error : code;
}

// Waits until the one socket is readable or writable. 1: ready, 0: the wait
// expired, SOCKET_ERROR: the wait itself failed.
int waitFor(SOCKET s, bool forWriting, long long waitMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // A negative wait becomes an immediate poll. For example, 2500 ms gives {2 s, 500000 us}.
    if (waitMs < 0) waitMs = 0;
    timeval wait{static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000 * 1000)};
    // Winsock ignores select's first argument. With one socket in one set, the result is at most
    // 1.
    return ::select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &wait);
}

// A negative number of seconds means no wait; 30 becomes 30000 ms.
long long milliseconds(int waitSeconds) { return waitSeconds < 0 ? 0 : static_cast<long long>(waitSeconds) * 1000; }

int once(SOCKET s, bool sending, char* data, int length) {
    return sending ? ::send(s, data, length, 0) : ::recv(s, data, length, 0);
}

}  // namespace

CBlockingSocket::~CBlockingSocket() {
    if (socket_) ::closesocket(static_cast<SOCKET>(socket_));
}

int CBlockingSocket::MapWinSockErrToBlockSockErr() { return MapWinSockErrToBlockSockErr(lastError()); }

int CBlockingSocket::Create(int type) {
    // A held socket is refused rather than replaced, so it is never leaked; Close must come first.
    if (socket_) {
        DebugOutput(20, "CBlockingSocket::Create: socket is not null error \n");
        return Socket_Error;
    }
    const SOCKET s = ::socket(AF_INET, type, 0);
    if (s == INVALID_SOCKET) {
        const long error = lastError();
        const int code = failureCode();
        DebugOutput(20, "CBlockingSocket::Create: error %ld.\n", error);
        return code;
    }
    socket_ = static_cast<std::uintptr_t>(s);
    // A fresh socket starts with an empty inbox, so no bytes from an earlier connection are handed
    // out.
    inboxStart_ = inboxEnd_ = 0;
    return Socket_Success;
}

int CBlockingSocket::Close() {
    if (!socket_) {
        DebugOutput(20, "CBlockingSocket::Close: socket is null error \n");
        return Socket_Error;
    }
    const SOCKET s = static_cast<SOCKET>(socket_);
    socket_ = 0;  // given up whether or not the close succeeds
    // This returns the next socket to wait-first mode until its own connect switches it to
    // non-blocking.
    tryFirst_ = false;
    inboxStart_ = inboxEnd_ = 0;  // what the old connection sent is not the next one's
    if (::closesocket(s) == SOCKET_ERROR) {
        const long error = lastError();
        const int code = failureCode();
        DebugOutput(20, "CBlockingSocket::Close: error %ld.\n", error);
        return code;
    }
    return Socket_Success;
}

int CBlockingSocket::Connect(const sockaddr* address, int waitSeconds) {
    return ConnectWithin(address, milliseconds(waitSeconds));
}

int CBlockingSocket::ConnectWithin(const sockaddr* address, long long waitMs) {
    if (!socket_) {
        DebugOutput(20, "CBlockingSocket::Connect: socket is null error.\n");
        return Socket_Error;
    }
    const SOCKET s = static_cast<SOCKET>(socket_);
    u_long nonBlocking = 1;
    // tryFirst_ records whether the switch to non-blocking worked. If it failed, the connect
    // blocks as usual and every later transfer waits before each call.
    tryFirst_ = ::ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
    // The length is fixed at sizeof(sockaddr_in), so only IPv4 addresses are accepted.
    bool failed = ::connect(s, address, sizeof(sockaddr_in)) == SOCKET_ERROR;
    // Only a connect still in progress (WSAEWOULDBLOCK) is waited for. An immediate failure, or a
    // blocking connect's failure, goes straight to the common path below.
    if (failed && tryFirst_ && ::WSAGetLastError() == WSAEWOULDBLOCK) {
        // Connected: writable. Refused or unreachable: the exception set,
        // with the cause in SO_ERROR.
        fd_set writable, failedSet;
        FD_ZERO(&writable);
        FD_ZERO(&failedSet);
        FD_SET(s, &writable);
        FD_SET(s, &failedSet);
        if (waitMs < 0) waitMs = 0;
        timeval wait{static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000 * 1000)};
        const int ready = ::select(0, nullptr, &writable, &failedSet, &wait);
        // When the wait expires, WSAETIMEDOUT is planted so the common failure path maps and logs
        // a timeout. If select itself fails, failed stays true with select's own error.
        if (ready == 0) {
            ::WSASetLastError(WSAETIMEDOUT);
        } else if (ready != SOCKET_ERROR) {
            int error = 0;
            int length = sizeof error;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == SOCKET_ERROR)
                error = ::WSAGetLastError();
            else if (error == 0 && !FD_ISSET(s, &writable))
                error = WSAECONNREFUSED;  // reported as failed without a cause
            // The cause is put back as the last error so the common path below maps it. On success
            // it is 0, and failed is false.
            failed = error != 0;
            ::WSASetLastError(error);
        }
    }
    // This is the one exit for every connect failure: immediate, timed out, refused or select
    // error.
    if (failed) {
        const long error = lastError();
        const int code = failureCode();
        DebugOutput(20, "CBlockingSocket::Connect: error %ld.\n", error);
        return code;
    }
    return Socket_Success;
}

int CBlockingSocket::Send(const char* data, int length, int waitSeconds, int* sent) {
    return sendWithin(data, length, milliseconds(waitSeconds), sent);
}

int CBlockingSocket::sendWithin(const char* data, int length, long long waitMs, int* sent) {
    *sent = -1;
    if (!socket_) {
        DebugOutput(20, "CBlockingSocket::Send: socket is null error.\n");
        return Socket_Error;
    }
    // The cast only shares transfer with receiving; when sending, transfer hands the pointer to
    // send alone.
    return transfer(true, const_cast<char*>(data), length, waitMs, sent);
}

int CBlockingSocket::Write(const char* data, int length, int waitSeconds, int* total) {
    return WriteWithin(data, length, milliseconds(waitSeconds), total);
}

int CBlockingSocket::WriteWithin(const char* data, int length, long long waitMs, int* total) {
    *total = 0;
    // One start time bounds all the sends together, and each send gets only what is left. For
    // example, with waitMs 5000 and a first send that took 1200 ms, the next gets 3800 ms.
    // Unsigned DWORD subtraction stays right across a tick-count wrap.
    const DWORD start = ::GetTickCount();
    while (*total < length) {
        int sent = 0;
        // This can go negative once the wait is spent; transfer clamps it to 0, which means one
        // attempt with no waiting.
        const long long left = waitMs - static_cast<long long>(::GetTickCount() - start);
        int code = sendWithin(data + *total, length - *total, left, &sent);
        if (code == Socket_Success && sent <= 0) code = Socket_Error;  // no progress: never spin
        if (code != Socket_Success) {
            DebugOutput(20, "CBlockingSocket::Write: error %ld.\n", lastError());
            return code;
        }
        *total += sent;
    }
    return Socket_Success;
}

int CBlockingSocket::Receive(char* buffer, int size, int waitSeconds, int* received) {
    return ReceiveWithin(buffer, size, milliseconds(waitSeconds), received);
}

int CBlockingSocket::ReceiveWithin(char* buffer, int size, long long waitMs, int* received) {
    *received = -1;
    if (!socket_) {
        DebugOutput(20, "CBlockingSocket::Receive: socket is null error.\n");
        return Socket_Error;
    }
    // Buffered bytes are served at once, ignoring the wait, even when fewer than size are there.
    if (inboxEnd_ > inboxStart_) {
        *received = fromInbox(buffer, size);
        return Socket_Success;
    }
    // A caller that asks for as much as the inbox holds gets it straight.
    if (size >= kInboxSize) return transfer(false, buffer, size, waitMs, received);
    // The 64 KB inbox is allocated only when a receive first needs it.
    if (!inbox_) inbox_.reset(new char[kInboxSize]);
    int count = -1;
    const int code = transfer(false, inbox_.get(), kInboxSize, waitMs, &count);
    if (code != Socket_Success) return code;
    // The inbox is refilled from offset 0 only after a successful receive, so a failed one leaves
    // it empty.
    inboxStart_ = 0;
    inboxEnd_ = count;
    *received = count > 0 ? fromInbox(buffer, size) : count;  // 0: the peer has closed
    return Socket_Success;
}

int CBlockingSocket::fromInbox(char* buffer, int size) {
    const int available = inboxEnd_ - inboxStart_;
    // The count is clamped to what is buffered and to a non-negative size. For example, with 100
    // bytes buffered, size 30 takes 30 and leaves 70, while size 500 takes all 100.
    const int count = size < available ? (size < 0 ? 0 : size) : available;
    std::memcpy(buffer, inbox_.get() + inboxStart_, static_cast<std::size_t>(count));
    inboxStart_ += count;
    return count;
}

// One send or receive within the wait: "waits until ready, then one call",
// or on a non-blocking socket one call that waits only if it would block.
int CBlockingSocket::transfer(bool sending, char* data, int length, long long waitMs, int* count) {
    const char* errorLine = sending ? "CBlockingSocket::Send: error %ld.\n" : "CBlockingSocket::Receive: error %ld.\n";
    const SOCKET s = static_cast<SOCKET>(socket_);
    if (waitMs < 0) waitMs = 0;
    // One start time covers every would-block retry, so repeated partial readiness cannot stretch
    // past waitMs.
    const DWORD start = ::GetTickCount();
    int n;
    if (tryFirst_) {
        while ((n = once(s, sending, data, length)) == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
            ::WSASetLastError(0);
            const long long left = waitMs - static_cast<long long>(::GetTickCount() - start);
            // A spent wait returns Socket_Timeout without calling select at all.
            if (left <= 0 || waitFor(s, sending, left) == 0) {
                DebugOutput(20, errorLine, lastError());
                return Socket_Timeout;
            }
        }
    } else {
        if (waitFor(s, sending, waitMs) == 0) {
            DebugOutput(20, errorLine, lastError());
            return Socket_Timeout;
        }
        // A failed wait falls through: the call reports the cause.
        n = once(s, sending, data, length);
    }
    if (n == SOCKET_ERROR) {
        const long error = lastError();
        const int code = failureCode();
        DebugOutput(20, errorLine, error);
        return code;
    }
    *count = n;
    return Socket_Success;
}

int CBlockingSocket::GetSockAddr(sockaddr* address) {
    if (!socket_) {
        DebugOutput(20, "CBlockingSocket::GetSockAddr: socket is null error.\n");
        return Socket_Error;
    }
    // This is both an input and an output length, sized for IPv4.
    int length = sizeof(sockaddr_in);
    if (::getsockname(static_cast<SOCKET>(socket_), address, &length) == SOCKET_ERROR) {
        const long error = lastError();
        const int code = failureCode();
        DebugOutput(20, "CBlockingSocket::GetSockAddr: error %ld.\n", error);
        return code;
    }
    return Socket_Success;
}

int CBlockingSocket::GetHostByName(const char* name, unsigned short port, sockaddr* address) {
    const hostent* host = ::gethostbyname(name);
    // Only an IPv4 result with at least one 4-byte address is accepted. For a rejected non-IPv4
    // answer the last error may be 0, which failureCode turns into Socket_Error.
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4 || !host->h_addr_list[0]) {
        const long error = lastError();
        const int code = failureCode();
        DebugOutput(20, "CBlockingSocket::GetHostByName: error %ld.\n", error);
        return code;
    }
    sockaddr_in in;
    std::memset(&in, 0, sizeof in);
    in.sin_family = AF_INET;
    in.sin_port = ::htons(port);
    // Only the first listed address is used, with the port in network byte order.
    std::memcpy(&in.sin_addr, host->h_addr_list[0], 4);
    std::memcpy(address, &in, sizeof in);
    return Socket_Success;
}
