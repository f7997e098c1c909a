#include "external/pwlsrv/trust.h"

#include "external/pwlsrv/test_seam.h"
#include "win32/sync.h"

namespace pwl {

extern const unsigned char kReleaseKeyBlob[];
extern const unsigned kReleaseKeyBlobSize;

namespace {

win::CriticalSection g_lock;
std::vector<std::uint8_t>* g_testKey = nullptr;

}  // namespace

std::vector<std::uint8_t> TrustedKeyBlob() {
    win::ScopedLock hold(g_lock);
    if (g_testKey) return *g_testKey;
    return std::vector<std::uint8_t>(kReleaseKeyBlob, kReleaseKeyBlob + kReleaseKeyBlobSize);
}

void SetTrustedKeyForTesting(const std::vector<std::uint8_t>& publicKeyBlob) {
    win::ScopedLock hold(g_lock);
    static std::vector<std::uint8_t> key;
    key = publicKeyBlob;
    g_testKey = &key;
}

}  // namespace pwl
