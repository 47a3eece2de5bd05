#include "platform/ui/detail/TextEngine.h"

#include <hb-ot.h>
#include <hb.h>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QThread>
#include <QTimer>
#include <QVarLengthArray>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <fontconfig/fontconfig.h>

#include "platform/async/HandOver.h"
#include "platform/async/ThreadPool.h"
#include "platform/qt/ImageReading.h"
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
bool MayDrawPictures(QStringView text)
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

// A text on one unwrapped line, laid out as the engine lays out every text.
void LayOutOneLine(QTextLayout& layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e7);
    layout.endLayout();
}

}  // namespace

// A colour-emoji cluster as Qt lays it out and draws it in one font: its
// advance, the ascent and descent it gives a line, and its glyphs placed
// from the pen on the baseline (a keycap's or a selector's from fonts of
// their own, as Qt finds them).
struct Picture {
    double advance = 0, ascent = 0, descent = 0;
    struct Run {
        QGlyphRun glyphs;
        bool emoji;  // from the colour-emoji font, whose pixels do not take the text's colour
    };
    std::vector<Run> runs;
};

namespace {

const QString& EmojiFamily()
{
    static const QString family = QStringLiteral("Noto Color Emoji");
    return family;
}

thread_local int g_picturesShaped = 0;
thread_local int g_picturesMade = 0;

// The font's face: the font at one size, bold or not. A cluster drawn only
// from the colour-emoji font has the same glyphs at every size and weight
// of a face (Qt emboldens them from bold on).
QFont FaceOf(const QFont& font)
{
    QFont face(font);
    face.setPixelSize(100);
    face.setWeight(font.weight() >= QFont::Bold ? QFont::Bold : QFont::Normal);
    return face;
}

// The pixel size the font's fallbacks, the colour-emoji font among them,
// are opened at, as the text is laid out.
double FallbackPixelSize(const QFont& font)
{
    // A font for the device looks its engines up in the font database again.
    thread_local auto& known = *new QHash<QFont, double>;
    if (const auto it = known.constFind(font); it != known.cend()) return *it;
    if (known.size() >= 256) known.clear();
    return *known.insert(font, QRawFont::fromFont(QFont(font, LayoutDevice())).pixelSize());
}

// The colour-emoji font of a picture at another pixel size, one per size.
// Never destroyed, as the raw fonts kept hold engines of the font cache.
QRawFont EmojiFontAt(const QRawFont& raw, double pixelSize)
{
    thread_local auto& made = *new QHash<QPair<QRawFont, double>, QRawFont>;
    const QPair<QRawFont, double> key(raw, pixelSize);
    if (const auto it = made.constFind(key); it != made.cend()) return *it;
    if (made.size() >= 256) made.clear();
    QRawFont sized(raw);
    sized.setPixelSize(pixelSize);
    return *made.insert(key, sized);
}

// Qt's fixed-point pixels (64ths), as it places and scales glyphs.
int Fixed(double v)
{
    return static_cast<int>(v * 64);
}
int FixedCeil(int v)
{
    return (v + 63) >> 6;
}

// The height of the colour-emoji font's one bitmap strike, which Qt scales
// each size from (as FreeType reads it from the strike's line metrics); 0
// when the font has several strikes or metrics read otherwise, whose
// glyphs Qt then draws itself.
double StrikeHeight(const QRawFont& raw)
{
    thread_local auto& known = *new QHash<QString, double>;
    const QString family = raw.familyName();
    if (const auto it = known.constFind(family); it != known.cend()) return *it;
    if (known.size() >= 16) known.clear();
    const QByteArray table = raw.fontTable("CBLC");
    double height = 0;
    if (table.size() >= 8 + 48 && qFromBigEndian<quint32>(table.constData() + 4) == 1) {
        const auto* strike = reinterpret_cast<const qint8*>(table.constData() + 8);
        const int ascender = strike[16], minAfterBaseline = strike[25];
        int descender = strike[17];
        if (descender > 0 && minAfterBaseline < 0) descender = -descender;
        if (ascender > 0 && descender <= 0) height = ascender - descender;
    }
    return *known.insert(family, height);
}

// The scale Qt draws the strike at for the raw font's size: in 64ths, as
// its fixed-point pixels hold it.
double StrikeScale(const QRawFont& raw, double strikeHeight)
{
    return Fixed(raw.pixelSize() / strikeHeight) / 64.0;
}

thread_local int g_emojiBitmapsDecoded = 0;
thread_local int g_emojiRunsLeftToQt = 0;
thread_local int g_emojiClustersShapedByQt = 0;

// Inside a frame, the pictures made for it so far and whether any were left
// for a later one (see PictureFrame).
thread_local int g_frameDepth = 0;
thread_local int g_frameTiles = 0;
thread_local bool g_picturesLeft = false;

// A colour-emoji glyph as its strike holds it, decoded once for every size
// (a bold font's are emboldened): its picture and its box from the pen.
struct EmojiBitmap {
    QImage image;  // null for a glyph that draws nothing
    QRectF box;
    bool valid;
};
const EmojiBitmap& BitmapOf(const QRawFont& raw, double strikeHeight, quint32 glyph)
{
    using Key = std::tuple<QString, bool, int, quint32>;
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            return qHashMulti(0, std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k));
        }
    };
    thread_local auto& known = *new std::unordered_map<Key, EmojiBitmap, KeyHash>;
    Key key{raw.familyName(), raw.weight() >= QFont::Bold, static_cast<int>(raw.style()), glyph};
    if (const auto it = known.find(key); it != known.end()) return it->second;
    // Pictures of 136 by 128 pixels: a few megabytes at most. Each is needed
    // only to make the tiles of its sizes, which are kept (see TileOf).
    if (known.size() >= 64) known.clear();
    ++g_emojiBitmapsDecoded;
    const QRawFont native = EmojiFontAt(raw, strikeHeight);
    EmojiBitmap bitmap{native.alphaMapForGlyph(glyph), native.boundingRect(glyph), true};
    bitmap.valid = bitmap.image.isNull() || bitmap.image.format() == QImage::Format_ARGB32_Premultiplied;
    return known.emplace(std::move(key), std::move(bitmap)).first->second;
}

quint16 BigEndian16(const QByteArray& data, qsizetype at)
{
    return qFromBigEndian<quint16>(data.constData() + at);
}
quint32 BigEndian32(const QByteArray& data, qsizetype at)
{
    return qFromBigEndian<quint32>(data.constData() + at);
}

// Where each glyph's record in the colour-emoji font's one strike starts in
// its CBDT table (-1 for a glyph without one), and the size of the metrics
// that open it, read from its CBLC table. Empty when the tables are laid
// out in a way not read here.
struct StrikeIndex {
    std::vector<qint64> records;
    std::vector<quint8> metrics;  // 5 bytes (small metrics) or 8 (big), before the picture's length
};
StrikeIndex StrikeIndexOf(const QRawFont& raw)
{
    const QByteArray cblc = raw.fontTable("CBLC"), maxp = raw.fontTable("maxp");
    if (cblc.size() < 8 + 48 || BigEndian32(cblc, 4) != 1 || maxp.size() < 6) return {};
    StrikeIndex index;
    index.records.assign(BigEndian16(maxp, 4), -1);
    index.metrics.assign(index.records.size(), 0);
    const qint64 array = BigEndian32(cblc, 8), subtables = BigEndian32(cblc, 16);
    for (qint64 k = 0; k < subtables; ++k) {
        const qint64 entry = array + 8 * k;
        if (entry + 8 > cblc.size()) return {};
        const quint16 first = BigEndian16(cblc, entry), last = BigEndian16(cblc, entry + 2);
        const qint64 sub = array + BigEndian32(cblc, entry + 4);
        if (sub + 8 > cblc.size() || last < first || last >= index.records.size()) return {};
        const quint16 indexFormat = BigEndian16(cblc, sub), imageFormat = BigEndian16(cblc, sub + 2);
        const qint64 data = BigEndian32(cblc, sub + 4);
        // Offsets of 32 or 16 bits, one per glyph and one past the last, to
        // pictures whose small or big metrics both hold the advance at byte 4.
        const int width = indexFormat == 1 ? 4 : indexFormat == 3 ? 2 : 0;
        if (width == 0 || (imageFormat != 17 && imageFormat != 18)) return {};
        if (sub + 8 + width * (qint64(last - first) + 2) > cblc.size()) return {};
        const auto offset = [&](int i) {
            const qint64 at = sub + 8 + qint64(width) * i;
            return width == 4 ? qint64(BigEndian32(cblc, at)) : qint64(BigEndian16(cblc, at));
        };
        for (int g = first; g <= last; ++g)
            if (offset(g - first + 1) > offset(g - first)) {
                index.records[g] = data + offset(g - first);
                index.metrics[g] = imageFormat == 17 ? 5 : 8;
            }
    }
    return index;
}

