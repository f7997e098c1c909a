/*
 * Supplies the trusted key by copying the release key's bytes, declared extern here, into a new
 * vector.
 */
#include "external/pwlsrv/trust.h"

namespace pwl {

extern const unsigned char kReleaseKeyBlob[];
extern const unsigned kReleaseKeyBlobSize;

std::vector<std::uint8_t> TrustedKeyBlob() {
    return std::vector<std::uint8_t>(kReleaseKeyBlob, kReleaseKeyBlob + kReleaseKeyBlobSize);
}

}  // namespace pwl
