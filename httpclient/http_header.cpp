/*
 * Reads an HTTP response header through a caller-supplied receive function, asking only for as
 * many bytes as could still end it, so no body byte is taken; then it judges those bytes.
 * ResponseAllRight sorts the status, and for a 3xx makes the Location value absolute against the
 * current host and keeps it only if ParseURL accepts it. Content-Length is found in a lower-case
 * copy, only at a line start, and read as a non-negative 64-bit number, with log lines
 * (ParseContentLength) or silently (ContentLength). The judging functions take exactly the bytes
 * that ReadHttpHeader reported.
 */
#include "httpclient/http_header.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "httpclient/blocking_socket.h"
#include "httpclient/debug_log.h"
#include "httpclient/result_codes.h"
#include "httpclient/url.h"

namespace {

// Casting to unsigned char keeps tolower defined for bytes above 127. The copy keeps every offset,
// so a hit found in it also indexes the original text.
std::string lowerCopy(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// C atol rules (leading white space, sign, digits), held to the int range.
int decimalNumber(std::string_view text) {
    // The copy gives strtoll a terminated string. No digits yields 0, so "HTTP/1.0 abc" gives
    // status 0, which is judged a server error; overflow is clamped to the int range.
    const std::string copy(text);
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The first line of a lower-case header that begins with name; npos when
// none. A name found inside another line (X-Original-Content-Length,
// Content-Location) belongs to another header.
std::size_t findLineStartingWith(const std::string& lower, std::string_view name) {
    // A hit that is not at offset 0 and not right after a line feed is skipped, and the search
    // resumes one byte later; this passes over "x-original-content-length:".
    for (std::size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1))
        if (at == 0 || lower[at - 1] == '\n') return at;
    return std::string::npos;
}

// Bytes still needed before the header could be complete.
int bytesToFinish(const char* buffer, int length) {
    // The header is complete once the bytes end with a line feed, a carriage return and any byte.
    // After "\n\r" one byte is missing, after "\n" two are missing, and otherwise three are, which
    // includes an empty buffer.
    if (length >= 2 && buffer[length - 2] == '\n' && buffer[length - 1] == '\r') return 1;
    if (length >= 1 && buffer[length - 1] == '\n') return 2;
    return 3;
}

bool finished(const char* buffer, int length) {
    return length >= 3 && buffer[length - 3] == '\n' && buffer[length - 2] == '\r';
}

}  // namespace

int ReadHttpHeader(const ReceiveFunction& receive, char* buffer, int capacity, int* length) {
    int have = 0;
    *length = 0;
    for (;;) {
        const int room = capacity - have;
        if (room <= 0) {
            DebugOutput(20, "OVHTTP::ReadHttpHeader: header does not fit in %ld bytes.\n",
                        static_cast<long>(capacity));
            return OVHTTP_ParseHeaderFailed;
        }
        // Trace: the buffer ends "OK\r", so want is 2 and the read gets "\n\r"; the buffer now
        // ends "\n\r", so want is 1 and the read gets the final "\n", and finished holds. No read
        // can pass the header's last byte.
        const int want = std::min({2, bytesToFinish(buffer, have), room});
        int count = 0;
        const int rc = receive(buffer + have, want, &count);
        if (rc != CBlockingSocket::Socket_Success) {
            DebugOutput(20, "OVHTTP::ReadHttpHeader: socket error %ld. \"%s\"\n", static_cast<long>(rc),
                        BlockSockErrorName(rc));
            return MapBlockSockErrToOVHTTPErr(rc);
        }
        // A successful receive with no bytes means the peer closed before the header ended.
        if (count <= 0) return OVHTTP_SockReadFailed;
        have += std::min(count, want);
        if (finished(buffer, have)) {
            *length = have;
            return OVHTTP_SUCCESS;
        }
    }
}

ResponseVerdict ResponseAllRight(std::string_view header, const std::string& host,
                                 const std::string& url) {
    const std::size_t space = header.find(' ');
    if (space == std::string_view::npos) {
        DebugError("OHTTP ResponseAllRight : server error %d for url \"%s\"\n", 500, url.c_str());
        return {OVHTTP_ServerError, 500, {}};
    }
    const std::size_t next = header.find(' ', space + 1);
    const std::size_t end = next == std::string_view::npos ? header.size() : next;
    // The status is the text between the first two spaces: "HTTP/1.0 302 Found" gives "302". With
    // no second space, it runs to the end of the header.
    const int status = decimalNumber(header.substr(space + 1, end - space - 1));

    // Statuses 100 to 200 succeed, 404 is not found, and 300 to 399 go on as redirects. Any other
    // value, 204 among them, is a server error.
    if (status >= 100 && status <= 200) return {OVHTTP_SUCCESS, status, {}};
    if (status == 404) {
        DebugError("OHTTP ResponseAllRight : server 404 error for url \"%s\"\n", url.c_str());
        return {OVHTTP_ServerUrlNotFound, status, {}};
    }
    if (status < 300 || status > 399) {
        DebugError("OHTTP ResponseAllRight : server error %d for url \"%s\"\n", status, url.c_str());
        return {OVHTTP_ServerError, status, {}};
    }

    static constexpr std::size_t kValueOffset = 10;  // "location:" and one space
    const std::string lower = lowerCopy(header);
    // Matching in the lower-case copy accepts any capitalisation of the name, while the value is
    // cut from header at the same offset, so the URL keeps its own case.
    const std::size_t at = findLineStartingWith(lower, "location:");

    std::string location;
    // The bound keeps substr's start within the header; a header that ends right after the name
    // gives no location.
    if (at != std::string::npos && at + kValueOffset <= header.size()) {
        const std::string_view value = header.substr(at + kValueOffset);
        location = std::string(value.substr(0, value.find_first_of("\n\r ")));
    }
    if (!location.empty() && location.compare(0, 7, "http://") != 0)
        location = "http://" + host + (location[0] == '/' ? "" : "/") + location;
    // A target the client cannot request (no path, port 0, port 70000) must
    // not leave it asking again for the URL it has.
    std::string targetHost, targetPath;
    int targetPort = 80;
    if (!location.empty() && !ParseURL(location, &targetHost, &targetPath, &targetPort)) location.clear();
    // A missing Location line and one that ParseURL rejects both end here, returned as not found
    // with the 3xx status kept.
    if (location.empty()) {
        DebugError("OHTTP ResponseAllRight : unable to parse redirect response for url\"%s\", code is %d, "
                   "header is \"%s\".\n",
                   url.c_str(), status, std::string(header).c_str());
        return {OVHTTP_ServerUrlNotFound, status, {}};
    }
    return {OVHTTP_Redirect, status, location};
}

namespace {

enum class LengthFault { None, NotFound, NoCarriageReturn, NoSpace, NoNumber };

LengthFault findContentLength(std::string_view header, long long* size) {
    *size = -1;
    const std::string lower = lowerCopy(header);
    const std::size_t at = findLineStartingWith(lower, "content-length:");
    if (at == std::string::npos) return LengthFault::NotFound;
    // A header cut off before the line's carriage return gives no length.
    const std::size_t cr = lower.find('\r', at);
    if (cr == std::string::npos) return LengthFault::NoCarriageReturn;
    const std::string line = lower.substr(at, cr - at);
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return LengthFault::NoSpace;
    // C atol rules, but 64 bits wide: a length of 2^32 + 10 must not pass
    // for 10. No digits, or a sign, is no length: a cut-off body would
    // otherwise be judged complete.
    const char* digits = line.c_str() + space + 1;
    char* end = nullptr;
    errno = 0;
    // strtoll skips leading blanks and stops at the first non-digit, so "content-length: 1234"
    // gives 1234 and "12abc" gives 12. "content-length:1234" has already failed above, since it
    // has no space.
    const long long value = std::strtoll(digits, &end, 10);
    if (end == digits || value < 0) return LengthFault::NoNumber;
    *size = value;
    return LengthFault::None;
}

}  // namespace

int ParseContentLength(std::string_view header, const std::string& localFile, long long* size) {
    switch (findContentLength(header, size)) {
    case LengthFault::None:
        return OVHTTP_SUCCESS;
    case LengthFault::NotFound:
        DebugError(" OVHTTP GetDownloadFileSize : FAILED, content-length not found in server response header "
                   "for path \"%s\"\n",
                   localFile.c_str());
        break;
    case LengthFault::NoCarriageReturn:
        DebugError("OVHTTP GetDownloadFileSize : FAILED, error parsing for CR in content-length header for "
                   "path \"%s\"\n",
                   localFile.c_str());
        break;
    case LengthFault::NoSpace:
        DebugError(" OVHTTP GetDownloadFileSize : FAILED, error parsing for space in content-length header "
                   "for path \"%s\"\n",
                   localFile.c_str());
        break;
    case LengthFault::NoNumber:
        DebugError(" OVHTTP GetDownloadFileSize : FAILED, no usable number in content-length header "
                   "for path \"%s\"\n",
                   localFile.c_str());
        break;
    }
    // Every fault ends here, with *size already set to -1 by findContentLength.
    return OVHTTP_Error;
}

long long ContentLength(std::string_view header) {
    long long size = -1;
    // The fault itself is ignored, because *size stays -1 on each one.
    findContentLength(header, &size);
    return size;
}
