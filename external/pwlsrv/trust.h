// The public key manifests must be signed with: the release key built into
// the engine (release_key.cpp, written by tools/pwlpublish export-key).
#pragma once
#include <cstdint>
#include <vector>

namespace pwl {

// A CryptoAPI PUBLICKEYBLOB.
std::vector<std::uint8_t> TrustedKeyBlob();

}  // namespace pwl
