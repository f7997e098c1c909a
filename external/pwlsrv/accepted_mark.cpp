/*
 * Reads and writes a feed's accepted-manifest mark as two REG_SZ values under a per-feed key
 * beneath the given root. ReadAcceptedMark returns an empty mark unless the serial parses, and
 * keeps the digest only if it parses as well. WriteAcceptedMark writes or removes the digest
 * before it writes the serial.
 */
#include "external/pwlsrv/accepted_mark.h"

#include "external/pwlsrv/core/encoding.h"
#include "win32/handle.h"
#include "win32/wow64.h"

namespace pwl {

namespace {

bool ReadText(HKEY key, const char* name, std::string& text) {
    // The buffer is zeroed and size leaves one byte spare, so a string stored without its
    // terminator still ends in a zero; data over 79 bytes fails the query and reads as missing.
    char buffer[80] = {};
    DWORD type = 0, size = sizeof buffer - 1;
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // size counts the stored bytes, usually including the terminator, so trailing zeros are
    // stripped; e.g. "42\0" gives size 3 and text "42".
    text.assign(buffer, size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return true;
}

bool WriteText(HKEY key, const char* name, const std::string& text) {
    // The length passed includes the terminating zero that REG_SZ data carries.
    return ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

std::string AcceptedMarkKey(const std::string& feed) { return "Software\\Orvane\\Patchwell\\Feeds\\" + feed; }

AcceptedMark ReadAcceptedMark(HKEY root, const std::string& feed) {
    AcceptedMark mark;
    win::RegKey key;
    if (win::OpenRegKey(root, AcceptedMarkKey(feed).c_str(), KEY_QUERY_VALUE, win::RegistryView::Own, &key) !=
        ERROR_SUCCESS)
        return mark;
    std::string serial, digest;
    // A missing or unparsable serial, or one above 2^63-1, discards the whole mark, digest
    // included.
    if (!ReadText(key.get(), "LastSerial", serial) || !ParseUnsigned(serial, 0x7FFFFFFFFFFFFFFFULL, mark.serial))
        return AcceptedMark();
    // A bad or missing digest only clears haveDigest; the serial still counts.
    mark.haveDigest = ReadText(key.get(), "ManifestSha256", digest) && ParseSha256(digest, mark.digest);
    return mark;
}

bool WriteAcceptedMark(HKEY root, const std::string& feed, const AcceptedMark& mark) {
    HKEY raw = nullptr;
    if (::RegCreateKeyExA(root, AcceptedMarkKey(feed).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw, nullptr) !=
        ERROR_SUCCESS)
        return false;
    win::RegKey key(raw);
    // The digest first: a serial without it is still a floor, never a digest
    // of another serial's manifest.
    if (mark.haveDigest) {
        if (!WriteText(key.get(), "ManifestSha256", ToHex(mark.digest.data(), mark.digest.size()))) return false;
    } else {
        ::RegDeleteValueA(key.get(), "ManifestSha256");
    }
    // False here can follow a digest that was already stored.
    return WriteText(key.get(), "LastSerial", std::to_string(mark.serial));
}

}  // namespace pwl
