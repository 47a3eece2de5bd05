#pragma once
#include <cstddef>

#include "platform/crypto/Bytes.h"

namespace plat {

// count bytes from the system's cryptographic random generator. Throws
// PlatformError when the generator fails; never returns weak bytes.
Bytes RandomBytes(std::size_t count);

}  // namespace plat
