// The engine's trusted key in test programs. This file defines TrustedKeyBlob
// as trust.cpp does, so a program that links this library ahead of the engine
// never pulls in the release key, and kmtray, which does not link it, has no
// way to set a key.
#include "external/pwlsrv/tests/test_key.h"

#include "external/pwlsrv/trust.h"
#include "win32/sync.h"

namespace pwl {

namespace {

win::CriticalSection g_keyLock;
std::vector<std::uint8_t> g_key;

}  // namespace

std::vector<std::uint8_t> TrustedKeyBlob() {
    win::ScopedLock hold(g_keyLock);
    return g_key;
}

void SetTrustedKeyForTesting(const std::vector<std::uint8_t>& publicKeyBlob) {
    win::ScopedLock hold(g_keyLock);
    g_key = publicKeyBlob;
}

}  // namespace pwl