// The colour-emoji font's CBDT table, where its pictures are, as the font's
// file holds it, mapped once and never copied: Qt copies a table whole to
// hand it out, some 90 ms for ten megabytes of pictures. Empty when the
// file is not found, or holds other tables than the font's own.
QByteArrayView MappedPictures(const QRawFont& raw)
{
    FcPattern* pattern = FcPatternCreate();
    const QByteArray family = raw.familyName().toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return {};
    FcChar8* file = nullptr;
    QString path;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = QString::fromUtf8(reinterpret_cast<const char*>(file));
    FcPatternDestroy(match);
    // Never closed: the pictures are read from the mapping for the life of the process.
    thread_local auto& files = *new std::vector<std::unique_ptr<QFile>>;
    auto font = std::make_unique<QFile>(path);
    const uchar* bytes = font->open(QIODevice::ReadOnly) ? font->map(0, font->size()) : nullptr;
    const qint64 size = bytes ? font->size() : 0;
    if (size < 12 || qFromBigEndian<quint32>(bytes) == 0x74746366) return {};  // none, or a collection ('ttcf')
    const auto table = [&](const char* tag) -> QByteArrayView {
        const int count = qFromBigEndian<quint16>(bytes + 4);
        for (int i = 0; i < count && 12 + 16 * (i + 1) <= size; ++i) {
            const uchar* record = bytes + 12 + 16 * i;
            const qint64 at = qFromBigEndian<quint32>(record + 8), length = qFromBigEndian<quint32>(record + 12);
            if (std::memcmp(record, tag, 4) == 0 && at + length <= size)
                return QByteArrayView(reinterpret_cast<const char*>(bytes + at), length);
        }
        return {};
    };
    // The same font as Qt's: the same strikes.
    if (table("CBLC") != QByteArrayView(raw.fontTable("CBLC"))) return {};
    files.push_back(std::move(font));
    return table("CBDT");
}

// Straight ARGB32 premultiplied as FreeType does it for a colour glyph's
// PNG, which rounds otherwise than Qt's own conversion.
QImage PremultipliedAsFreeType(QImage image)
{
    const auto times = [](unsigned alpha, unsigned c) {
        const unsigned t = alpha * c + 0x80;
        return (t + (t >> 8)) >> 8;
    };
    for (int y = 0; y < image.height(); ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = pixel[x];
            const unsigned a = qAlpha(p);
            if (a == 255) continue;
            pixel[x] = a == 0 ? 0 : qRgba(times(a, qRed(p)), times(a, qGreen(p)), times(a, qBlue(p)), a);
        }
    }
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The colour-emoji font as layout needs it, with no picture decoded: each
// glyph's advance from its strike's metrics, and its clusters shaped by
// HarfBuzz from the font's own tables, as Qt shapes them.
class EmojiFace {
public:
    // Nothing when the font is not one strike of pictures read here.
    static const EmojiFace* For(const QRawFont& raw)
    {
        // Never destroyed, as the fonts and shaper kept hold engines of the font cache.
        thread_local auto& made = *new QHash<QPair<QString, bool>, std::shared_ptr<EmojiFace>>;
        const QPair<QString, bool> key(raw.familyName(), raw.weight() >= QFont::Bold);
        auto it = made.find(key);
        if (it == made.end()) it = made.insert(key, Make(raw));
        return it->get();
    }

