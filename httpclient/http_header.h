// Reading and judging a response header. Plain C++: the socket is reached
// through a receive function, so the same code runs against scripted bytes.
#pragma once
#include <functional>
#include <string>
#include <string_view>

constexpr int kHeaderBufferSize = 4096;

// One receive: fills at most `size` bytes, sets the count (0: the peer has
// closed), returns a CBlockingSocket code.
using ReceiveFunction = std::function<int(char* into, int size, int* count)>;

// Reads the header into buffer (capacity bytes) and nothing past it: at most
// two bytes a time, fewer when fewer could finish the header. The header ends
// with a line feed, a carriage return and one more byte (the CR LF CR LF of a
// well-formed header). A header that does not fit fails with
// OVHTTP_ParseHeaderFailed; a closed connection with OVHTTP_SockReadFailed.
int ReadHttpHeader(const ReceiveFunction& receive, char* buffer, int capacity, int* length);

struct ResponseVerdict {
    int result;              // OVHTTP_SUCCESS, OVHTTP_Redirect or a failure code
    int statusCode;
    std::string redirectUrl;  // for OVHTTP_Redirect
};

// Judges the status line and, for 3xx, finds the redirect target on the
// line that begins with "Location:". A target that is no usable URL (see
// ParseURL) is no location at all: OVHTTP_ServerUrlNotFound. host is the
// current URL's host (for relative locations), url is for the log.
ResponseVerdict ResponseAllRight(std::string_view header, const std::string& host,
                                 const std::string& url);

// The number of the line that begins with "Content-Length:" (a name that
// merely ends so, such as X-Original-Content-Length, is another header):
// 0 and the size, or -1 after the log line. A length with no digits or a
// negative one counts as missing. Sizes beyond the int range are kept whole.
// localFile only appears in the log.
int ParseContentLength(std::string_view header, const std::string& localFile, long long* size);

// The same number, silently: -1 when the header announces no usable length.
long long ContentLength(std::string_view header);
