/*
 * Shows a movable part of one content element through a padded viewport. Measuring offers the
 * content unlimited room where it scrolls, and arranging records viewport and extent, then places
 * the content shifted back by the offset. ChangeView either starts a glide or calls MoveView
 * directly; glide frames come through MoveView too, which rearranges the content and raises the
 * view-changed event. The overlay draws its indicators from the same offset, extent and viewport.
 */
#include "platform/ui/ScrollViewer.h"

#include <algorithm>

#include "platform/ui/Panel.h"
#include "platform/ui/detail/Axis.h"
#include "platform/ui/detail/RenderContext.h"
#include "platform/ui/detail/ScrollAnimation.h"

namespace plat::ui {

ScrollViewer::~ScrollViewer()
{
    // The content is shared and may outlive the viewer, so it must not stay attached to it.
    if (m_content) DetachChild(*m_content);
}

void ScrollViewer::Content(std::shared_ptr<UIElement> value)
{
    if (ReplaceChild(m_content, std::move(value))) m_offset = {};
}

void ScrollViewer::Background(std::shared_ptr<Brush> value)
{
    m_background = std::move(value);
    UseShared(m_background);
}

// Either setting can switch the direction off; a Hidden bar still scrolls.
bool ScrollViewer::ScrollsHorizontally() const
{
    return m_hBar != ScrollBarVisibility::Disabled && m_hMode != ScrollMode::Disabled;
}

bool ScrollViewer::ScrollsVertically() const
{
    return m_vBar != ScrollBarVisibility::Disabled && m_vMode != ScrollMode::Disabled;
}

Size ScrollViewer::MeasureOverride(Size available)
{
    const Size inner = Deflate(available, m_padding);
    if (!m_content) return Inflate({}, m_padding);
    // The content gets unlimited room in each direction that scrolls.
    m_content->Measure({ScrollsHorizontally() ? Infinity : inner.Width, ScrollsVertically() ? Infinity : inner.Height});
    const Size d = m_content->DesiredSize();
    // The viewer asks for no more than it was offered: with 180 inside the padding, content 300
    // wide counts as 180, and content 40 wide as 40.
    return Inflate({std::min(d.Width, inner.Width), std::min(d.Height, inner.Height)}, m_padding);
}

Size ScrollViewer::ArrangeOverride(Size finalSize)
{
    m_viewport = Deflate(finalSize, m_padding);
    if (m_content) {
        const Size d = m_content->DesiredSize();
        m_extent = {ScrollsHorizontally() ? d.Width : m_viewport.Width,
                    ScrollsVertically() ? d.Height : m_viewport.Height};
        // Clamped before the content is placed, since content that shrank may no longer allow the
        // old offset.
        ClampOffsets();
        // A left padding of 10 and an offset of 50 put the content at -40. Content smaller than
        // the viewport is still given the whole viewport.
        m_content->Arrange({m_padding.Left - m_offset.X, m_padding.Top - m_offset.Y,
                            std::max(m_extent.Width, m_viewport.Width), std::max(m_extent.Height, m_viewport.Height)});
    } else {
        m_extent = {};
    }
    return finalSize;
}

void ScrollViewer::ClampOffsets()
{
    m_offset.X = std::clamp(m_offset.X, 0.0, ScrollableWidth());
    m_offset.Y = std::clamp(m_offset.Y, 0.0, ScrollableHeight());
}

// A null coordinate keeps the current offset, even in the middle of a glide. The float argument is
// ignored and the result is always true.
bool ScrollViewer::ChangeView(const double* h, const double* v, const float*, bool disableAnimation)
{
    Point target = m_offset;
    if (h) target.X = std::clamp(*h, 0.0, ScrollableWidth());
    if (v) target.Y = std::clamp(*v, 0.0, ScrollableHeight());
    // In a live window an animated change glides there over a few frames.
    if (!disableAnimation && AnimateScroll(*this, target)) return true;
    // A glide still running would pull the view away again on its next frame.
    CancelScrollAnimation(*this);
    MoveView(target, false);
    return true;
}

// Clamps again, as the layout can change between the frames of a glide. If the clamped offset
// equals the old one, nothing is repainted and no event is raised.
void ScrollViewer::MoveView(Point offset, bool isIntermediate)
{
    const Point before = m_offset;
    m_offset = offset;
    ClampOffsets();
    if (m_offset != before) {
        // Moving the content is a new arrange of the same measure; what moves
        // stays inside the viewport, which is repainted as a whole.
        {
            // The guard covers just the rearranging; its scope ends before the viewer itself is
            // invalidated.
            ContainedDamage contained(*this);
            InvalidateArrange();
            UpdateLayout();
        }
        InvalidateVisual();
        // Raised after the layout, so handlers see the content in its new place.
        m_viewChanged.Raise(shared_from_this(), ScrollViewerViewChangedEventArgs{isIntermediate});
    }
}

bool ScrollViewer::ChangeView(std::optional<double> h, std::optional<double> v)
{
    // This overload always jumps, as it passes true for disableAnimation.
    return ChangeView(h ? &*h : nullptr, v ? &*v : nullptr, nullptr, true);
}

void ScrollViewer::OnRender(RenderContext& ctx)
{
    if (m_background)
        paint::FillRect(ctx.Painter(), QRectF(0, 0, m_renderSize.Width, m_renderSize.Height),
                        paint::ToQBrush(*m_background, QRectF(0, 0, m_renderSize.Width, m_renderSize.Height)));
}

void ScrollViewer::OnRenderOverlay(RenderContext& ctx)
{
    // A thin indicator along each side where the content overflows, as the platform shows at rest.
    for (const Orientation o : {Orientation::Vertical, Orientation::Horizontal}) {
        const bool across = o == Orientation::Horizontal;
        const ScrollBarVisibility bar = across ? m_hBar : m_vBar;
        const double scrollable = across ? ScrollableWidth() : ScrollableHeight();
        const double extent = axis::Primary(m_extent, o);
        if (bar == ScrollBarVisibility::Hidden || bar == ScrollBarVisibility::Disabled) continue;
        // Also keeps the divisions below from dividing by zero.
        if (scrollable <= 0 || extent <= 0) continue;
        const double track = axis::Primary(m_viewport, o);
        // A track of 200 over an extent of 1000 gives a length of 40; an extent of 2000 would give
        // 20, raised to 24.
        const double length = std::max(24.0, track * track / extent);
        // The indicator travels over the track less its own length, so at the largest offset it
        // ends with the viewport. At length 40 on a track of 200, halfway is 80 past the padding.
        const double start = (across ? m_padding.Left : m_padding.Top) +
                             (track - length) * ((across ? m_offset.X : m_offset.Y) / scrollable);
        // Two units thick and four in from the far edge, which leaves a gap of two.
        const Rect r = axis::MakeRect(start, axis::Secondary(m_renderSize, o) - 4, length, 2, o);
        paint::FillRoundedRect(ctx.Painter(), QRectF(r.X, r.Y, r.Width, r.Height), CornerRadius{1},
                               QColor(128, 128, 128, 110));
    }
}

ChildClip ScrollViewer::ClipForChildren() const
{
    // Clips to the viewport, not the full size, so scrolled content never shows in the padding.
    return {true, Rect{m_padding.Left, m_padding.Top, m_viewport.Width, m_viewport.Height}, {}};
}

bool ScrollViewer::HitTestSelf(Point p) const
{
    // The whole rectangle takes hits, even without a background; the right and bottom edges are
    // excluded.
    return p.X >= 0 && p.Y >= 0 && p.X < m_renderSize.Width && p.Y < m_renderSize.Height;
}

}  // namespace plat::ui
