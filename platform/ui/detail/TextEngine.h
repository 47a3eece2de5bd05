#pragma once
// Private to platform/ui: fonts (the client's Windows family names mapped to
// the fonts installed here) and text layout with wrapping, trimming and line
// heights, shared by TextBlock and the controls that show text.
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/Types.h"

class QPainter;

namespace plat::ui::text {

// A QFont for a family, a size in device-independent pixels and a weight, with
// Chinese and colour-emoji fallbacks.
QFont MakeFont(const FontFamily& family, double sizePx, FontWeight weight);
// True for the icon families ("Segoe MDL2 Assets", "Segoe Fluent Icons").
bool IsIconFamily(const FontFamily& family);
// True for every family drawn with the installed icon font: the icon families
// above and the icon font named as itself.
bool DrawsWithIconFont(const FontFamily& family);
// The paint device whose resolution (96 dpi) all text is laid out for.
QPaintDevice* LayoutDevice();

struct FormatSpan {
    int start = 0, length = 0;
    QFont font;
    QColor color;
    bool hasColor = false;
};

struct LayoutRequest {
    QString text;  // '\n' already turned into line separators
    QFont font;
    std::vector<FormatSpan> spans;
    double maxWidth = 0;  // may be infinite
    double maxHeight = 0;  // may be infinite; lines below it are not shown
    bool wrap = false;
    TextTrimming trimming = TextTrimming::None;
    int maxLines = 0;  // 0: no limit
    double lineHeight = 0;  // 0: natural
    // Colour emoji are drawn from pictures shaped once per face (see
    // LaidText). False: Qt shapes and draws each one itself, the reference
    // the pictures are checked against.
    bool emojiAsPictures = true;
};

// Texts longer than this many units are laid out only as far as they can
// show when their lines, their height or their one unwrapped line are
// bounded: a growing prefix of them, until what shows is whole.
constexpr qsizetype kLongText = 4096;
// The prefix of a long text to try next (about four times longer, never
// ending inside a surrogate pair); the whole text's length when none is left.
qsizetype NextPart(std::u16string_view text, qsizetype part);
inline qsizetype NextPart(const QString& text, qsizetype part)
{
    return NextPart(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()), part);
}
// Whether a layout of that many lines has text left for another.
bool MoreLines(const QTextLayout& layout, int lines);
// Whether the last line laid out of a prefix `part` units long shows as it
// would in the whole text: it ends before the cut, or, unwrapped, already
// runs past the width (the units after the cut would not show), or the cut
// falls inside a cluster already as long as a first prefix (a letter and a
// hundred thousand accents, say): the layout stops there rather than taking
// in the whole cluster.
bool LineWhole(const QTextLayout& layout, const QTextLine& line, qsizetype part, bool wrap, double width);

// For display only: each cluster keeps at most this many combining marks and
// joiners (the longest emoji sequences join four) and, once this many units
// long, is extended no further. Stacked marks beyond these would paint over
// the lines above; a joiner left out ends the cluster, so that emoji joined
// in a chain show one by one.
constexpr int kMarksShown = 3;
constexpr int kJoinsShown = 3;
constexpr int kClusterUnitsShown = 32;
// The request with its text cut to what clusters show (its spans follow);
// nothing changes for a text without such clusters.
void LimitClusters(LayoutRequest& request);

// The edges of the text's grapheme clusters as the lines draw them, 0 and
// the text's length included: Qt's finder's, with the regional indicators
// of flags paired as they show, also after an emoji.
std::vector<qsizetype> ClusterEdges(QStringView text);

// How many colour-emoji clusters were shaped on their own to be drawn as
// pictures (each distinct cluster once per face, and once per font where it
// draws from more than the colour-emoji font), on this thread.
int PicturesShapedForTesting();
// How many pictures of clusters were made for a font (each distinct cluster
// once per font while they are kept), on this thread.
int PicturesMadeForTesting();
// How many colour-emoji glyphs were decoded to be drawn (each once, whatever
// the sizes it is drawn at), on this thread.
int EmojiBitmapsDecodedForTesting();
// How many clusters with colour emoji Qt shaped to lay them out (decoding
// each emoji's picture as it measures it), on this thread.
int EmojiClustersShapedByQtForTesting();
// How many runs of colour-emoji glyphs were left to Qt to draw, on this thread.
int EmojiRunsLeftToQtForTesting();

// How many colour-emoji pictures the paints of one frame make between them
// on this thread, at most, each decoded or taken from those decoded and
// scaled to its size: some ten milliseconds. Layout decodes none.
constexpr int kPicturesPerFrame = 16;
// While one lives, the text drawn on this thread is a frame of a window:
// the pictures it has not made yet are left out, for a later frame to draw.
// On the application's thread, the colour-emoji font's pictures are decoded
// and scaled by the thread pool's workers, asked for as the frame ends;
// others are made here up to the budget above. Outside any frame (a picture
// of a tree, a test) every picture is made at once.
class PictureFrame {
public:
    PictureFrame();
    ~PictureFrame();
    PictureFrame(const PictureFrame&) = delete;
    PictureFrame& operator=(const PictureFrame&) = delete;
};
// Calls `repaint` in a later turn of the loop: once pictures asked of the
// workers come back, or in the next turn when only the budget left some out.
void RepaintForPictures(std::function<void()> repaint);

struct Picture;
struct PictureSet;

