// For the engine's tests only: trust a key the test bench generated instead
// of the release key. kmtray never includes this header.
#pragma once
#include <cstdint>
#include <vector>

namespace pwl {

void SetTrustedKeyForTesting(const std::vector<std::uint8_t>& publicKeyBlob);

}  // namespace pwl
