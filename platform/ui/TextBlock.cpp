/*
 * Resolves inherited text properties, keeps a block's text or inlines, and turns them into
 * laid-out lines for measuring and painting. A change to the text goes through TextChanged, which
 * drops the cached request and layouts and asks for a new measure. Measuring then builds the
 * request and picks or creates a layout, arranging keeps it unless the final box calls for
 * another, and painting draws whichever layout is current. The current layout is a plain pointer
 * into the cached entries, so the two must be cleared together.
 */
#include "platform/ui/TextBlock.h"

#include <cmath>

#include "platform/qt/QtText.h"
#include "platform/ui/Panel.h"
#include "platform/ui/detail/RenderContext.h"
#include "platform/ui/detail/TextEngine.h"

namespace plat::ui {

// ---------------------------------------------------------------- inherited text

ResolvedText ResolveText(const UIElement& element, const InheritedTextProperties& own, double defaultSize)
{
    // The fallbacks here are placeholders: each property still missing is filled from an ancestor
    // or a default below.
    ResolvedText r{own.Foreground, own.FontSize.value_or(-1), own.FontWeight.value_or(FontWeight{0}),
                   own.FontFamily.value_or(FontFamily{}), false};
    bool needSize = !own.FontSize, needWeight = !own.FontWeight, needFamily = !own.FontFamily,
         needBrush = !own.Foreground;
    // Each property is looked up on its own and the nearest ancestor that sets it wins, so size
    // and weight may come from different elements. The walk stops once nothing is missing.
    for (const UIElement* e = element.Parent(); e && (needSize || needWeight || needFamily || needBrush);
         e = e->Parent()) {
        const InheritedTextProperties* p = e->InheritableText();
        if (!p) continue;
        if (needSize && p->FontSize) {
            r.FontSize = *p->FontSize;
            needSize = false;
        }
        if (needWeight && p->FontWeight) {
            r.FontWeight = *p->FontWeight;
            needWeight = false;
        }
        if (needFamily && p->FontFamily) {
            r.FontFamily = *p->FontFamily;
            needFamily = false;
        }
        if (needBrush && p->Foreground) {
            r.Foreground = p->Foreground;
            needBrush = false;
        }
    }
    if (needSize) r.FontSize = defaultSize;
    if (needWeight) r.FontWeight = FontWeights::Normal;
    if (needFamily) r.FontFamily = FontFamily{u"Segoe UI"};
    if (auto* fe = dynamic_cast<const FrameworkElement*>(&element)) r.Dark = fe->ActualTheme() == ElementTheme::Dark;
    return r;
}

// ---------------------------------------------------------------- inlines

void Inline::Changed()
{
    if (m_owner) m_owner->TextChanged();
}

void InlineCollection::Append(std::shared_ptr<Inline> item)
{
    item->m_owner = &m_owner;
    m_items.push_back(std::move(item));
    m_owner.TextChanged();
}

void InlineCollection::Clear()
{
    // Inlines are shared and may outlive the collection's hold on them; without this, a later
    // change to one would still notify this block.
    for (auto& i : m_items) i->m_owner = nullptr;
    m_items.clear();
    m_owner.TextChanged();
}

// ---------------------------------------------------------------- text block

struct TextBlock::Cache {
    bool requestValid = false;
    text::LayoutRequest request;
    QFont baseFont;
    struct Entry {
        double width, height;
        std::shared_ptr<const text::LaidText> laid;
    };
    std::vector<Entry> entries;  // the two most recent sizes
    const text::LaidText* current = nullptr;
    int laidOut = 0;  // layouts asked of the text engine
};

TextBlock::TextBlock() : m_inlines(*this), m_cache(std::make_unique<Cache>())
{}
TextBlock::~TextBlock() = default;

// With inlines present they are the text: runs are joined and any other inline reads as a line
// break.
std::u16string TextBlock::Text() const
{
    if (m_inlines.Size() == 0) return m_text;
    std::u16string out;
    for (auto& i : m_inlines) {
        if (auto* run = dynamic_cast<const Run*>(i.get())) out += run->Text();
        else out += u'\n';
    }
    return out;
}

void TextBlock::Text(std::u16string value)
{
    // Setting the same plain text again costs no layout. When inlines exist the call goes on,
    // because they must be removed for m_text to count.
    if (m_inlines.Size() == 0 && value == m_text) return;
    if (m_inlines.Size() > 0) m_inlines.Clear();
    m_text = std::move(value);
    TextChanged();
}

void TextBlock::Foreground(std::shared_ptr<Brush> v)
{
    m_props.Foreground = std::move(v);
    UseShared(m_props.Foreground);
    // The laid-out text carries the colours: lay it out again (clearing the
    // entries alone left the current layout pointing at freed memory).
    TextChanged();
}

void TextBlock::TextChanged()
{
    m_cache->requestValid = false;
    m_cache->entries.clear();
    m_cache->current = nullptr;
    InvalidateMeasure();
    InvalidateVisual();
}

namespace {
// Only a solid brush yields a colour. For any other brush, or none, has stays false and the caller
// falls back.
QColor SolidOf(const std::shared_ptr<Brush>& brush, bool& has)
{
    has = false;
    if (auto* s = dynamic_cast<const SolidColorBrush*>(brush.get())) {
        has = true;
        return paint::ToQColor(s->Color(), s->Opacity());
    }
    return {};
}
}  // namespace

// Returns the layout for a box and makes it current. The request is rebuilt only when the text or
// font changed; sizes are then looked up among the kept entries.
const void* TextBlock::LayoutFor(double width, double height)
{
    Cache& c = *m_cache;
    const ResolvedText resolved = ResolveText(*this, m_props, 14);
    const QFont base = text::MakeFont(resolved.FontFamily, resolved.FontSize, resolved.FontWeight);
    // The font comparison catches a size, weight or family inherited from an ancestor that changed
    // without TextChanged being called here.
    if (!c.requestValid || base != c.baseFont) {
        c.entries.clear();
        c.baseFont = base;
        text::LayoutRequest& req = c.request;
        req = {};
        req.font = base;
        // Character spacing is in thousandths of the font size: 100 at size 14 adds 1.4 units
        // after each character.
        if (m_characterSpacing != 0)
            req.font.setLetterSpacing(QFont::AbsoluteSpacing, m_characterSpacing * resolved.FontSize / 1000.0);
        if (m_inlines.Size() == 0) {
            req.text = qt::ToQString(m_text);
        } else {
            for (auto& i : m_inlines) {
                auto* run = dynamic_cast<const Run*>(i.get());
                if (!run) {
                    req.text += QChar::LineSeparator;
                    continue;
                }
                // A run's own properties win over the block's resolved ones. Its span is measured
                // in the QString as built so far, and an empty run adds none.
                const auto& own = run->OwnProperties();
                text::FormatSpan span;
                span.start = static_cast<int>(req.text.size());
                req.text += qt::ToQString(run->Text());
                span.length = static_cast<int>(req.text.size()) - span.start;
                span.font = text::MakeFont(own.FontFamily.value_or(resolved.FontFamily),
                                           own.FontSize.value_or(resolved.FontSize),
                                           own.FontWeight.value_or(resolved.FontWeight));
                span.color = SolidOf(own.Foreground, span.hasColor);
                if (span.length > 0) req.spans.push_back(span);
            }
        }
        req.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        req.text.remove(QLatin1Char('\r'));
        text::LimitClusters(req);
        req.wrap = m_wrapping != ui::TextWrapping::NoWrap;
        req.trimming = m_trimming;
        req.maxLines = m_maxLines;
        req.lineHeight = m_lineHeight;
        c.requestValid = true;
    }
    const auto same = [](double a, double b) { return a == b || (!std::isfinite(a) && !std::isfinite(b)); };
    // A layout cut at a height serves any box up to that height; one not cut, any box.
    for (auto& e : c.entries)
        if (same(e.width, width) && (!e.laid->CutAtHeight() || height <= e.height)) return c.current = e.laid.get();
    // The box is filled in only now because it is not part of what requestValid covers: one
    // request serves many sizes.
    c.request.maxWidth = width;
    c.request.maxHeight = height;
    std::shared_ptr<const text::LaidText> laid;
    // First tries to derive the layout from a kept one; only when that gives nothing is the text
    // engine asked and counted.
    for (const auto& e : c.entries)
        if ((laid = text::LaidText::AtWidth(*e.laid, c.request))) break;
    if (!laid) {
        laid = text::LaidText::Shared(c.request);
        ++c.laidOut;
    }
    // The older entry goes first. current may point into it, so it must be set again before
    // returning, as the last line does.
    if (c.entries.size() >= 2) c.entries.erase(c.entries.begin());
    c.entries.push_back({width, height, std::move(laid)});
    return c.current = c.entries.back().laid.get();
}

Size TextBlock::MeasureOverride(Size available)
{
    // Unlimited room stays unlimited after the padding is taken off; room smaller than the padding
    // becomes zero.
    const double width = std::max(0.0, available.Width - m_padding.Left - m_padding.Right);
    const double height = std::max(0.0, available.Height - m_padding.Top - m_padding.Bottom);
    auto* laid = static_cast<const text::LaidText*>(LayoutFor(width, height));
    return Inflate(laid->Extent(), m_padding);
}

Size TextBlock::ArrangeOverride(Size finalSize)
{
    const double width = std::max(0.0, finalSize.Width - m_padding.Left - m_padding.Right);
    const double height = std::max(0.0, finalSize.Height - m_padding.Top - m_padding.Bottom);
    auto* laid = m_cache->current;
    // Laid out again only when the final width cuts into the measured text,
    // or the box is taller than the lines a long text was laid out for.
    if (!laid ||
        (laid->Extent().Width > width + 0.5 &&
         (m_wrapping != ui::TextWrapping::NoWrap || m_trimming != ui::TextTrimming::None)) ||
        (laid->CutAtHeight() && height > laid->Extent().Height))
        LayoutFor(width, laid && laid->CutAtHeight() ? std::max(height, laid->Extent().Height) : height);
    // Kept for painting, where alignment needs the final width even though the layout may have
    // been made for another.
    m_drawWidth = width;
    return finalSize;
}

void TextBlock::OnRender(RenderContext& ctx)
{
    const text::LaidText* laid = m_cache->current;
    // After TextChanged there is nothing to draw until the block has been laid out again.
    if (!laid) return;
    // The block's colour is looked up at paint time, so it follows inherited changes; runs with a
    // solid colour carry it in their spans.
    const ResolvedText resolved = ResolveText(*this, m_props, 14);
    bool has = false;
    QColor color = SolidOf(resolved.Foreground, has);
    if (!has) color = resolved.Dark ? QColor(255, 255, 255) : QColor(0, 0, 0, 228);
    // What the clips above let show, in this block's coordinates: a long text paints only those lines.
    const QRectF visible = ctx.Painter().worldTransform().inverted().mapRect(ctx.DeviceClip());
    // When Draw reports false, a repaint is requested through a weak pointer, so the callback
    // neither keeps the block alive nor touches one already destroyed.
    if (!laid->Draw(ctx.Painter(), QPointF(m_padding.Left, m_padding.Top), m_drawWidth, m_alignment, color, visible))
        text::RepaintForPictures([weak = weak_from_this()] {
            if (auto self = weak.lock()) static_cast<UIElement&>(*self).InvalidateVisual();
        });
}

// The whole box counts, gaps between letters included, whatever the brush.
bool TextBlock::HitTestSelf(Point p) const
{
    return p.X >= 0 && p.Y >= 0 && p.X < m_renderSize.Width && p.Y < m_renderSize.Height;
}

const text::LaidText* TextBlock::CurrentLayout() const
{
    return m_cache->current;
}

bool TextBlock::IsTextTrimmed() const
{
    return m_cache->current && m_cache->current->Trimmed();
}

int TextBlock::LineCountForTesting() const
{
    // The trimmed line is added to the layout's own line count; without a layout the answer is 0.
    return m_cache->current ? m_cache->current->LineCount() + (m_cache->current->Trimmed() ? 1 : 0) : 0;
}

int TextBlock::TrimmedLineShapedForTesting() const
{
    return m_cache->current ? static_cast<int>(m_cache->current->TrimmedLineShaped()) : 0;
}

int TextBlock::LayoutsAskedForTesting() const
{
    return m_cache->laidOut;
}

int TextBlock::LaidLengthForTesting() const
{
    return m_cache->current ? static_cast<int>(m_cache->current->LaidLength()) : 0;
}

bool TextBlock::GlyphsKeptForTesting() const
{
    return m_cache->current && m_cache->current->GlyphsKept();
}

}  // namespace plat::ui
