/*
 * Fills 16 bytes from the kernel's random generator, marks them as a version 4 GUID and formats
 * them as text.
 */
#include "platform/core/Guid.h"

#include <sys/random.h>
#include <cerrno>

#include "platform/core/PlatformError.h"

namespace plat {

Guid Guid::NewGuid()
{
    Guid g;
    size_t done = 0;
    // getrandom may deliver fewer bytes than asked, so the loop continues behind those already
    // filled.
    while (done < g.bytes.size()) {
        const ssize_t n = ::getrandom(g.bytes.data() + done, g.bytes.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw PlatformError(u"random generator unavailable", errno);
        }
        done += static_cast<size_t>(n);
    }
    // The low four bits stay random: 0xAB becomes 0x4B.
    g.bytes[6] = static_cast<std::uint8_t>((g.bytes[6] & 0x0F) | 0x40);  // version 4
    g.bytes[8] = static_cast<std::uint8_t>((g.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return g;
}

std::u16string Guid::ToBracedString() const
{
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string out;
    // 32 digits, 4 dashes and 2 braces make 38.
    out.reserve(38);
    out.push_back(u'{');
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back(u'-');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0xF]);
    }
    out.push_back(u'}');
    return out;
}

}  // namespace plat
