#pragma once
// Cutting text to a number of UTF-16 units without splitting a character:
// the two halves of a surrogate pair stay together or go together, and where
// asked, a letter keeps its accents.
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Where text is cut to keep at most limit units: limit, or one unit less when
// the last unit kept would be the first half of a pair; the whole size when
// the text is no longer than limit.
std::size_t CutPoint(std::u16string_view text, std::size_t limit);

// The text whole when it is no longer than limit; else its units up to the
// cut, followed by the mark ("…" for a shown line, nothing for a stored one).
std::u16string CutText(std::u16string_view text, std::size_t limit, std::u16string_view mark = {});

// Where text is cut to keep at most limit units without splitting what reads
// as one character (a letter and its accents, a joined emoji): the last
// grapheme-cluster boundary at or before limit. A cluster of more than 32
// units across the limit (a letter under a hundred thousand accents, twenty
// thousand joined families) is cut inside, at CutPoint, so that it cannot take
// all that precedes it along. Only the units up to the limit are read.
std::size_t ClusterCutPoint(std::u16string_view text, std::size_t limit);

}  // namespace plat
