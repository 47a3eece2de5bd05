/*
 * Builds a PlatformError from a description and the oldest entry in OpenSSL's error queue, if
 * there is one.
 */
#include "platform/crypto/OpenSslError.h"

#include <string>

#include <openssl/err.h>

#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"

namespace plat::detail {

void ThrowOpenSslError(std::string_view what)
{
    std::string message(what);
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        message += ": ";
        message += text;
    }
    // Drops the remaining entries, so that a later failure does not report them.
    ERR_clear_error();
    throw PlatformError(Utf8ToUtf16(message), static_cast<int>(code));
}

}  // namespace plat::detail