    struct Glyph {
        quint32 index;
        int advance;  // in the strike's pixels; none for a glyph Qt gives none
        qsizetype cluster;  // the unit of the run it starts from
        bool drawn = true;  // false for what another font takes
        qsizetype other = 0;  // the units of a piece other fonts draw, which stands here
    };
    // The glyphs of a run of text drawn from the font.
    std::vector<Glyph> Shape(QStringView run) const
    {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(run.utf16()), static_cast<int>(run.size()), 0,
                            static_cast<int>(run.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_COMMON);
        hb_shape(m_font.get(), buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        std::vector<Glyph> glyphs;
        glyphs.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            glyphs.push_back({infos[i].codepoint, positions[i].x_advance, qsizetype(infos[i].cluster)});
        hb_buffer_destroy(buffer);
        return glyphs;
    }

    // Whether the glyph has a picture in the strike (hidden selectors and
    // joiners become the space, which has none).
    bool HasPicture(quint32 glyph) const { return glyph < m_index.records.size() && m_index.records[glyph] >= 0; }

    // The glyph's picture at the strike's size and its box from the pen,
    // decoded from the font's file as FreeType hands it to Qt: premultiplied
    // with FreeType's rounding, pixel for pixel what Qt draws from. Not
    // valid where it is not read so (Qt then draws the glyph itself). Reads
    // only what never changes: any thread may decode.
    EmojiBitmap Decode(quint32 glyph) const
    {
        EmojiBitmap bitmap{{}, {}, false};
        if (!HasPicture(glyph)) return bitmap;
        const qint64 at = m_index.records[glyph], metrics = m_index.metrics[glyph];
        if (at + metrics + 4 > m_pictures.size()) return bitmap;
        const auto byte = [&](qint64 i) { return static_cast<quint8>(m_pictures[at + i]); };
        const int height = byte(0), width = byte(1);
        bitmap.box = QRectF(static_cast<qint8>(byte(2)), -static_cast<qint8>(byte(3)), width, height);
        const qint64 length = qFromBigEndian<quint32>(m_pictures.data() + at + metrics);
        if (length > m_pictures.size() - (at + metrics + 4)) return bitmap;
        // libpng's own reader: Qt's would first go through its image format
        // plugins, and a picture that tags its colours is left to Qt to draw.
        QImage image = plat::qt::DecodePng(
            QByteArray::fromRawData(m_pictures.data() + at + metrics + 4, static_cast<qsizetype>(length)));
        if (image.size() != QSize(width, height)) return bitmap;
        bitmap.image = PremultipliedAsFreeType(std::move(image));
        bitmap.valid = true;
        return bitmap;
    }

private:
    struct FontDeleter {
        void operator()(hb_font_t* font) const { hb_font_destroy(font); }
    };

    static std::shared_ptr<EmojiFace> Make(const QRawFont& raw)
    {
        auto face = std::make_shared<EmojiFace>();
        face->m_raw = raw;
        face->m_index = StrikeIndexOf(raw);
        face->m_pictures = MappedPictures(raw);
        if (face->m_index.records.empty() || face->m_pictures.isEmpty()) return nullptr;
        face->m_advances.assign(face->m_index.records.size(), -1);
        hb_face_t* tables = hb_face_create_for_tables(
            [](hb_face_t*, hb_tag_t tag, void* data) -> hb_blob_t* {
                const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
                auto* table = new QByteArray(static_cast<const EmojiFace*>(data)->m_raw.fontTable(name));
                return hb_blob_create(table->constData(), static_cast<unsigned>(table->size()), HB_MEMORY_MODE_READONLY,
                                      table, [](void* t) { delete static_cast<QByteArray*>(t); });
            },
            face.get(), nullptr);
        hb_font_t* parent = hb_font_create(tables);
        hb_face_destroy(tables);
        hb_ot_font_set_funcs(parent);
        // The advances are the strike's, never the outline metrics' the font also carries.
        static hb_font_funcs_t* funcs = [] {
            hb_font_funcs_t* f = hb_font_funcs_create();
            hb_font_funcs_set_glyph_h_advance_func(
                f,
                [](hb_font_t*, void* data, hb_codepoint_t glyph, void*) -> hb_position_t {
                    return static_cast<const EmojiFace*>(data)->AdvanceOf(glyph);
                },
                nullptr, nullptr);
            hb_font_funcs_make_immutable(f);
            return f;
        }();
        face->m_font.reset(hb_font_create_sub_font(parent));
        hb_font_destroy(parent);
        hb_font_set_funcs(face->m_font.get(), funcs, face.get(), nullptr);
        return face;
    }

    // Read from the metrics before the glyph's picture the first time it is asked for.
    int AdvanceOf(quint32 glyph) const
    {
        if (!HasPicture(glyph)) return 0;  // Qt loads nothing
        qint16& advance = m_advances[glyph];
        if (advance < 0) {
            const qint64 at = m_index.records[glyph] + 4;
            advance = at < m_pictures.size() ? static_cast<quint8>(m_pictures[at]) : 0;
        }
        return advance;
    }

    QRawFont m_raw;
    StrikeIndex m_index;
    QByteArrayView m_pictures;  // the CBDT table
    mutable std::vector<qint16> m_advances;  // -1: not read yet
    std::unique_ptr<hb_font_t, FontDeleter> m_font;
};

// The ascent and descent a line of the font takes from a picture drawn
// from the colour-emoji font alone: the font's own or the emoji font's.
std::pair<double, double> EmojiLineMetrics(const QFont& font, const QRawFont& emoji)
{
    const QFontMetricsF own(font, LayoutDevice());
    return {std::max(own.ascent(), emoji.ascent()), std::max(own.descent(), emoji.descent())};
}

// The raw fonts of a font's families, in the order Qt falls back through
// them for a character, and which of them is the colour-emoji font.
struct Families {
    std::vector<QRawFont> fonts;
    int emoji = -1;
};
const Families& FamiliesOf(const QFont& font)
{
    // Never destroyed, as the raw fonts kept hold engines of the font cache.
    thread_local auto& known = *new QHash<QFont, Families>;
    const QFont face = FaceOf(font);
    if (const auto it = known.constFind(face); it != known.cend()) return *it;
    if (known.size() >= 256) known.clear();
    Families families;
    for (const QString& family : font.families()) {
        QFont one(face);
        one.setFamilies({family});
        if (family == EmojiFamily()) families.emoji = static_cast<int>(families.fonts.size());
        families.fonts.push_back(QRawFont::fromFont(one));
    }
    return *known.insert(face, std::move(families));
}

// Selectors, joiners and tags: what draws as nothing in whatever font takes it.
bool Invisible(char32_t c)
{
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

// A digit, '#' or '*', an optional emoji selector and the enclosing keycap.
bool IsKeycap(QStringView cluster)
{
    const qsizetype n = cluster.size();
    if (n < 2 || n > 3 || cluster[n - 1].unicode() != 0x20E3 || (n == 3 && cluster[1].unicode() != 0xFE0F))
        return false;
    const char16_t base = cluster[0].unicode();
    return (base >= u'0' && base <= u'9') || base == u'#' || base == u'*';
}

// A piece of a cluster as Qt draws it: a run it takes from the
// colour-emoji font, a selector or joiner another font takes (which draws
// nothing), or a run of what other fonts draw.
struct Piece {
    enum Kind { Emoji, Hidden, Other };
    qsizetype start, length;
    Kind kind;
};

// Whether a symbol asks to be drawn as emoji by what follows it: the emoji
// selector or a skin tone. Letters and digits never do (a keycap is found
// whole), nor do selectors, joiners and marks.
bool AsksForEmoji(char32_t c, char32_t next)
{
    return (next == 0xFE0F || (next >= 0x1F3FB && next <= 0x1F3FF)) && c >= 0x80 && !Invisible(c) && !IsMark(c);
}

// The pieces of a cluster some of which Qt draws from the colour-emoji font;
// none when it draws none of it from there. Qt tries the font's families in
// turn for each character, and a joiner after a character a fallback font
// drew in that font first. A keycap is one run: the emoji font draws it as
// one glyph, where Qt would draw the digit from the text's font and the key
// apart. A symbol the text's fonts draw as text (a sun, a heart suit, a
// copyright sign) is drawn from the emoji font when the emoji selector or a
// skin tone follows it; the selector of an emoji joined to what follows
// stays in its run (Qt would take it and the joiner from another font), so
// that the emoji font shapes the whole chain as its one glyph. `unlikeQt`,
// when given, tells whether a piece drawn from the emoji font here is one Qt
// takes, in whole or part, from other fonts.
std::optional<std::vector<Piece>> PiecesOf(const Families& families, QStringView cluster, bool* unlikeQt = nullptr)
{
    if (families.emoji < 0) return std::nullopt;
    const QRawFont& emoji = families.fonts[static_cast<std::size_t>(families.emoji)];
    bool unlike = false;
    if (IsKeycap(cluster) && emoji.supportsCharacter(cluster[0]) && emoji.supportsCharacter(QChar(0x20E3))) {
        if (unlikeQt) *unlikeQt = families.emoji != 0;
        return std::vector<Piece>{{0, cluster.size(), Piece::Emoji}};
    }
    constexpr int kOther = std::numeric_limits<int>::max();  // a font of the system's, past the families
    const int n = static_cast<int>(families.fonts.size());
    std::vector<Piece> pieces;
    bool anyEmoji = false;
    int lastFallback = -1;
    int previous = -1;  // the font of the code point before
    for (qsizetype i = 0; i < cluster.size();) {
        const char32_t c = CodePointAt(cluster, i);
        const qsizetype length = QChar::requiresSurrogates(c) ? 2 : 1;
        const char32_t next = i + length < cluster.size() ? CodePointAt(cluster, i + length) : 0;
        int from = kOther;
        if (c == 0xFE0F && next == 0x200D && previous == families.emoji) {
            from = families.emoji;
            unlike = true;
        } else if ((c == 0x200D || c == 0x200C) && lastFallback >= 0 && lastFallback < n &&
                   families.fonts[static_cast<std::size_t>(lastFallback)].supportsCharacter(c)) {
            from = lastFallback;
        } else {
            lastFallback = -1;
            for (int f = 0; f < n && from == kOther; ++f)
                if (families.fonts[static_cast<std::size_t>(f)].supportsCharacter(c)) from = f;
            if (from != families.emoji && AsksForEmoji(c, next) && emoji.supportsCharacter(c)) {
                from = families.emoji;
                unlike = true;
            }
            if (from != 0) lastFallback = from;
        }
        previous = from;
        const Piece::Kind kind = from == families.emoji ? Piece::Emoji : Invisible(c) ? Piece::Hidden : Piece::Other;
        anyEmoji = anyEmoji || kind == Piece::Emoji;
        if (kind != Piece::Hidden && !pieces.empty() && pieces.back().kind == kind) pieces.back().length += length;
        else pieces.push_back({i, length, kind});
        i += length;
    }
    if (!anyEmoji) return std::nullopt;
    if (unlikeQt) *unlikeQt = unlike;
    return pieces;
}

// The colour-emoji font a font falls back to, at the size it is opened at.
QRawFont EmojiFontOf(const QFont& font)
{
    thread_local auto& known = *new QHash<QFont, QRawFont>;
    if (const auto it = known.constFind(font); it != known.cend()) return *it;
    if (known.size() >= 256) known.clear();
    QFont emoji(font);
    emoji.setFamilies({EmojiFamily()});
    return *known.insert(font, EmojiFontAt(QRawFont::fromFont(emoji), FallbackPixelSize(font)));
}

// Adds to the picture the glyphs other fonts draw of a piece of a cluster,
// laid out by Qt from `x` on; returns their advance. A piece that starts
// with a mark is laid out after a joiner, which draws nothing, so that Qt
// does not give it a dotted circle of its own.
double PlaceOther(Picture& picture, const QFont& font, QStringView piece, double x)
{
    const bool mark = IsMark(CodePointAt(piece, 0));
    QTextLayout layout(mark ? QChar(0x200D) + piece.toString() : piece.toString(), font, LayoutDevice());
    LayOutOneLine(layout);
    const QTextLine line = layout.lineAt(0);
    const int from = mark ? 1 : 0;
    for (QGlyphRun glyphs : line.glyphRuns(from, static_cast<int>(piece.size()))) {
        QList<QPointF> positions = glyphs.positions();
        for (QPointF& at : positions) at += QPointF(x, -line.ascent());
        glyphs.setPositions(positions);
        picture.runs.push_back({glyphs, false});
    }
    picture.ascent = std::max(picture.ascent, line.ascent());
    picture.descent = std::max(picture.descent, line.descent());
    return line.naturalTextWidth();  // the joiner takes none
}

// The pictures kept of clusters, and their shaped glyphs, bounded in all
// (a few hundred bytes a picture): room for a text of ten thousand distinct
// emoji, which a window resized lays out again whole. A bound any lower
// than one text's clusters empties the pictures as that text is laid out,
// and every layout after it makes them all again.
constexpr qsizetype kPicturesKept = 16384;

// The picture of a cluster Qt draws from the colour-emoji font, in part or
// whole: its emoji shaped once for each face (bold or not) and placed at
// each size from the strike's advances, with no picture decoded, and what
// other fonts draw of it laid out by Qt; none when no emoji is in it.
// What the pictures of one font share, found once for each font in turn:
// a text's clusters come a run of one font at a time, and each lookup by
// font hashes the whole font.
struct EmojiFont {
    QFont font;
    Families families;
    QRawFont raw;
    double strikeHeight = 0;
    const EmojiFace* face = nullptr;  // none: not drawn from pictures read here
    std::pair<double, double> metrics;
};
const EmojiFont& EmojiFontFor(const QFont& font)
{
    // Never destroyed, as the raw fonts kept hold engines of the font cache.
    thread_local auto& last = *new std::optional<EmojiFont>;
    if (last && last->font == font) return *last;
    EmojiFont made;
    made.font = font;
    made.families = FamiliesOf(font);
    made.raw = EmojiFontOf(font);
    made.strikeHeight = StrikeHeight(made.raw);
    made.face = made.raw.isValid() && made.strikeHeight > 0 ? EmojiFace::For(made.raw) : nullptr;
    if (made.face) made.metrics = EmojiLineMetrics(font, made.raw);
    return last.emplace(std::move(made));
}

std::shared_ptr<Picture> EmojiPicture(const QFont& font, QStringView cluster, bool& noEmoji)
{
    if (font.italic()) return nullptr;
    const EmojiFont& known = EmojiFontFor(font);
    const std::optional<std::vector<Piece>> pieces = PiecesOf(known.families, cluster);
    // The families hold the emoji font and the fonts before it draw the
    // whole cluster, or it lacks what they lack: Qt takes none of it from
    // there either, and laying it out to see so would shape each such
    // cluster again at every new size.
    noEmoji = !pieces && known.face && known.families.emoji >= 0;
    if (!pieces || !known.face) return nullptr;
    const QRawFont raw = known.raw;
    const double strikeHeight = known.strikeHeight;
    const EmojiFace* face = known.face;
    const std::pair<double, double> metrics = known.metrics;
    // Never destroyed, with the faces.
    thread_local auto& shaped = *new QHash<QPair<const EmojiFace*, QString>, std::vector<EmojiFace::Glyph>>;
    const QPair<const EmojiFace*, QString> key(face, cluster.toString());
    auto it = shaped.find(key);
    if (it == shaped.end()) {
        if (shaped.size() >= kPicturesKept) shaped.clear();
        ++g_picturesShaped;
        std::vector<EmojiFace::Glyph> glyphs;
        for (const Piece& piece : *pieces) {
            if (piece.kind != Piece::Emoji) {
                glyphs.push_back({0, 0, piece.start, false, piece.kind == Piece::Other ? piece.length : 0});
                continue;
            }
            for (EmojiFace::Glyph glyph : face->Shape(cluster.mid(piece.start, piece.length))) {
                glyph.cluster += piece.start;
                glyphs.push_back(glyph);
            }
        }
        it = shaped.insert(key, std::move(glyphs));
    }
    auto picture = std::make_shared<Picture>();
    std::tie(picture->ascent, picture->descent) = metrics;
    // Qt scales each advance by the strike's scale in 64ths and adds them
    // up in 64ths, with the font's letter spacing after each glyph that
    // ends a cluster of the shaper's.
    const int scale = Fixed(raw.pixelSize() / strikeHeight);
    const int spacing =
        font.letterSpacingType() == QFont::AbsoluteSpacing ? static_cast<int>(font.letterSpacing() * 64) : 0;
    QList<quint32> indexes;
    QList<QPointF> positions;
    qint64 pen = 0;
    for (auto glyph = it->cbegin(); glyph != it->cend(); ++glyph) {
        if (glyph->other > 0) {
            pen += Fixed(PlaceOther(*picture, font, cluster.mid(glyph->cluster, glyph->other), pen / 64.0));
            continue;
        }
        if (glyph->drawn) {
            indexes.push_back(glyph->index);
            positions.push_back({pen / 64.0, 0});
        }
        pen += qint64(glyph->advance) * scale;
        if (glyph + 1 == it->cend() || (glyph + 1)->cluster != glyph->cluster) pen += spacing;
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    picture->advance = pen / 64.0;
    picture->runs.insert(picture->runs.begin(), {run, true});
    return picture;
}

// The cluster's picture in the font; none when no glyph of it is drawn from
// the colour-emoji font. Its emoji are shaped once for each face with no
// picture decoded (see EmojiPicture); a cluster whose fonts are not found
// so (an italic font's, one without the emoji font) is shaped by Qt in each
// font it shows in. Each picture is kept.
using PictureTable = QHash<QString, std::shared_ptr<const Picture>>;

// The pictures kept of the clusters laid out in each font, and how many in all.
struct PictureTables {
    QHash<QFont, std::shared_ptr<PictureTable>> byFont;
    qsizetype kept = 0;

    void Forget()
    {
        for (const std::shared_ptr<PictureTable>& table : std::as_const(byFont)) table->clear();
        kept = 0;
    }
};
PictureTables& KeptPictures()
{
    // Never destroyed: glyphs let go after the application's font cache is gone would reach freed engines.
    thread_local auto& tables = *new PictureTables;
    return tables;
}

std::shared_ptr<PictureTable> PicturesIn(const QFont& font)
{
    PictureTables& tables = KeptPictures();
    auto it = tables.byFont.find(font);
    if (it == tables.byFont.end()) {
        if (tables.byFont.size() >= 64) {
            tables.Forget();
            tables.byFont.clear();
        }
        it = tables.byFont.insert(font, std::make_shared<PictureTable>());
    }
    return *it;
}

std::shared_ptr<const Picture> PictureOf(const QFont& font, QStringView cluster, PictureTable& known)
{
    QString key = cluster.toString();
    if (const auto it = known.constFind(key); it != known.cend()) return *it;
    PictureTables& tables = KeptPictures();
    if (tables.kept >= kPicturesKept) tables.Forget();
    ++tables.kept;
    ++g_picturesMade;
    bool noEmoji = false;
    if (std::shared_ptr<Picture> picture = EmojiPicture(font, cluster, noEmoji))
        return *known.insert(std::move(key), std::move(picture));
    if (noEmoji) return *known.insert(std::move(key), nullptr);
    ++g_picturesShaped;
    QTextLayout layout(key, font, LayoutDevice());
    LayOutOneLine(layout);
    const QTextLine line = layout.lineAt(0);
    const QList<QGlyphRun> runs = line.glyphRuns();
    const auto isEmoji = [](const QGlyphRun& run) { return run.rawFont().familyName() == EmojiFamily(); };
    std::shared_ptr<Picture> picture;
    if (std::any_of(runs.cbegin(), runs.cend(), isEmoji)) {
        ++g_emojiClustersShapedByQt;
        picture = std::make_shared<Picture>();
        picture->advance = line.naturalTextWidth();
        picture->ascent = line.ascent();
        picture->descent = line.descent();
        for (QGlyphRun glyphs : runs) {
            QList<QPointF> positions = glyphs.positions();
            for (QPointF& at : positions) at.ry() -= line.ascent();
            glyphs.setPositions(positions);
            picture->runs.push_back({glyphs, isEmoji(glyphs)});
        }
    }
    known.insert(std::move(key), picture);
    return picture;
}

std::shared_ptr<const Picture> PictureOf(const QFont& font, QStringView cluster)
{
    return PictureOf(font, cluster, *PicturesIn(font));
}

// The geta mark breaks lines as emoji do and, like them, has no script or
// direction of its own; a combining voiced sound mark after it extends its
// cluster without a direction or a line-break rule of its own (the grapheme
// joiner would glue it to what follows), and is drawn, with no advance,
// from the mark's own font: a variation selector, which that font lacks,
// is shaped apart in another font, with a letter spacing of its own.
constexpr char16_t kStandIn = 0x3013;
constexpr char16_t kStandInSelector = 0x3099;

// The font a picture's mark is laid out in, for one font of the text: three
// quarters of its size, so that the mark never makes a line taller than the
// text's own font does (the lines then take the heights the pictures give
// them), spaced to each picture's advance.
class StandInFonts {
public:
    // Nothing when the font's marks would be taller than its own lines.
    static const StandInFonts* For(const QFont& font)
    {
        // Never destroyed, as the fonts made are kept.
        thread_local auto& made = *new QHash<QFont, std::optional<StandInFonts>>;
        auto it = made.find(font);
        if (it == made.end()) {
            if (made.size() >= 256) made.clear();
            it = made.insert(font, Make(font));
        }
        return it->has_value() ? &**it : nullptr;
    }
    // The mark of a picture that advance wide; the selectors after it, in
    // the same font, join its cluster and take no spacing of their own.
    QFont Mark(double advance) const
    {
        const double spacing = advance - m_width;
        for (const auto& [s, font] : m_spaced)
            if (s == spacing) return font;
        if (m_spaced.size() >= 16) m_spaced.clear();
        QFont spaced = m_mark;
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        return m_spaced.emplace_back(spacing, spaced).second;
    }

private:
    static std::optional<StandInFonts> Make(const QFont& font)
    {
        StandInFonts out;
        out.m_mark = font;
        out.m_mark.setFamilies({QStringLiteral("Noto Sans CJK SC")});
        if (font.pointSizeF() > 0) out.m_mark.setPointSizeF(font.pointSizeF() * 0.75);
        else out.m_mark.setPixelSize(std::max(1, font.pixelSize() * 3 / 4));
        out.m_mark.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        out.m_mark.setWeight(QFont::Normal);
        out.m_mark.setItalic(false);
        QTextLayout layout(QString(QChar(kStandIn)), out.m_mark, LayoutDevice());
        LayOutOneLine(layout);
        const QTextLine line = layout.lineAt(0);
        const QFontMetricsF own(font, LayoutDevice());
        if (line.ascent() > own.ascent() || line.descent() > own.descent()) return std::nullopt;
        out.m_width = line.naturalTextWidth();
        return out;
    }

    QFont m_mark;
    double m_width = 0;
    mutable std::vector<std::pair<double, QFont>> m_spaced;  // by letter spacing
};

// The font the units [from, to) of the request are drawn with: the last
// span's over them, or the text's; none when a span starts or ends among them.
const QFont* FontOf(const LayoutRequest& req, qsizetype from, qsizetype to)
{
    const QFont* font = &req.font;
    for (const FormatSpan& span : req.spans) {
        const qsizetype end = span.start + span.length;
        if ((span.start > from && span.start < to) || (end > from && end < to)) return nullptr;
        if (from >= span.start && from < end) font = &span.font;
    }
    return font;
}

}  // namespace

struct PictureSet {
    QString source;  // the text laid out, before its pictures were stood in
    bool plain = true;  // no span colours the text: its lines are drawn as glyphs, without the marks
    struct Placed {
        qsizetype start, end;
        std::shared_ptr<const Picture> picture;
        QColor color;  // of the span over it, for what other fonts draw of it; invalid: the text's
    };
    std::vector<Placed> placed;  // in the order of the text
    // The ascent and descent of each line as Qt, shaping the pictures
    // itself, would give it.
    std::vector<std::pair<double, double>> lines;

    // The first picture standing at or after `at`.
    std::vector<Placed>::const_iterator From(qsizetype at) const
    {
        return std::lower_bound(placed.begin(), placed.end(), at,
                                [](const Placed& p, qsizetype unit) { return p.start < unit; });
    }
};

namespace {

// The text's grapheme clusters one after another. Qt's finder pairs the
// regional indicators of flags wrongly after an emoji ("😂🇨🇳" as 😂, 🇨 and
// 🇳 alone): a cluster that starts with one holds it and the next, as a
// flag, and what extends them.
class Clusters {
public:
    explicit Clusters(QStringView text)
        : m_text(text), m_finder(QTextBoundaryFinder::Grapheme, text.data(), text.size())
    {}
    // The end of the cluster that starts at `at`, where the last one ended.
    qsizetype EndOf(qsizetype at)
    {
        qsizetype next = m_finder.toNextBoundary();
        if (next <= at) next = m_text.size();
        if (!Regional(at)) return next;
        qsizetype end = at + 2;
        if (Regional(end)) end += 2;
        while (end < m_text.size()) {
            const char32_t c = CodePointAt(m_text, end);
            if (!Extends(c) && c != 0x200D) break;
            end += QChar::requiresSurrogates(c) ? 2 : 1;
        }
        if (end != next) m_finder.setPosition(end);
        return end;
    }

private:
    bool Regional(qsizetype at) const
    {
        if (at + 1 >= m_text.size()) return false;
        const char32_t c = CodePointAt(m_text, at);
        return c >= 0x1F1E6 && c <= 0x1F1FF;
    }

    QStringView m_text;
    QTextBoundaryFinder m_finder;
};

// Whether the text may hold a cluster drawn from the colour-emoji font
// where Qt would take part of it from other fonts: a symbol or keycap asking
// for emoji, or a skin tone.
bool MayAskForEmoji(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0xFE0F || c == 0x20E3 ||
            (c == 0xD83C && i + 1 < text.size() && text[i + 1].unicode() >= 0xDFFB && text[i + 1].unicode() <= 0xDFFF))
            return true;
    }
    return false;
}

// Adds to what Qt lays out itself (a text with right-to-left script, a
// trimmed line's end, a cluster a span cuts) a format of the colour-emoji
// font alone over each piece the pictures draw from that font where Qt
// would take it from others, so that Qt draws it as the pictures do.
// `fontOf(from, to)` is the font of those units, or none. A font that takes
// nothing from others has Qt shape each cluster whole in it already.
template <typename FontOf>
void AddEmojiFontRanges(QStringView text, QList<QTextLayout::FormatRange>& formats, FontOf fontOf)
{
    if (!MayAskForEmoji(text)) return;
    Clusters clusters(text);
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype next = clusters.EndOf(at);
        const QStringView cluster = text.mid(at, next - at);
        const QFont* font = MayAskForEmoji(cluster) ? fontOf(at, next) : nullptr;
        if (font && (font->styleStrategy() & QFont::NoFontMerging)) font = nullptr;
        bool unlikeQt = false;
        const auto pieces = font ? PiecesOf(EmojiFontFor(*font).families, cluster, &unlikeQt) : std::nullopt;
        if (pieces && unlikeQt) {
            QFont alone(*font);
            alone.setFamilies({EmojiFamily()});
            alone.setStyleStrategy(QFont::StyleStrategy(font->styleStrategy() | QFont::NoFontMerging));
            for (const Piece& piece : *pieces) {
                if (piece.kind != Piece::Emoji) continue;
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(at + piece.start);
                range.length = static_cast<int>(piece.length);
                range.format.setFont(alone);
                formats.push_back(range);
            }
        }
        at = next;
    }
}

