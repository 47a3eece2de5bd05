#include "platform/core/PlatformError.h"

#include "platform/core/Text.h"

namespace plat {

// The base is initialised first, so message is converted before it is moved from.
PlatformError::PlatformError(std::u16string message, int code)
    : std::runtime_error(Utf16ToUtf8(message)), m_message(std::move(message)), m_code(code)
{}

}  // namespace plat
