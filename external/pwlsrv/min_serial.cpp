// The serial published when this build was made (CMake input
// KM_UPDATE_MIN_SERIAL). An object of its own: a test program links one
// built with another minimum, and the engine's copy is then never pulled in.
#include "external/pwlsrv/trust.h"

namespace pwl {

std::uint64_t CompiledMinimumSerial() { return KM_UPDATE_MIN_SERIAL; }

}  // namespace pwl