// The request's text (as far as `text` holds it, which may draw pictures)
// with each colour emoji replaced by its stand-in, and the formats that size
// the marks and leave them unpainted; nothing when no picture stands in it.
// The last cluster of a text cut short may be cut itself, and is left to Qt.
std::shared_ptr<PictureSet> StandIn(QString& text, bool cut, const LayoutRequest& req,
                                    QList<QTextLayout::FormatRange>& formats)
{
    if (!req.emojiAsPictures || HasRightToLeft(text)) return nullptr;
    std::shared_ptr<PictureSet> out;
    text.detach();  // the clusters are read from it as it changes
    Clusters clusters(text);
    // What one font's clusters need, found once for each run of them: its
    // marks, its pictures, and the mark's format for each advance.
    const QFont* lastFont = nullptr;
    const StandInFonts* fonts = nullptr;
    std::shared_ptr<PictureTable> pictures;
    std::vector<std::pair<double, QTextCharFormat>> marks;
    const qsizetype spanRanges = formats.size();  // the spans' own, which a mark's range never extends
    double lastAdvance = -1;
    const QFont* lastMarkFont = nullptr;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype next = clusters.EndOf(at);
        if (cut && next == text.size()) break;
        const QStringView cluster = QStringView(text).mid(at, next - at);
        const QFont* font = MayDrawPictures(cluster) ? FontOf(req, at, next) : nullptr;
        if (font && (!lastFont || *font != *lastFont)) {
            lastFont = font;
            fonts = StandInFonts::For(*font);
            pictures = PicturesIn(*font);
            marks.clear();
        }
        std::shared_ptr<const Picture> picture;
        if (font && fonts && (picture = PictureOf(*font, cluster, *pictures))) {
            if (!out) {
                out = std::make_shared<PictureSet>();
                out->source = text;
                out->plain = req.spans.empty();
            }
            QColor color;
            for (const FormatSpan& span : req.spans)
                if (span.hasColor && at >= span.start && at < span.start + span.length) color = span.color;
            out->placed.push_back({at, next, picture, color});
            // The mark and its selectors take the mark's format, one range
            // for a run of marks as wide: Qt shapes each range apart, and
            // ten thousand emoji cost it as many pieces.
            const double advance = picture->advance;
            if (formats.size() > spanRanges && advance == lastAdvance &&
                formats.back().start + formats.back().length == at && font == lastMarkFont) {
                formats.back().length += static_cast<int>(next - at);
            } else {
                auto format =
                    std::find_if(marks.begin(), marks.end(), [&](const auto& m) { return m.first == advance; });
                if (format == marks.end()) {
                    QTextCharFormat made;
                    made.setFont(fonts->Mark(advance));
                    made.setForeground(QColor(Qt::transparent));
                    if (marks.size() >= 16) marks.clear();
                    format = marks.insert(marks.end(), {advance, made});
                }
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(at);
                range.length = static_cast<int>(next - at);
                range.format = format->second;
                formats.push_back(range);
                lastAdvance = advance;
                lastMarkFont = font;
            }
            text[at] = QChar(kStandIn);
            for (qsizetype i = at + 1; i < next; ++i) text[i] = QChar(kStandInSelector);
        }
        at = next;
    }
    return out;
}

