/*
 * Draws a control's box and places its single presenter inside it. Content turns a value into that
 * presenter, measuring and arranging keep it within border and padding, and rendering picks the
 * brushes for the current theme. The default brushes are remembered by identity, which is how
 * rendering tells the default look from colours set by the client.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/Panel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/RenderContext.h"

namespace plat::ui {

// The presenter is shared and may outlive the control, so it is detached before its parent goes
// away.
Control::~Control()
{
    if (m_presenter) DetachChild(*m_presenter);
}

void Control::SetPresenter(std::shared_ptr<UIElement> presenter)
{
    ReplaceChild(m_presenter, std::move(presenter));
}

// The background and border each share one brush object with their default member. OnRender
// compares these pointers, so both must be set together.
void Control::SetDefaultChrome(Color background, Color border, double thickness, double radius, Thickness padding,
                               Color darkBackground, Color darkBorder)
{
    m_background = m_defaultBackground = make<SolidColorBrush>(background);
    m_borderBrush = m_defaultBorder = make<SolidColorBrush>(border);
    m_darkBackground = make<SolidColorBrush>(darkBackground);
    m_darkBorder = make<SolidColorBrush>(darkBorder);
    m_borderThickness = Thickness{thickness};
    m_cornerRadius = ui::CornerRadius{radius};
    m_padding = padding;
}

Size Control::MeasureOverride(Size available)
{
    return MeasureInside(m_presenter.get(), available, Sum(m_borderThickness, m_padding));
}

// Stretch gives the presenter the whole inner box; other alignments give it its desired size, cut
// to that box. With an inner width of 200 and a desired width of 80, Center moves it by 60 and
// Right by 120.
Size Control::ArrangeOverride(Size finalSize)
{
    if (!m_presenter) return finalSize;
    const Rect inner = Deflate(Rect{0, 0, finalSize.Width, finalSize.Height}, Sum(m_borderThickness, m_padding));
    const Size want = m_presenter->DesiredSize();
    Rect slot = inner;
    // The content alignments place the content as its own alignment would.
    if (m_hContent != ui::HorizontalAlignment::Stretch) {
        slot.Width = std::min(want.Width, inner.Width);
        if (m_hContent == ui::HorizontalAlignment::Center) slot.X += (inner.Width - slot.Width) / 2;
        if (m_hContent == ui::HorizontalAlignment::Right) slot.X += inner.Width - slot.Width;
    }
    if (m_vContent != ui::VerticalAlignment::Stretch) {
        slot.Height = std::min(want.Height, inner.Height);
        if (m_vContent == ui::VerticalAlignment::Center) slot.Y += (inner.Height - slot.Height) / 2;
        if (m_vContent == ui::VerticalAlignment::Bottom) slot.Y += inner.Height - slot.Height;
    }
    m_presenter->Arrange(slot);
    return finalSize;
}

void Control::OnRender(RenderContext& ctx)
{
    // The default look follows the theme, as the text inside does; colours the
    // client set stay as they are.
    const bool dark = ActualTheme() == ElementTheme::Dark;
    // Compares pointers, not colours: a client brush of the same colour as the default still
    // counts as set and is kept in the dark theme.
    Brush* background = dark && m_background == m_defaultBackground ? m_darkBackground.get() : m_background.get();
    Brush* border = dark && m_borderBrush == m_defaultBorder ? m_darkBorder.get() : m_borderBrush.get();
    paint::FillBox(ctx.Painter(), QRectF(0, 0, m_renderSize.Width, m_renderSize.Height), m_cornerRadius, background,
                   border, m_borderThickness);
}

ChildClip Control::ClipForChildren() const
{
    return RoundedChildClip(m_renderSize, m_cornerRadius, m_borderThickness);
}

// The right and bottom edges are outside, so a point on the border between two touching controls
// hits just one of them.
bool Control::HitTestSelf(Point p) const
{
    return p.X >= 0 && p.Y >= 0 && p.X < m_renderSize.Width && p.Y < m_renderSize.Height;
}

// Replaces the presenter to match the value; an empty value or an unsupported type leaves the
// control without one.
void ContentControl::Content(Object value)
{
    m_content = std::move(value);
    if (auto element = as<UIElement>(m_content)) {
        SetPresenter(element);
    } else if (auto* text = std::any_cast<std::u16string>(&m_content)) {
        auto block = make<TextBlock>();
        block->Text(*text);
        SetPresenter(block);
    } else {
        SetPresenter(nullptr);
    }
}

}  // namespace plat::ui
