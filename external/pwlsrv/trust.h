// The public key manifests must be signed with. In kmtray: the release key
// given to the build (release_key.cpp.in, library pwlsrv_release_key); in
// tests: the key the test bench made (tests/test_key.cpp, library
// pwlsrv_test_key, linked before the engine so that it takes this place).
#pragma once
#include <cstdint>
#include <vector>

namespace pwl {

// A CryptoAPI PUBLICKEYBLOB; empty when none is trusted (a development
// build): then updates are not configured.
std::vector<std::uint8_t> TrustedKeyBlob();

// No manifest with a lower serial is accepted, even with the database and
// the registry's copies of the last accepted one lost (min_serial.cpp).
std::uint64_t CompiledMinimumSerial();

}  // namespace pwl
