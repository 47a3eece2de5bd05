/*
 * Fills a buffer from OpenSSL's RAND_bytes in chunks an int can count; a count of zero skips the
 * loop and gives an empty result.
 */
#include "platform/crypto/Random.h"

#include <algorithm>
#include <climits>

#include <openssl/rand.h>

#include "platform/crypto/OpenSslError.h"

namespace plat {

Bytes RandomBytes(std::size_t count)
{
    Bytes out(count);
    // RAND_bytes takes an int length.
    for (std::size_t done = 0; done < count;) {
        const std::size_t chunk = std::min<std::size_t>(count - done, INT_MAX);
        // One failed chunk discards the whole buffer.
        if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1) {
            detail::ThrowOpenSslError("The cryptographic random generator failed");
        }
        done += chunk;
    }
    return out;
}

}  // namespace plat