// The ascent and descent of one line of the text's units [from, to): those
// of the fonts its clusters draw with, found by laying out each distinct
// cluster once (a picture's are known without).
std::pair<double, double> TailMetrics(const QString& text, qsizetype from, qsizetype to, const LayoutRequest& req)
{
    const QStringView tail = QStringView(text).mid(from, to - from);
    Clusters clusters(tail);
    QSet<QStringView> seen;
    QString sample;
    double ascent = 0, descent = 0;
    const bool pictures = req.emojiAsPictures && MayDrawPictures(tail) && StandInFonts::For(req.font);
    for (qsizetype at = 0; at < tail.size();) {
        const qsizetype next = clusters.EndOf(at);
        const QStringView cluster = tail.mid(at, next - at);
        if (!seen.contains(cluster)) {
            seen.insert(cluster);
            std::shared_ptr<const Picture> picture;
            if (pictures && MayDrawPictures(cluster)) picture = PictureOf(req.font, cluster);
            if (picture) {
                ascent = std::max(ascent, picture->ascent);
                descent = std::max(descent, picture->descent);
            } else {
                sample += cluster;
            }
        }
        at = next;
    }
    if (sample.isEmpty()) return {ascent, descent};
    QTextLayout layout(sample, req.font, LayoutDevice());
    LayOutOneLine(layout);
    const QTextLine line = layout.lineAt(0);
    return line.isValid() ? std::pair{std::max(ascent, line.ascent()), std::max(descent, line.descent())}
                          : std::pair{ascent, descent};
}

}  // namespace

