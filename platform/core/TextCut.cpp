#include "platform/core/TextCut.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include "platform/core/Text.h"

namespace plat {

namespace {

// Longer than any character people write (a flag of tags, a kissing couple
// with skin tones, a letter with a few accents): a longer cluster across the
// cut is not writing but a way to take what precedes it along, and is cut inside.
constexpr std::size_t kLongestCluster = 32;

}  // namespace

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

std::size_t ClusterCutPoint(std::u16string_view text, std::size_t limit)
{
    if (text.size() <= limit) return text.size();
    // Whether limit is a boundary depends on what precedes it and on the
    // character that starts there, which may be a pair: two units past it.
    const std::u16string_view head = text.substr(0, std::min(text.size(), limit + 2));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(head.data()),
                               static_cast<qsizetype>(head.size()));
    finder.setPosition(static_cast<qsizetype>(limit));
    if (finder.isAtBoundary()) return limit;
    const qsizetype previous = finder.toPreviousBoundary();
    if (previous > 0 && limit - static_cast<std::size_t>(previous) <= kLongestCluster)
        return static_cast<std::size_t>(previous);
    return CutPoint(text, limit);
}

}  // namespace plat
