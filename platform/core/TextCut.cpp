#include "platform/core/TextCut.h"

#include "platform/core/Text.h"

namespace plat {

std::size_t CutPoint(std::u16string_view text, std::size_t limit)
{
    if (text.size() <= limit) return text.size();
    return limit > 0 && IsHighSurrogate(text[limit - 1]) ? limit - 1 : limit;
}

std::u16string CutText(std::u16string_view text, std::size_t limit, std::u16string_view mark)
{
    if (text.size() <= limit) return std::u16string(text);
    std::u16string out(text.substr(0, CutPoint(text, limit)));
    out += mark;
    return out;
}

}  // namespace plat
