#include "platform/desktop/CodePage936.h"

#include <iconv.h>

#include <cerrno>

namespace plat::desktop {

namespace {

iconv_t Converter()
{
    // The C library's own GBK table; one descriptor for the process.
    static const iconv_t cd = iconv_open("GBK", "UTF-16LE");
    return cd;
}

}  // namespace

std::string ToCodePage936(char16_t unit)
{
    // A lone half of a pair is no character; iconv would wait for its partner.
    if (unit >= 0xD800 && unit <= 0xDFFF) return {};
    const iconv_t cd = Converter();
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Back to the initial state whatever happened, for the next unit.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (done == static_cast<size_t>(-1) || inLeft != 0) return {};
    return std::string(out, static_cast<size_t>(outPtr - out));
}

}  // namespace plat::desktop