namespace {

// Where a run of one script starts, as Qt finds them: Common and Inherited
// characters (emoji among them) take the script of the run they are in,
// leading ones that of the first run; a mark stays with its base.
std::vector<qsizetype> ScriptRunStarts(QStringView text)
{
    std::vector<qsizetype> starts;
    QChar::Script script = QChar::Script_Common;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype at = i;
        const char32_t c = CodePointAt(text, i);
        i += QChar::requiresSurrogates(c) ? 2 : 1;
        const QChar::Script own = QChar::script(c);
        if (own == script || own <= QChar::Script_Common) continue;
        if (script > QChar::Script_Common && IsMark(c)) continue;
        if (script > QChar::Script_Common) starts.push_back(at);
        script = own;
    }
    return starts;
}

// The pieces Qt shapes a text in: runs of one script, each line separator,
// tab or object on its own, at most 4096 units each, cut where a span
// starts or ends. Each piece is as tall as the tallest font it draws with,
// and each line as tall as the pieces it shows part of.
std::vector<std::pair<qsizetype, qsizetype>> ShapedPieces(QStringView text, const LayoutRequest& req)
{
    enum Kind { Plain, Separator, Own };  // an Own unit is a piece by itself
    const auto kind = [&](qsizetype i) {
        switch (text[i].unicode()) {
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator: return Separator;
        case u'\t':
        case QChar::ObjectReplacementCharacter: return Own;
        default: return Plain;
        }
    };
    constexpr qsizetype kMostUnits = 4096;
    const std::vector<qsizetype> runs = ScriptRunStarts(text);
    std::vector<qsizetype> cuts;
    auto run = runs.begin();
    qsizetype start = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const bool newRun = run != runs.end() && *run == i;
        if (newRun) ++run;
        if (!newRun && kind(i) == kind(start) && kind(i) != Own && i - start < kMostUnits) continue;
        cuts.push_back(i);
        start = i;
    }
    for (const FormatSpan& span : req.spans)
        for (const qsizetype at : {qsizetype(span.start), qsizetype(span.start) + span.length})
            if (at > 0 && at < text.size()) cuts.push_back(at);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    cuts.push_back(text.size());
    std::vector<std::pair<qsizetype, qsizetype>> pieces;
    qsizetype from = 0;
    for (const qsizetype to : cuts) {
        pieces.emplace_back(from, to);
        from = to;
    }
    return pieces;
}

}  // namespace

void LaidText::MeasureLines(PictureSet& pictures, const LayoutRequest& req) const
{
    const QTextLayout& layout = *m_layout;
    const QString& text = pictures.source;
    auto& lines = pictures.lines;
    lines.clear();
    for (int i = 0; i < m_lineCount; ++i) lines.emplace_back(layout.lineAt(i).ascent(), layout.lineAt(i).descent());
    int first = 0;  // the first line the piece shows in
    for (const auto& [from, to] : ShapedPieces(text, req)) {
        double ascent = 0, descent = 0;
        const auto take = [&](double a, double d) {
            ascent = std::max(ascent, a);
            descent = std::max(descent, d);
        };
        // The piece's own font, whatever it draws with.
        const QFontMetricsF own(*FontOf(req, from, from + 1), LayoutDevice());
        take(own.ascent(), own.descent());
        while (first + 1 < m_lineCount && layout.lineAt(first + 1).textStart() <= from) ++first;
        int last = first - 1;  // none yet: a piece after the lines laid out shows in none
        for (int i = first; i < m_lineCount && layout.lineAt(i).textStart() < to; ++i) {
            const QTextLine line = layout.lineAt(i);
            const qsizetype end = std::min(to, qsizetype(line.textStart() + line.textLength()));
            if (end <= from) continue;
            last = i;
            // The glyphs between the stand-ins, and the pictures.
            qsizetype at = std::max(from, qsizetype(line.textStart()));
            const auto glyphs = [&](qsizetype until) {
                if (until > at)
                    for (const QGlyphRun& run : line.glyphRuns(static_cast<int>(at), static_cast<int>(until - at))) {
                        const QRawFont font = run.rawFont();
                        take(font.ascent(), font.descent());
                    }
            };
            for (auto it = pictures.From(at); it != pictures.placed.end() && it->start < end; ++it) {
                glyphs(it->start);
                take(it->picture->ascent, it->picture->descent);
                at = it->end;
            }
            glyphs(end);
        }
        for (int i = first; i <= last; ++i) {
            lines[i].first = std::max(lines[i].first, ascent);
            lines[i].second = std::max(lines[i].second, descent);
        }
    }
}

int PicturesShapedForTesting()
{
    return g_picturesShaped;
}

int PicturesMadeForTesting()
{
    return g_picturesMade;
}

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
           a.emojiAsPictures == b.emojiAsPictures && a.text == b.text && a.font == b.font;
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
    QString text = cut ? req.text.left(part) : req.text;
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
    // The stand-ins' formats come after the spans, whose font and colour they override.
    const bool mayDrawPictures = MayDrawPictures(text);
    const std::shared_ptr<PictureSet> pictures = mayDrawPictures ? StandIn(text, cut, req, formats) : nullptr;
    if (mayDrawPictures)
        AddEmojiFontRanges(text, formats, [&](qsizetype from, qsizetype to) { return FontOf(req, from, to); });
    m_pictures = pictures;
    m_lineHeight = req.lineHeight;
    m_layout = std::make_shared<QTextLayout>(text, req.font, LayoutDevice());
    QTextLayout& layout = *m_layout;
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(req.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    option.setUseDesignMetrics(true);
    // A text with stand-ins has no right-to-left character, so reads left to
    // right: said outright, Qt does not look the whole text over again at
    // each picture's place as it is drawn.
    if (pictures) option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    // The glyphs of a text that may draw from the colour-emoji font are kept
    // for the cursor lookups and every paint after the layout: let go, each
    // shapes the text again, a picture decode for each emoji. Other text
    // shapes again in microseconds, and its glyphs would cost every message
    // row kept a kilobyte or more. A text laid out whole is long only when
    // nothing bounds it.
    layout.setCacheEnabled(layout.text().size() <= kLongText * 4 && mayDrawPictures);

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
        y += Place(line, y, req.lineHeight);
        width = std::max(width, line.naturalTextWidth());
        ++m_lineCount;
    }
    layout.endLayout();
    if (pictures) {
        // The lines take the heights Qt would give them had it shaped the
        // pictures, known once all of them are laid out.
        MeasureLines(*pictures, req);
        y = 0;
        for (int i = 0; i < m_lineCount; ++i) {
            QTextLine line = layout.lineAt(i);
            y += Place(line, y, req.lineHeight);
        }
    }

    if (guess) {
        // The guessed part serves when its line runs an em past the width:
        // what shows before the ellipsis is then placed as in the whole line.
        // The line takes the height the fonts of all it stands for give it.
        if (m_lineCount != 1) return false;
        QTextLine only = layout.lineAt(0);
        if (only.naturalTextWidth() <= req.maxWidth + guess->em) return false;
        const auto [lineAscent, lineDescent] = Metrics(only);
        const auto [ascent, descent] = TailMetrics(req.text, part, guess->shown, req);
        const double natural = std::ceil(std::max(lineAscent, ascent) + std::max(lineDescent, descent));
        y = req.lineHeight > 0 ? std::max(req.lineHeight, natural) : natural;
        only.setPosition(QPointF(0, (y - natural) / 2 + lineAscent - only.ascent()));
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
    if (req.wrap || req.text.size() > kLongText || laid.m_cutAtHeight || laid.Text() != req.text) return nullptr;
    auto out = std::make_unique<LaidText>();
    out->m_layout = laid.m_layout;
    out->m_pictures = laid.m_pictures;
    out->m_lineHeight = laid.m_lineHeight;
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
        const QString& text = Text();
        const QStringView lastText = QStringView(text).mid(last.textStart(), last.textLength());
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
            elided = text.mid(last.textStart(), cut - last.textStart()) + ellipsis;
            elided.replace(QChar::LineSeparator, QLatin1Char(' '));
        } else {
            // Only what can show is shaped again: the units up to the width
            // and a cluster or two more, so that the ellipsis still follows a
            // cut (a rest that fits gets it appended below).
            const qsizetype end = std::min<qsizetype>(
                text.size(), last.xToCursor(avail, QTextLine::CursorOnCharacter) + 2 * kClusterUnitsShown);
            QString rest = text.mid(last.textStart(), std::max<qsizetype>(0, end - last.textStart()));
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            elided = metrics.elidedText(rest, Qt::ElideRight, avail);
            if (end < text.size() && !elided.endsWith(ellipsis))
                elided = metrics.elidedText(rest + ellipsis, Qt::ElideRight, avail);
        }
        m_elided = std::make_unique<QTextLayout>(elided, lastFont, LayoutDevice());
        QList<QTextLayout::FormatRange> formats;
        if (hasColor) {
            QTextLayout::FormatRange r;
            r.start = 0;
            r.length = static_cast<int>(elided.size());
            r.format.setForeground(lastColor);
            formats.push_back(r);
        }
        AddEmojiFontRanges(elided, formats, [&](qsizetype, qsizetype) { return &lastFont; });
        if (!formats.empty()) m_elided->setFormats(formats);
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
        else  // at the top of the line it replaces (whose baseline its pictures may have lowered)
            el.setPosition(QPointF(last.x(), last.y() + last.ascent() - Metrics(last).first));
        m_elided->endLayout();
        --m_lineCount;
        // The width is recomputed without the replaced line.
        width = 0;
        for (int i = 0; i < m_lineCount; ++i) width = std::max(width, layout.lineAt(i).naturalTextWidth());
        width = std::max(width, m_keptTo >= 0 ? m_keptWidth + el.naturalTextWidth() : el.naturalTextWidth());
    }
    m_extent = {std::ceil(width * 100) / 100, y};
}