// A laid-out paragraph. Lines carry their own vertical positions; the
// trimmed last line, when there is one, is a separate layout.
//
// Qt keeps no glyphs of the scaled bitmap font that draws colour emoji: each
// emoji it shapes or measures decodes its picture again. So each emoji
// cluster stands in the laid text as a mark of its width drawn in no colour,
// which breaks lines as emoji do, with a combining mark for each further
// unit so that units and clusters stay as they were (a run of marks as wide
// in one format, which Qt shapes as one piece); the cluster itself is
// shaped once per face in the emoji font, its advances taken from the
// font's metrics with no picture decoded, and drawn from its glyphs'
// pictures, each decoded once when first drawn, and each line takes the
// height Qt would give it. Texts with right-to-left script keep Qt's own emoji, whose direction
// follows the text around them.
class LaidText {
public:
    static std::unique_ptr<LaidText> Layout(const LayoutRequest& request);
    // The same, shared with every other block that lays out the same plain
    // text the same way (a name shown in several places, a page built
    // again): each colour emoji shaped costs a picture decode, which the font
    // engine does not keep. Texts with spans, and long ones, are laid out anew.
    static std::shared_ptr<const LaidText> Shared(const LayoutRequest& request);
    // An unwrapped text's lines are the same at every width: one laid out
    // whole serves the same request at another width with only its ellipsis
    // made again (a trimming text measured unbounded, then in its room).
    // Nothing when `laid` cannot serve.
    static std::unique_ptr<LaidText> AtWidth(const LaidText& laid, const LayoutRequest& request);
    Size Extent() const { return m_extent; }
    int LineCount() const { return m_lineCount; }
    bool Trimmed() const { return m_elided != nullptr; }
    // Whether lines were left out below the request's maxHeight: a taller
    // box needs the text laid out again.
    bool CutAtHeight() const { return m_cutAtHeight; }
    // How many units of the text the lines were laid out from.
    qsizetype LaidLength() const { return m_layout->text().size(); }
    // How many format ranges Qt lays the lines out with: the spans', and
    // one for each run of stand-ins as wide.
    int FormatRangesForTesting() const;
    // How many colour-emoji glyphs Qt shaped in the lines (none when they stand in as pictures).
    int EmojiGlyphsShapedForTesting() const;
    // Whether the glyphs stay with the layout for cursor lookups and paints.
    bool GlyphsKept() const { return m_layout->cacheEnabled(); }
    // How many units the trimmed line shaped again (none when not trimmed).
    qsizetype TrimmedLineShaped() const { return m_elided ? m_elided->text().size() : 0; }
    // Whether colour emoji stand in the lines as pictures.
    bool HasPictures() const { return m_pictures != nullptr; }
    // The text the lines show, as far as they were laid out.
    QString Text() const;
    // The lines for hits and selections (at x 0, before alignment), each
    // emoji one cluster of the text's units: no picture is measured again.
    std::shared_ptr<const QTextLayout> Lines() const { return m_layout; }
    // The top and height of the box the line `i` of Lines() is drawn in.
    std::pair<double, double> LineBox(int i) const;
    // Draws at origin; each line is aligned within width. Lines outside
    // `visible` (in the painter's coordinates) are skipped. False when
    // pictures were left out for a later frame (see PictureFrame).
    bool Draw(QPainter& painter, QPointF origin, double width, TextAlignment alignment, const QColor& defaultColor,
              const QRectF& visible) const;

private:
    struct Guess;
    // The ascent and descent of each laid line as Qt would give it had it
    // shaped the pictures: stand-ins split the pieces Qt shapes text in,
    // whose tallest font sets the height of every line they show in.
    void MeasureLines(PictureSet& pictures, const LayoutRequest& req) const;
    // The ascent and descent of a line with the pictures standing in it.
    std::pair<double, double> Metrics(const QTextLine& line) const;
    // Places the line at `top`, as tall as its fonts make it or `lineHeight`
    // (centred), on the baseline its pictures give it; returns its height.
    double Place(QTextLine& line, double top, double lineHeight) const;
    // Draws the line's glyphs up to unit `to`, the pictures where they
    // stand and nothing of the marks, the line being drawn at `at`.
    void DrawUpTo(QPainter& painter, const QTextLine& line, qsizetype to, QPointF at, const QRectF& visible) const;
    // Draws the pictures standing in the line up to unit `to`, as far as
    // `visible` reaches.
    void DrawPictures(QPainter& painter, const QTextLine& line, qsizetype to, QPointF at, const QRectF& visible) const;
    // Lays out the first `part` units; false when the lines that show need
    // more of the text. With a guess, `part` is what an unwrapped trimmed
    // line was guessed to show, kept only when it shows what the whole does.
    bool LayOut(const LayoutRequest& request, qsizetype part, const Guess* guess = nullptr);
    // Ends the last line in an ellipsis where it is cut or too wide, and sets the extent.
    void Finish(const LayoutRequest& request, bool truncated, double width, double height);

    std::shared_ptr<QTextLayout> m_layout;
    std::shared_ptr<const PictureSet> m_pictures;  // none when no picture stands in the text
    // The trimmed last line: the whole of it with its ellipsis, or, when
    // m_keptTo is set, the ellipsis alone, after the glyphs of the line
    // m_lineCount of m_layout up to that unit (m_keptWidth wide).
    std::unique_ptr<QTextLayout> m_elided;
    qsizetype m_keptTo = -1;
    double m_keptWidth = 0;
    int m_lineCount = 0;  // lines of m_layout drawn (the elided line not counted)
    double m_lineHeight = 0;  // the request's
    bool m_cutAtHeight = false;
    Size m_extent{};
};

}  // namespace plat::ui::text
