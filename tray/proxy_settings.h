// The user's proxy choice in kmtray's settings key: read for the HTTP client
// and the update engine, written by the configure dialog. The password is
// kept scrambled in a 64-byte block; its length is kept beside it in
// "ProxyPasswordLength" (8 bytes: the length, then a check of the block),
// because a character may scramble to a zero byte and the block alone cannot
// tell such a byte from the zero fill. A block without a matching length
// reads as before: up to its first zero byte.
#pragma once
#include <string>

#include "httpclient/ovhttp.h"
#include "tray/settings.h"

namespace kmtray {

namespace proxy {

// The longest text each value holds; longer input is cut to it.
constexpr std::size_t kMaxText = 63;

// True when a proxy is in use and every value was read; values then holds
// them all (user name and password only when the login flag is set), with
// what Group Policy fixes. A value of the wrong type or size counts as
// missing; a proxy fixed by policy needs nothing stored.
bool ReadProxyValues(settings::ProxySettings* values);
// What Group Policy fixes (use, address, port) put over values; true when
// any of them is fixed.
bool ApplyPolicy(settings::ProxySettings* values);
// Every stored value whether the proxy and its login are in use or not (the
// configure dialog shows and keeps them); false when any could not be read.
bool ReadStoredProxyValues(settings::ProxySettings* values);

// The C atoi of the port text, without its undefined overflow: digits past
// the int range saturate.
int PortNumber(const std::string& text);

}  // namespace proxy

// The proxy for the HTTP client; false (settings untouched) when none is used.
inline bool ReadProxySettings(OVHTTPProxySettings& settings) {
    settings::ProxySettings values;
    if (!proxy::ReadProxyValues(&values)) return false;
    settings.proxyAddress = values.address.c_str();
    settings.proxyPort = proxy::PortNumber(values.port);
    settings.useLogin = values.useLogin;
    if (values.useLogin) {
        settings.userName = values.user.c_str();
        settings.password = values.password.c_str();
    }
    return true;
}

// All six values (and the password's length) in their fixed order, stopping
// at the first failure; true when all were written.
bool WriteProxySettings(bool useProxy, bool useLogin, const std::string& address, const std::string& port,
                        const std::string& userName, const std::string& password);

}  // namespace kmtray
