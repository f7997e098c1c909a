// For tests only (library pwlsrv_test_key, which kmtray never links): trust a
// key the test bench generated. Until one is set, no key is trusted, as in a
// development build.
#pragma once
#include <cstdint>
#include <vector>

namespace pwl {

void SetTrustedKeyForTesting(const std::vector<std::uint8_t>& publicKeyBlob);

}  // namespace pwl
