// The reference for the download benchmark: the same file fetched with
// nothing but Winsock, one recv of up to 64 KB at a time straight into the
// file, the header skipped. What DoGetIntoFile could be at best here.
//   recv_reference http://HOST:PORT/PATH FILE
#include <winsock.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fetch(const std::string& url, const char* file, long long* bodyBytes) {
    const std::string prefix = "http://";
    if (url.compare(0, prefix.size(), prefix) != 0) return 3;
    const std::size_t slash = url.find('/', prefix.size());
    if (slash == std::string::npos) return 3;
    std::string host = url.substr(prefix.size(), slash - prefix.size());
    int port = 80;
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos) {
        // HOST:PORT splits at the first colon; without a colon the port stays 80.
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<unsigned short>(port));
    // inet_addr takes a dotted numeric address only, so no name lookup is done.
    address.sin_addr.s_addr = ::inet_addr(host.c_str());
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 4;
    // The request is HTTP/1.0 with no headers, so the server ends the body by closing the
    // connection.
    const std::string request = "GET " + url.substr(slash) + " HTTP/1.0\r\n\r\n";
    if (::send(s, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size())) return 4;
    std::FILE* out = std::fopen(file, "wb");
    if (!out) return 5;
    std::vector<char> buffer(65536);
    std::string header;
    bool inBody = false;
    int n;
    while ((n = ::recv(s, buffer.data(), static_cast<int>(buffer.size()), 0)) > 0) {
        const char* body = buffer.data();
        int length = n;
        if (!inBody) {
            header.append(buffer.data(), n);
            const std::size_t end = header.find("\r\n\r\n");
            // Until the blank line arrives, every chunk only grows the header and nothing is
            // written.
            if (end == std::string::npos) continue;
            inBody = true;
            // This is the body's offset within the current chunk. For example, with 100 bytes from
            // earlier chunks, n = 50 and the blank line at 120, skip = 124 - 100 = 24. A blank
            // line split across two chunks still gives a value from 1 to n.
            const std::size_t skip = end + 4 - (header.size() - n);
            body += skip;
            length -= static_cast<int>(skip);
        }
        if (length > 0 && std::fwrite(body, 1, length, out) != static_cast<std::size_t>(length)) return 5;
        *bodyBytes += length;
    }
    std::fclose(out);
    ::closesocket(s);
    // A recv result of 0 is the orderly close that ends the body; a negative result counts as a
    // failure.
    return n == 0 ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: recv_reference URL FILE\n");
        return 2;
    }
    WSADATA data;
    if (::WSAStartup(MAKEWORD(1, 1), &data) != 0) return 6;
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    long long bytes = 0;
    const int result = fetch(argv[1], argv[2], &bytes);
    ::QueryPerformanceCounter(&end);
    ::WSACleanup();
    // The wall time covers connect, request, receiving and writing, but not Winsock start-up or
    // clean-up.
    std::printf("result=%d bytes=%lld wall=%.3f\n", result, bytes,
                double(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return result;
}
