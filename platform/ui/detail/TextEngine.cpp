#include "platform/ui/detail/TextEngine.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "platform/qt/QtText.h"
#include "platform/ui/detail/FontFiles.h"

namespace plat::ui::text {

namespace {

// The client's Windows families and the fonts that stand in for them here.
struct FamilyMapping {
    const char16_t* windowsName;
    const char* family;
};
constexpr FamilyMapping kFamilies[] = {
    {u"segoe ui", "Noto Sans"},
    {u"segoe ui variable", "Noto Sans"},
    {u"segoe ui semibold", "Noto Sans"},
    {u"microsoft yahei ui", "Noto Sans CJK SC"},
    {u"microsoft yahei", "Noto Sans CJK SC"},
    {u"simsun", "Noto Serif CJK SC"},
    {u"segoe ui emoji", "Noto Color Emoji"},
    {u"segoe mdl2 assets", "Material Icons"},
    {u"segoe fluent icons", "Material Icons"},
    {u"consolas", "Noto Sans Mono"},
    {u"cascadia mono", "Noto Sans Mono"},
};

std::u16string Lower(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

QString MappedFamily(const FontFamily& family)
{
    // A family list ("Segoe UI, Microsoft YaHei UI") uses its first entry.
    std::u16string first = family.Source.substr(0, family.Source.find(u','));
    while (!first.empty() && first.back() == u' ') first.pop_back();
    while (!first.empty() && first.front() == u' ') first.erase(first.begin());
    const std::u16string key = Lower(first);
    if (key.empty()) return QStringLiteral("Noto Sans");
    for (const auto& m : kFamilies)
        if (key == m.windowsName) return QString::fromLatin1(m.family);
    return qt::ToQString(first);
}

QFont FreshFont(const FontFamily& family, double sizePx, FontWeight weight)
{
    detail::PreferPlainFontFiles();  // before Qt's font database reads fontconfig
    QFont font;
    // The fallbacks after the mapped family, each once: a family listed twice
    // costs a fontconfig match for every character the first did not have.
    QStringList families{MappedFamily(family)};
    for (const QString& fallback :
         {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")})
        if (!families.contains(fallback)) families.push_back(fallback);
    font.setFamilies(families);
    font.setPointSizeF(std::max(1.0, sizePx) * 0.75);
    font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(weight.Weight, 100, 900)));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

}  // namespace

bool DrawsWithIconFont(const FontFamily& family)
{
    return IsIconFamily(family) || MappedFamily(family) == QLatin1String("Material Icons");
}

bool IsIconFamily(const FontFamily& family)
{
    const std::u16string key = Lower(family.Source);
    return key.find(u"mdl2 assets") != std::u16string::npos || key.find(u"fluent icons") != std::u16string::npos;
}

QPaintDevice* LayoutDevice()
{
    static QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image->setDotsPerMeterX(3780);  // 96 dpi: one point is 4/3 pixels
        image->setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

namespace {

// The fonts made on the window's thread whose colour-emoji fallback is still
// to be found. Never destroyed, as the fonts made are kept.
std::deque<QFont>& FontsToWarm()
{
    static auto& fonts = *new std::deque<QFont>;
    return fonts;
}

constexpr int kWarmGapMs = 100;

void WarmNextFont()
{
    auto& fonts = FontsToWarm();
    if (fonts.empty()) return;
    QTextLayout layout(QString::fromUtf16(u"\U0001F600"), fonts.front(), LayoutDevice());
    layout.beginLayout();
    layout.createLine().setLineWidth(1e7);
    layout.endLayout();
    fonts.pop_front();
    if (!fonts.empty()) QTimer::singleShot(kWarmGapMs, QCoreApplication::instance(), WarmNextFont);
}

// A font's first colour emoji has Qt find the fallback font that draws it (a
// fontconfig match for each fallback family tried) and open the emoji font
// at that size: a millisecond or so for each font, paid by the first turn
// that lays out an emoji in it, such as opening a chat named with them. A
// font made on the window's thread has that done a moment later, between
// the loop's turns, one font at a time.
void WarmWhenIdle(const QFont& font)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    auto& fonts = FontsToWarm();
    fonts.push_back(font);
    if (fonts.size() == 1) QTimer::singleShot(kWarmGapMs, app, WarmNextFont);
}

}  // namespace

QFont MakeFont(const FontFamily& family, double sizePx, FontWeight weight)
{
    // The same QFont for the same request: its copies share the font engines
    // it has found, which every fresh QFont would look up again in the font
    // database for each script of each text laid out with it.
    struct Made {
        std::u16string family;
        double sizePx;
        std::uint16_t weight;
        QFont font;
    };
    // Never destroyed: a QFont let go after the application's font cache is gone would reach freed engines.
    thread_local auto& made = *new std::vector<Made>;
    for (const Made& m : made)
        if (m.sizePx == sizePx && m.weight == weight.Weight && m.family == family.Source) return m.font;
    if (made.size() >= 256) made.clear();
    made.push_back({family.Source, sizePx, weight.Weight, FreshFont(family, sizePx, weight)});
    if (!DrawsWithIconFont(family)) WarmWhenIdle(made.back().font);
    return made.back().font;
}

qsizetype NextPart(std::u16string_view text, qsizetype part)
{
    const auto n = static_cast<qsizetype>(text.size());
    qsizetype next = part < n / 4 ? part * 4 : n;
    if (next < n && QChar::isLowSurrogate(text[next]) && QChar::isHighSurrogate(text[next - 1])) --next;
    return next;
}

bool MoreLines(const QTextLayout& layout, int lines)
{
    // As QTextLayout::createLine decides: text left after the last line, or
    // the empty line after a final separator.
    const QString& text = layout.text();
    if (lines == 0) return true;
    const QTextLine last = layout.lineAt(lines - 1);
    return last.textStart() + last.textLength() < text.size() ||
           (last.textLength() > 0 && !text.isEmpty() && text.back() == QChar::LineSeparator);
}

bool LineWhole(const QTextLayout& layout, const QTextLine& line, qsizetype part, bool wrap, double width)
{
    if (line.textStart() + line.textLength() < part) return true;
    if (!wrap && std::isfinite(width) && line.naturalTextWidth() > width) return true;
    return part - layout.previousCursorPosition(static_cast<int>(part)) >= kLongText / 4;
}

namespace {

bool IsMark(char32_t c)
{
    const auto cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

// What extends a cluster without a joiner: marks, emoji modifiers and tags.
bool Extends(char32_t c)
{
    return IsMark(c) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

// Whether some of the text may be drawn from the colour-emoji font: code
// points beyond the basic plane, the emoji joiner, presentation selector and
// keycap, and the symbol blocks that hold emoji (arrows to dingbats and
// miscellaneous symbols, and a few CJK marks).
bool MayDrawPictures(const QString& text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x200D || c == 0xFE0F || c == 0x20E3 || c == 0x00A9 ||
            c == 0x00AE || (c >= 0x2100 && c <= 0x2BFF) || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299)
            return true;
    }
    return false;
}

bool EndsInEllipsis(TextTrimming trimming)
{
    return trimming == TextTrimming::CharacterEllipsis || trimming == TextTrimming::WordEllipsis;
}

bool HasRightToLeft(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

char32_t CodePointAt(QStringView text, qsizetype i)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

// Whether a cluster starting with c draws at least an em wide: emoji and the
// characters of the CJK scripts, their punctuation and full-width forms.
bool DrawsWide(char32_t c)
{
    return c >= 0x1F000 || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

// The units of a text that one line `width` wide shows, and two ems more, at
// a guess of each cluster's advance that is seldom too much (an em for emoji
// and CJK, a fifth of one for anything else), cut between clusters; the whole
// length when the guess reaches its end.
qsizetype GuessOneLine(const QString& text, double width, double em)
{
    const qsizetype n = text.size();
    const double reach = width + 2 * em;
    // No more clusters than the narrowest guess needs, each as long as any shown.
    const double clusters = std::ceil(reach / (em / 5)) + 1;
    const qsizetype window = clusters * kClusterUnitsShown < n ? static_cast<qsizetype>(clusters) * kClusterUnitsShown : n;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
    double x = 0;
    for (qsizetype at = 0; at < window;) {
        const qsizetype next = finder.toNextBoundary();
        // The window's end is no boundary of a longer text.
        if (next <= at || (next == window && window < n)) break;
        bool wide = DrawsWide(CodePointAt(text, at));
        for (qsizetype i = at; i < next && !wide; ++i) wide = text[i].unicode() == 0xFE0F;
        x += wide ? em : em / 5;
        at = next;
        if (x > reach) return at;
    }
    return n;
}

}  // namespace

// A trimmed line laid out from a guessed part of its text.
struct LaidText::Guess {
    double em = 0;
    qsizetype shown = 0;  // the units whose fonts make the line's height
};

namespace {

// The ascent and descent of one line of the text's units [from, to): those
// of the fonts its clusters draw with, found by laying out each distinct
// cluster once.
std::pair<double, double> TailMetrics(const QString& text, qsizetype from, qsizetype to, const QFont& font)
{
    const QStringView tail = QStringView(text).mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail.data(), tail.size());
    QSet<QStringView> seen;
    QString sample;
    for (qsizetype at = 0; at < tail.size();) {
        qsizetype next = finder.toNextBoundary();
        if (next <= at) next = tail.size();
        const QStringView cluster = tail.mid(at, next - at);
        if (!seen.contains(cluster)) {
            seen.insert(cluster);
            sample += cluster;
        }
        at = next;
    }
    QTextLayout layout(sample, font, LayoutDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e7);
    layout.endLayout();
    return line.isValid() ? std::pair{line.ascent(), line.descent()} : std::pair{0.0, 0.0};
}

}  // namespace

void LimitClusters(LayoutRequest& req)
{
    const QString& text = req.text;
    const qsizetype n = text.size();
    QString out;
    std::vector<int> newAt;  // only once something is left out: the new index of each old one
    int marks = 0, joins = 0, units = 0;
    bool joined = false;  // the previous code point was a kept joiner
    for (qsizetype i = 0; i < n;) {
        const bool pair = i + 1 < n && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
        const int len = pair ? 2 : 1;
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        bool keep = true;
        if (c == 0x200D) {
            keep = joins < kJoinsShown && units < kClusterUnitsShown;
            joins += keep ? 1 : 0;
            joined = keep;
        } else if (Extends(c)) {
            keep = units < kClusterUnitsShown && (!IsMark(c) || marks < kMarksShown);
            if (IsMark(c) && keep) ++marks;
            joined = false;
        } else if (joined) {
            joined = false;  // a joined code point continues the cluster
        } else {
            marks = joins = units = 0;
        }
        if (keep) units += len;
        if (!keep && newAt.empty()) {
            newAt.resize(static_cast<std::size_t>(n) + 1);
            for (qsizetype k = 0; k <= i; ++k) newAt[static_cast<std::size_t>(k)] = static_cast<int>(k);
            out = text.left(i);
        }
        if (!newAt.empty()) {
            for (int k = 0; k < len; ++k) newAt[static_cast<std::size_t>(i + k)] = static_cast<int>(out.size());
            if (keep) out += text.mid(i, len);
        }
        i += len;
    }
    if (newAt.empty()) return;
    newAt[static_cast<std::size_t>(n)] = static_cast<int>(out.size());
    for (auto& span : req.spans) {
        const int end = newAt[static_cast<std::size_t>(span.start + span.length)];
        span.start = newAt[static_cast<std::size_t>(span.start)];
        span.length = end - span.start;
    }
    std::erase_if(req.spans, [](const FormatSpan& s) { return s.length <= 0; });
    req.text = out;
}

std::unique_ptr<LaidText> LaidText::Layout(const LayoutRequest& req)
{
    // A wrapping paragraph of one line that ends in an ellipsis shows what
    // the same text on one unwrapped line shows: its first line taken on to
    // the width and cut there by the character. Laid out as that line, its
    // ellipsis follows the glyphs already shaped.
    if (req.wrap && req.maxLines == 1 && EndsInEllipsis(req.trimming) && !req.text.contains(QChar::LineSeparator)) {
        LayoutRequest line = req;
        line.wrap = false;
        return Layout(line);
    }
    const qsizetype n = req.text.size();
    const bool bounded = req.maxLines > 0 || std::isfinite(req.maxHeight) || (!req.wrap && std::isfinite(req.maxWidth));
    // One line shows a few hundred units at most: its first prefix is that
    // short, and taken from four times that length on (each colour emoji
    // shaped costs a picture decode).
    const bool oneLine = req.maxLines == 1 || !req.wrap;
    const qsizetype first = oneLine ? kLongText / 64 : kLongText / 4;
    qsizetype part = bounded && n > (oneLine ? 4 * first : kLongText) ? NextPart(req.text, first) : n;
    // An unwrapped text that ends in an ellipsis shows a few dozen clusters
    // of the few hundred units of that prefix (a name as names are kept): a
    // part of it guessed from the width is laid out first, and kept when it
    // shows what the prefix would, as tall as the prefix's fonts make it.
    const Guess guess{req.font.pointSizeF() / 0.75, part};
    if (EndsInEllipsis(req.trimming) && !req.wrap && req.spans.empty() && std::isfinite(req.maxWidth) &&
        req.maxWidth > 0 && guess.em > 0 && n <= kLongText && !req.text.contains(QChar::LineSeparator) &&
        !HasRightToLeft(req.text)) {
        const qsizetype guessed = GuessOneLine(req.text, req.maxWidth, guess.em);
        if (guessed < part) {
            auto out = std::make_unique<LaidText>();
            if (out->LayOut(req, guessed, &guess)) return out;
        }
    }
    for (;;) {
        auto out = std::make_unique<LaidText>();
        if (out->LayOut(req, part) || part == n) return out;
        part = NextPart(req.text, part);
    }
}

namespace {

// The recent shared layouts, newest last, bounded in number and in the units
// of their texts.
constexpr std::size_t kSharedLayouts = 128;
constexpr qsizetype kSharedUnits = 64 * 1024;

struct SharedLayout {
    size_t hash;
    LayoutRequest request;
    std::shared_ptr<const LaidText> laid;
};

bool SameRequest(const LayoutRequest& a, const LayoutRequest& b)
{
    const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return same(a.maxWidth, b.maxWidth) && same(a.maxHeight, b.maxHeight) && a.wrap == b.wrap &&
           a.trimming == b.trimming && a.maxLines == b.maxLines && same(a.lineHeight, b.lineHeight) &&
           a.text == b.text && a.font == b.font;
}

}  // namespace

std::shared_ptr<const LaidText> LaidText::Shared(const LayoutRequest& req)
{
    if (!req.spans.empty() || req.text.size() > kLongText) return Layout(req);
    // Never destroyed: layouts let go after the application's font cache is gone would reach freed engines.
    thread_local auto& kept = *new std::vector<SharedLayout>;
    thread_local qsizetype keptUnits = 0;
    const size_t hash = qHash(req.text) ^ (qHash(req.font) * 31u);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->hash == hash && SameRequest(it->request, req)) {
            std::rotate(it, it + 1, kept.end());
            return kept.back().laid;
        }
    std::shared_ptr<const LaidText> laid = Layout(req);
    keptUnits += req.text.size();
    kept.push_back({hash, req, laid});
    while (kept.size() > kSharedLayouts || keptUnits > kSharedUnits) {
        keptUnits -= kept.front().request.text.size();
        kept.erase(kept.begin());
    }
    return laid;
}

bool LaidText::LayOut(const LayoutRequest& req, qsizetype part, const Guess* guess)
{
    const qsizetype n = req.text.size();
    const bool cut = part < n;
    m_layout = std::make_shared<QTextLayout>(cut ? req.text.left(part) : req.text, req.font, LayoutDevice());
    QTextLayout& layout = *m_layout;
    QList<QTextLayout::FormatRange> formats;
    for (const auto& span : req.spans) {
        if (span.start >= part) continue;
        QTextLayout::FormatRange r;
        r.start = span.start;
        r.length = static_cast<int>(std::min<qsizetype>(span.length, part - span.start));
        r.format.setFont(span.font);
        if (span.hasColor) r.format.setForeground(span.color);
        formats.push_back(r);
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(req.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    // The glyphs of a text that may draw from the colour-emoji font are kept
    // for the cursor lookups and every paint after the layout: let go, each
    // shapes the text again, a picture decode for each emoji. Other text
    // shapes again in microseconds, and its glyphs would cost every message
    // row kept a kilobyte or more. A text laid out whole is long only when
    // nothing bounds it.
    layout.setCacheEnabled(layout.text().size() <= kLongText * 4 && MayDrawPictures(layout.text()));

    const bool bounded = std::isfinite(req.maxWidth);
    const double lineWidth = (req.wrap && bounded) ? std::max(1.0, req.maxWidth) : 1e7;
    // Only a long text stops at the height: a short one keeps its whole extent.
    const double stopAt = n > kLongText ? req.maxHeight : std::numeric_limits<double>::infinity();
    double y = 0, width = 0;
    bool truncated = false;
    layout.beginLayout();
    // Each bound is checked before the next line is made: a line left without
    // a width would be laid out to the end of the text by endLayout.
    for (;;) {
        if (req.maxLines > 0 && m_lineCount == req.maxLines) {
            truncated = MoreLines(layout, m_lineCount);
            break;
        }
        if (y >= stopAt) {
            m_cutAtHeight = MoreLines(layout, m_lineCount);
            break;
        }
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(lineWidth);
        const double natural = line.height();
        const double h = req.lineHeight > 0 ? std::max(req.lineHeight, natural) : natural;
        line.setPosition(QPointF(0, y + (h - natural) / 2));
        y += h;
        width = std::max(width, line.naturalTextWidth());
        ++m_lineCount;
    }
    layout.endLayout();

    if (guess) {
        // The guessed part serves when its line runs an em past the width:
        // what shows before the ellipsis is then placed as in the whole line.
        // The line takes the height the fonts of all it stands for give it.
        if (m_lineCount != 1) return false;
        QTextLine only = layout.lineAt(0);
        if (only.naturalTextWidth() <= req.maxWidth + guess->em) return false;
        const auto [ascent, descent] = TailMetrics(req.text, part, guess->shown, req.font);
        const double natural = std::ceil(std::max(only.ascent(), ascent) + std::max(only.descent(), descent));
        y = req.lineHeight > 0 ? std::max(req.lineHeight, natural) : natural;
        only.setPosition(QPointF(0, (y - natural) / 2));
    } else if (cut) {
        // A prefix serves when the lines that show are those of the whole text.
        if (m_lineCount == 0) return true;  // nothing shows
        const QTextLine last = layout.lineAt(m_lineCount - 1);
        if (!LineWhole(layout, last, part, req.wrap, req.maxWidth)) return false;
        // An unwrapped line running past the width may reach the cut; any
        // paragraph after it shows unless the lines or the height end first.
        if (last.textStart() + last.textLength() >= part && req.text.indexOf(QChar::LineSeparator, part) >= 0) {
            if (req.maxLines > 0 && m_lineCount == req.maxLines) truncated = true;
            else if (y >= stopAt) m_cutAtHeight = true;
            else return false;
        }
    }

    Finish(req, truncated, width, y);
    return true;
}

std::unique_ptr<LaidText> LaidText::AtWidth(const LaidText& laid, const LayoutRequest& req)
{
    // Laid out whole and never stopped at a height (which only a long text is).
    if (req.wrap || req.text.size() > kLongText || laid.m_cutAtHeight || laid.m_layout->text() != req.text)
        return nullptr;
    auto out = std::make_unique<LaidText>();
    out->m_layout = laid.m_layout;
    const QTextLayout& layout = *out->m_layout;
    out->m_lineCount = layout.lineCount();
    double width = 0;
    for (int i = 0; i < out->m_lineCount; ++i) width = std::max(width, layout.lineAt(i).naturalTextWidth());
    const bool truncated = req.maxLines > 0 && out->m_lineCount == req.maxLines && MoreLines(layout, req.maxLines);
    out->Finish(req, truncated, width, laid.m_extent.Height);
    return out;
}

void LaidText::Finish(const LayoutRequest& req, bool truncated, double width, double y)
{
    const QTextLayout& layout = *m_layout;
    const bool bounded = std::isfinite(req.maxWidth);
    // Trimming: the last shown line ends in an ellipsis when text was cut
    // or a line runs past the width.
    const bool overflows = bounded && width > req.maxWidth + 0.01;
    if (EndsInEllipsis(req.trimming) && m_lineCount > 0 && (truncated || overflows)) {
        const QTextLine last = layout.lineAt(m_lineCount - 1);
        const double avail = bounded ? req.maxWidth : 1e7;
        QFont lastFont = req.font;
        QColor lastColor;
        bool hasColor = false;
        for (const auto& span : req.spans)
            if (last.textStart() >= span.start && last.textStart() < span.start + span.length) {
                lastFont = span.font;
                lastColor = span.color;
                hasColor = span.hasColor;
            }
        const QFontMetricsF metrics(lastFont, LayoutDevice());
        const QChar ellipsis(0x2026);
        QString elided;
        const QStringView lastText = QStringView(layout.text()).mid(last.textStart(), last.textLength());
        const bool runsPast = last.naturalTextWidth() > avail && !HasRightToLeft(lastText);
        qsizetype cut = last.textStart();
        if (runsPast) {
            // A line running past the width is cut where the line as laid
            // out leaves room for the ellipsis. (In a line with right-to-left
            // text, the room on the left is not the start.)
            const double room = std::max(0.0, avail - metrics.horizontalAdvance(ellipsis));
            cut = std::max<qsizetype>(last.textStart(), last.xToCursor(room, QTextLine::CursorOnCharacter));
        }
        if (runsPast && req.spans.empty()) {
            // Its glyphs up to the cut are drawn as laid out, and only the
            // ellipsis is shaped: shaping the kept part again cost a picture
            // decode for each colour emoji in it.
            m_keptTo = cut;
            m_keptWidth = last.cursorToX(static_cast<int>(cut)) - last.x();
            elided = QString(ellipsis);
        } else if (runsPast) {
            elided = layout.text().mid(last.textStart(), cut - last.textStart()) + ellipsis;
            elided.replace(QChar::LineSeparator, QLatin1Char(' '));
        } else {
            // Only what can show is shaped again: the units up to the width
            // and a cluster or two more, so that the ellipsis still follows a
            // cut (a rest that fits gets it appended below).
            const qsizetype end = std::min<qsizetype>(
                layout.text().size(), last.xToCursor(avail, QTextLine::CursorOnCharacter) + 2 * kClusterUnitsShown);
            QString rest = layout.text().mid(last.textStart(), std::max<qsizetype>(0, end - last.textStart()));
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            elided = metrics.elidedText(rest, Qt::ElideRight, avail);
            if (end < layout.text().size() && !elided.endsWith(ellipsis))
                elided = metrics.elidedText(rest + ellipsis, Qt::ElideRight, avail);
        }
        m_elided = std::make_unique<QTextLayout>(elided, lastFont, LayoutDevice());
        if (hasColor) {
            QTextLayout::FormatRange r;
            r.start = 0;
            r.length = static_cast<int>(elided.size());
            r.format.setForeground(lastColor);
            m_elided->setFormats({r});
        }
        QTextOption noWrap;
        noWrap.setWrapMode(QTextOption::ManualWrap);
        noWrap.setUseDesignMetrics(true);
        m_elided->setTextOption(noWrap);
        m_elided->setCacheEnabled(true);
        m_elided->beginLayout();
        QTextLine el = m_elided->createLine();
        el.setLineWidth(1e7);
        if (m_keptTo >= 0)  // on the kept glyphs' baseline
            el.setPosition(QPointF(last.x() + m_keptWidth, last.y() + last.ascent() - el.ascent()));
        else
            el.setPosition(last.position());
        m_elided->endLayout();
        --m_lineCount;
        // The width is recomputed without the replaced line.
        width = 0;
        for (int i = 0; i < m_lineCount; ++i) width = std::max(width, layout.lineAt(i).naturalTextWidth());
        width = std::max(width, m_keptTo >= 0 ? m_keptWidth + el.naturalTextWidth() : el.naturalTextWidth());
    }
    m_extent = {std::ceil(width * 100) / 100, y};
}

void LaidText::Draw(QPainter& p, QPointF origin, double width, TextAlignment alignment, const QColor& color,
                    const QRectF& visible) const
{
    p.setPen(color);
    const auto shift = [&](double lineWidth) {
        if (alignment == TextAlignment::Center) return std::max(0.0, (width - lineWidth) / 2);
        if (alignment == TextAlignment::Right) return std::max(0.0, width - lineWidth);
        return 0.0;
    };
    const auto shows = [&](const QTextLine& line) {
        const double top = origin.y() + line.y();
        return top <= visible.bottom() && top + line.height() >= visible.top();
    };
    for (int i = 0; i < m_lineCount; ++i) {
        const QTextLine line = m_layout->lineAt(i);
        if (shows(line)) line.draw(&p, origin + QPointF(shift(line.naturalTextWidth()), 0));
    }
    if (!m_elided) return;
    const QTextLine el = m_elided->lineAt(0);
    if (m_keptTo < 0) {
        if (shows(el)) el.draw(&p, origin + QPointF(shift(el.naturalTextWidth()), 0));
        return;
    }
    // The replaced line's own glyphs up to the cut, then the ellipsis.
    const QTextLine last = m_layout->lineAt(m_lineCount);
    if (!shows(last)) return;
    const QPointF at = origin + QPointF(shift(m_keptWidth + el.naturalTextWidth()), 0);
    if (m_keptTo > last.textStart())
        for (const QGlyphRun& run : last.glyphRuns(last.textStart(), static_cast<int>(m_keptTo - last.textStart())))
            p.drawGlyphRun(at, run);
    el.draw(&p, at);
}

}  // namespace plat::ui::text
