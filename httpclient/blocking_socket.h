// CBlockingSocket: one TCP socket over Windows Sockets 1.1, one blocking
// operation per call, every connect, send and receive bounded by a wait: in
// seconds, or in milliseconds for the ...Within forms that a caller with one
// deadline over several operations uses.
// Failures come back as five result codes and are logged at level 20.
// This header is portable (the codes and the error table build natively);
// the socket operations themselves are Windows code.
#pragma once
#include <cstdint>
#include <memory>

struct sockaddr;

class CBlockingSocket {
public:
    enum BlockSockError {
        Socket_Success = 0,
        Socket_Timeout = 1,
        Socket_NetworkError = 2,
        Socket_NotInitialised = 3,
        Socket_Error = -1,
    };

    CBlockingSocket() = default;
    ~CBlockingSocket();  // closes a socket still held, silently
    CBlockingSocket(const CBlockingSocket&) = delete;
    CBlockingSocket& operator=(const CBlockingSocket&) = delete;

    int Create(int type);
    int Close();
    // A 16-byte IPv4 address. The connect does not block: a peer whose
    // listen queue is full would otherwise hold it for minutes.
    int Connect(const sockaddr* address, int waitSeconds);
    int ConnectWithin(const sockaddr* address, long long waitMs);
    // count is -1 on failure.
    int Send(const char* data, int length, int waitSeconds, int* sent);
    // The whole buffer by repeated sends, all of them within the one wait.
    int Write(const char* data, int length, int waitSeconds, int* total);
    int WriteWithin(const char* data, int length, long long waitMs, int* total);
    // count is -1 on failure, 0 when the peer has closed the connection.
    // Bytes come from the socket's inbox first: one receive from the system
    // fills it with up to kInboxSize bytes, so small pieces cost no system
    // call each. A wait is only waited for when the inbox is empty.
    int Receive(char* buffer, int size, int waitSeconds, int* received);
    int ReceiveWithin(char* buffer, int size, long long waitMs, int* received);
    int GetSockAddr(sockaddr* address);
    static int GetHostByName(const char* name, unsigned short port, sockaddr* address);

    // Maps the thread's last socket-layer error.
    static int MapWinSockErrToBlockSockErr();
    // The mapping table itself, for a given error number.
    static int MapWinSockErrToBlockSockErr(long lastError);

    bool HoldsSocket() const { return socket_ != 0; }

private:
    int sendWithin(const char* data, int length, long long waitMs, int* sent);
    int transfer(bool sending, char* data, int length, long long waitMs, int* count);

    int fromInbox(char* buffer, int size);

    std::uintptr_t socket_ = 0;  // 0: no socket held
    static constexpr int kInboxSize = 65536;
    std::unique_ptr<char[]> inbox_;  // made at the first receive
    int inboxStart_ = 0, inboxEnd_ = 0;  // the bytes not yet handed out
    // From the connect on the socket is non-blocking: a send or receive is
    // tried at once and waits only when it would block. That is the same as
    // waiting first, without a wait call for every piece when the bytes are
    // there.
    bool tryFirst_ = false;
};

// "CBlockingSocket::Socket_Sucess" (sic) ...; "INVALID_BLOCKSOCKERROR" otherwise.
const char* BlockSockErrorName(int code);