bool LaidText::Draw(QPainter& p, QPointF origin, double width, TextAlignment alignment, const QColor& color,
                    const QRectF& visible) const
{
    g_picturesLeft = false;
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
        if (!shows(line)) continue;
        const QPointF at = origin + QPointF(shift(line.naturalTextWidth()), 0);
        if (m_pictures && m_pictures->plain) {
            DrawUpTo(p, line, line.textStart() + line.textLength(), at, visible);
        } else {
            line.draw(&p, at);  // in the spans' colours, the stand-ins in none
            DrawPictures(p, line, line.textStart() + line.textLength(), at, visible);
        }
    }
    if (!m_elided) return !g_picturesLeft;
    const QTextLine el = m_elided->lineAt(0);
    if (m_keptTo < 0) {
        if (shows(el)) el.draw(&p, origin + QPointF(shift(el.naturalTextWidth()), 0));
        return !g_picturesLeft;
    }
    // The replaced line's own glyphs up to the cut, then the ellipsis.
    const QTextLine last = m_layout->lineAt(m_lineCount);
    if (!shows(last)) return !g_picturesLeft;
    const QPointF at = origin + QPointF(shift(m_keptWidth + el.naturalTextWidth()), 0);
    DrawUpTo(p, last, m_keptTo, at, visible);
    el.draw(&p, at);
    return !g_picturesLeft;
}

void LaidText::DrawUpTo(QPainter& p, const QTextLine& line, qsizetype to, QPointF at, const QRectF& visible) const
{
    // The glyphs between the stand-ins, whose pictures are drawn instead.
    const auto drawGlyphs = [&](qsizetype from, qsizetype until) {
        if (until > from)
            for (const QGlyphRun& run : line.glyphRuns(static_cast<int>(from), static_cast<int>(until - from)))
                p.drawGlyphRun(at, run);
    };
    qsizetype from = line.textStart();
    if (m_pictures)
        for (auto it = m_pictures->From(from); it != m_pictures->placed.end() && it->end <= to; ++it) {
            drawGlyphs(from, it->start);
            from = it->end;
        }
    drawGlyphs(from, to);
    DrawPictures(p, line, to, at, visible);
}

QString LaidText::Text() const
{
    return m_pictures ? m_pictures->source : m_layout->text();
}

double LaidText::Place(QTextLine& line, double top, double lineHeight) const
{
    const auto [ascent, descent] = Metrics(line);
    const double natural = std::max(line.height(), std::ceil(ascent + descent));
    const double h = lineHeight > 0 ? std::max(lineHeight, natural) : natural;
    line.setPosition(QPointF(0, top + (h - natural) / 2 + ascent - line.ascent()));
    return h;
}

std::pair<double, double> LaidText::LineBox(int i) const
{
    // As Place put the line.
    const QTextLine line = m_layout->lineAt(i);
    const auto [ascent, descent] = Metrics(line);
    const double natural = std::max(line.height(), std::ceil(ascent + descent));
    const double h = m_lineHeight > 0 ? std::max(m_lineHeight, natural) : natural;
    return {line.y() + line.ascent() - ascent - (h - natural) / 2, h};
}

std::pair<double, double> LaidText::Metrics(const QTextLine& line) const
{
    if (!m_pictures || line.lineNumber() >= static_cast<int>(m_pictures->lines.size()))
        return {line.ascent(), line.descent()};
    return m_pictures->lines[static_cast<std::size_t>(line.lineNumber())];
}

namespace {

// A glyph scaled and placed as Qt's raster engine draws it from its glyph
// cache: its picture smoothly scaled by the strike's scale in 64ths and the
// painter's, cut to its box rounded up, and set off the pen by the box's
// corner rounded down.
struct EmojiTile {
    QImage image;  // null for a glyph that draws nothing
    QPoint offset;
    bool valid = false;
};
EmojiTile MakeTile(const EmojiBitmap& bitmap, double strikeScale, const QTransform& device)
{
    EmojiTile tile;
    tile.valid = bitmap.valid;
    if (bitmap.image.isNull() || !bitmap.valid) return tile;
    QTransform transform(device.m11(), device.m12(), device.m21(), device.m22(), 0, 0);
    transform.scale(strikeScale, strikeScale);
    const QRectF box = transform.mapRect(bitmap.box);
    const int width = FixedCeil(Fixed(box.width())), height = FixedCeil(Fixed(box.height()));
    tile.offset = QPoint(Fixed(box.x()) >> 6, Fixed(box.y()) >> 6);
    if (width > 0 && height > 0) {
        tile.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        tile.image.fill(Qt::transparent);
        QPainter painter(&tile.image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, bitmap.image.transformed(transform, Qt::SmoothTransformation));
    }
    return tile;
}

// A glyph of the colour-emoji font decoded from its file, on this thread:
// each once for every size, while it is among the last few decoded.
const EmojiBitmap& DecodedBitmap(const EmojiFace& face, quint32 glyph)
{
    thread_local auto& known = *new std::unordered_map<std::pair<const EmojiFace*, quint32>, EmojiBitmap,
                                                        decltype([](const std::pair<const EmojiFace*, quint32>& k) {
                                                            return qHashMulti(0, k.first, k.second);
                                                        })>;
    const std::pair<const EmojiFace*, quint32> key(&face, glyph);
    if (const auto it = known.find(key); it != known.end()) return it->second;
    if (known.size() >= 64) known.clear();
    ++g_emojiBitmapsDecoded;
    return known.emplace(key, face.Decode(glyph)).first->second;
}

// The tiles made on this thread, and those a worker makes for it.
struct TileKey {
    QRawFont raw;
    quint32 glyph;
    qreal m11, m12, m21, m22;
    bool operator==(const TileKey&) const = default;
};
struct TileKeyHash {
    size_t operator()(const TileKey& k) const { return qHashMulti(0, k.raw, k.glyph, k.m11, k.m12, k.m21, k.m22); }
};
struct Tiles {
    std::unordered_map<TileKey, EmojiTile, TileKeyHash> known;
    qsizetype bytes = 0;
    // Asked of a worker and not back yet, by the number of the ask.
    std::unordered_map<quint64, TileKey> awaited;
    std::unordered_set<TileKey, TileKeyHash> asked;
    quint64 lastAsk = 0;
    // Asks of the frame being drawn, handed to a worker together as it ends.
    struct Ask {
        quint64 id;
        const EmojiFace* face;
        quint32 glyph;
        double strikeScale;
        QTransform device;
    };
    std::vector<Ask> framesAsks;

    void Keep(TileKey key, EmojiTile tile)
    {
        // Tiles of emoji at text sizes take a kilobyte or two each, large
        // ones more: room for several screens full of distinct emoji, so
        // that one screen never empties the tiles it draws from.
        if (known.size() >= 8192 || bytes >= 32 << 20) known.clear(), bytes = 0;
        bytes += tile.image.sizeInBytes();
        known.insert_or_assign(std::move(key), std::move(tile));
    }
};
Tiles& KeptTiles()
{
    // Never destroyed: glyphs let go after the application's font cache is gone would reach freed engines.
    thread_local auto& tiles = *new Tiles;
    return tiles;
}

// Repaints waiting for pictures, and whether a call of them is queued.
std::vector<std::function<void()>>& WaitingRepaints()
{
    // Never destroyed: the loop may call after statics are gone.
    thread_local auto& waiting = *new std::vector<std::function<void()>>;
    return waiting;
}
thread_local bool g_repaintQueued = false;

void QueueRepaints()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_repaintQueued || WaitingRepaints().empty()) return;
    g_repaintQueued = true;
    QTimer::singleShot(0, app, [] {
        g_repaintQueued = false;
        for (const auto& call : std::exchange(WaitingRepaints(), {})) call();
    });
}

// Hands the frame's asks to the pool's workers, which decode and scale each
// glyph and send the tiles back to this thread; each share that arrives has
// the texts waiting for pictures repainted.
void SendFramesAsks()
{
    Tiles& tiles = KeptTiles();
    if (tiles.framesAsks.empty()) return;
    const auto arrive = [](std::vector<std::pair<quint64, EmojiTile>> made) {
        // Looked up as the tiles arrive: the application may have ended
        // since they were asked for, and then nobody waits for them.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            plat::detail::HandedOver([made = std::move(made)]() mutable {
                Tiles& tiles = KeptTiles();
                for (auto& [id, tile] : made) {
                    const auto it = tiles.awaited.find(id);
                    if (it == tiles.awaited.end()) continue;
                    tiles.asked.erase(it->second);
                    tiles.Keep(std::move(it->second), std::move(tile));
                    tiles.awaited.erase(it);
                }
                QueueRepaints();
            }),
            Qt::QueuedConnection);
    };
    // A few dozen to a worker, so that a screen's asks are shared among the
    // workers and other work is never queued long behind them.
    constexpr std::ptrdiff_t kAsksAWorker = 24;
    const std::vector<Tiles::Ask> asks = std::exchange(tiles.framesAsks, {});
    for (auto from = asks.begin(); from != asks.end();) {
        const auto to = from + std::min<std::ptrdiff_t>(asks.end() - from, kAsksAWorker);
        std::vector<Tiles::Ask> share(from, to);
        from = to;
        plat::ThreadPool::Run([share = std::move(share), arrive] {
            std::vector<std::pair<quint64, EmojiTile>> made;
            made.reserve(share.size());
            for (const Tiles::Ask& ask : share)
                made.emplace_back(ask.id, MakeTile(ask.face->Decode(ask.glyph), ask.strikeScale, ask.device));
            arrive(std::move(made));
        });
    }
}

// The glyph's tile; none while it waits for a worker or a later frame.
// Inside a frame on the application's thread, a picture of the colour-emoji
// font read here is asked of a worker: decoding and scaling one costs about
// half a millisecond, and a screen of distinct emoji holds hundreds. Others
// are made here, a few each frame.
const EmojiTile* TileOf(const QRawFont& raw, double strikeHeight, quint32 glyph, const QTransform& device,
                        const EmojiFace* face)
{
    Tiles& tiles = KeptTiles();
    TileKey key{raw, glyph, device.m11(), device.m12(), device.m21(), device.m22()};
    if (const auto it = tiles.known.find(key); it != tiles.known.end()) return &it->second;
    const QCoreApplication* app = QCoreApplication::instance();
    if (g_frameDepth > 0 && face && app && app->thread() == QThread::currentThread()) {
        g_picturesLeft = true;
        if (tiles.asked.insert(key).second) {
            const quint64 id = ++tiles.lastAsk;
            tiles.framesAsks.push_back({id, face, glyph, StrikeScale(raw, strikeHeight), device});
            tiles.awaited.emplace(id, std::move(key));
        }
        return nullptr;
    }
    if (g_frameDepth > 0 && g_frameTiles >= kPicturesPerFrame) {
        g_picturesLeft = true;
        return nullptr;
    }
    ++g_frameTiles;
    const EmojiBitmap& bitmap = face ? DecodedBitmap(*face, glyph) : BitmapOf(raw, strikeHeight, glyph);
    tiles.Keep(key, MakeTile(bitmap, StrikeScale(raw, strikeHeight), device));
    return &tiles.known.find(key)->second;
}

// Draws a run of colour-emoji glyphs from pictures decoded once and scaled
// once for each size, pixel for pixel as Qt draws them (which decodes each
// glyph again, twice, the first time it draws it at a size); a glyph whose
// picture waits for a later frame is left out. False, with nothing drawn,
// where only Qt can: another paint engine, a turned or sheared painter, a
// device of another pixel ratio, or a font read otherwise.
bool DrawEmojiRun(QPainter& p, QPointF origin, const QGlyphRun& run)
{
    if (!p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster || p.viewTransformEnabled() ||
        p.device()->devicePixelRatio() != 1)
        return false;
    const QTransform device = p.worldTransform();
    if (device.type() > QTransform::TxScale) return false;
    const QRawFont raw = run.rawFont();
    const double strikeHeight = StrikeHeight(raw);
    if (strikeHeight <= 0) return false;
    const EmojiFace* face = EmojiFace::For(raw);
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const qsizetype n = std::min(glyphs.size(), positions.size());
    struct Placed {
        qsizetype glyph;
        EmojiTile tile;  // a copy: a later tile made may clear the cache
    };
    QVarLengthArray<Placed, 8> tiles;
    for (qsizetype i = 0; i < n; ++i) {
        if (face && !face->HasPicture(glyphs[i])) continue;  // a hidden selector or joiner
        const EmojiTile* tile = TileOf(raw, strikeHeight, glyphs[i], device, face);
        if (!tile) continue;
        if (!tile->valid) return false;
        tiles.push_back({i, *tile});
    }
    p.save();
    p.resetTransform();
    for (const Placed& placed : tiles) {
        if (placed.tile.image.isNull()) continue;
        // The pen in 64ths, its column rounded down and its baseline to the nearest.
        const QPointF pen = device.map(origin + positions[placed.glyph]);
        const QPoint at((Fixed(pen.x()) >> 6) + placed.tile.offset.x(),
                        ((Fixed(pen.y()) + 32) >> 6) + placed.tile.offset.y());
        p.drawImage(at, placed.tile.image);
    }
    p.restore();
    return true;
}

}  // namespace

void LaidText::DrawPictures(QPainter& p, const QTextLine& line, qsizetype to, QPointF at, const QRectF& visible) const
{
    if (!m_pictures) return;
    // Qt keeps the glyphs it draws for each text colour, and a colour
    // emoji's pixels take neither the colour nor its alpha: one pen for
    // them all keeps one copy of each picture.
    const QPen pen = p.pen();
    const QPen emojiPen(Qt::black);
    // Only left-to-right text has stand-ins: they go right along the line.
    const double baseline = at.y() + line.y() + line.ascent();
    for (auto it = m_pictures->From(line.textStart()); it != m_pictures->placed.end() && it->end <= to; ++it) {
        const double x = at.x() + line.cursorToX(static_cast<int>(it->start));
        if (x > visible.right()) break;
        if (x + it->picture->advance < visible.left()) continue;
        for (const Picture::Run& run : it->picture->runs) {
            if (run.emoji) {
                if (DrawEmojiRun(p, QPointF(x, baseline), run.glyphs)) continue;
                ++g_emojiRunsLeftToQt;
            }
            p.setPen(run.emoji ? emojiPen : it->color.isValid() ? QPen(it->color) : pen);
            p.drawGlyphRun(QPointF(x, baseline), run.glyphs);
        }
    }
    p.setPen(pen);
}

PictureFrame::PictureFrame()
{
    if (g_frameDepth++ == 0) g_frameTiles = 0;
}

PictureFrame::~PictureFrame()
{
    if (--g_frameDepth == 0) SendFramesAsks();
}

void RepaintForPictures(std::function<void()> repaint)
{
    if (!QCoreApplication::instance()) return;
    WaitingRepaints().push_back(std::move(repaint));
    // Pictures asked of a worker repaint as they arrive; those left for the
    // frame's budget alone, in the next turn.
    if (KeptTiles().awaited.empty() || g_frameDepth == 0) QueueRepaints();
}

int EmojiBitmapsDecodedForTesting()
{
    return g_emojiBitmapsDecoded;
}

int EmojiClustersShapedByQtForTesting()
{
    return g_emojiClustersShapedByQt;
}

int EmojiRunsLeftToQtForTesting()
{
    return g_emojiRunsLeftToQt;
}

int LaidText::FormatRangesForTesting() const
{
    return static_cast<int>(m_layout->formats().size());
}

int LaidText::EmojiGlyphsShapedForTesting() const
{
    int glyphs = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i)
        for (const QGlyphRun& run : m_layout->lineAt(i).glyphRuns())
            if (run.rawFont().familyName() == EmojiFamily()) glyphs += static_cast<int>(run.glyphIndexes().size());
    return glyphs;
}

std::vector<qsizetype> ClusterEdges(QStringView text)
{
    std::vector<qsizetype> edges{0};
    Clusters clusters(text);
    for (qsizetype at = 0; at < text.size();) edges.push_back(at = clusters.EndOf(at));
    return edges;
}

}  // namespace plat::ui::text
