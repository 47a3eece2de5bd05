#pragma once
// ScrollViewer: shows a window (the viewport) onto content measured without a
// limit in each scrolling direction. Offsets move the content; only what lies
// in the viewport is painted.
#include <optional>

#include "platform/ui/Brush.h"
#include "platform/ui/FrameworkElement.h"

namespace plat::ui {

struct ScrollViewerViewChangedEventArgs {
    bool IsIntermediate = false;
};

class ScrollViewer : public FrameworkElement {
public:
    ~ScrollViewer() override;
    std::u16string_view TypeName() const override { return u"ScrollViewer"; }

    std::shared_ptr<UIElement> Content() const { return m_content; }
    void Content(std::shared_ptr<UIElement> value);
    std::shared_ptr<Brush> Background() const { return m_background; }
    void Background(std::shared_ptr<Brush> value);
    Thickness Padding() const { return m_padding; }
    void Padding(Thickness v)
    {
        m_padding = v;
        InvalidateMeasure();
    }

    ScrollBarVisibility HorizontalScrollBarVisibility() const { return m_hBar; }
    void HorizontalScrollBarVisibility(ScrollBarVisibility v)
    {
        m_hBar = v;
        InvalidateMeasure();
    }
    ScrollBarVisibility VerticalScrollBarVisibility() const { return m_vBar; }
    void VerticalScrollBarVisibility(ScrollBarVisibility v)
    {
        m_vBar = v;
        InvalidateMeasure();
    }
    ScrollMode HorizontalScrollMode() const { return m_hMode; }
    void HorizontalScrollMode(ScrollMode v)
    {
        m_hMode = v;
        InvalidateMeasure();
    }
    ScrollMode VerticalScrollMode() const { return m_vMode; }
    void VerticalScrollMode(ScrollMode v)
    {
        m_vMode = v;
        InvalidateMeasure();
    }
    ScrollMode ZoomMode() const { return m_zoomMode; }
    void ZoomMode(ScrollMode v) { m_zoomMode = v; }

    double ExtentWidth() const { return m_extent.Width; }
    double ExtentHeight() const { return m_extent.Height; }
    double ViewportWidth() const { return m_viewport.Width; }
    double ViewportHeight() const { return m_viewport.Height; }
    double HorizontalOffset() const { return m_offset.X; }
    double VerticalOffset() const { return m_offset.Y; }
    double ScrollableWidth() const { return std::max(0.0, m_extent.Width - m_viewport.Width); }
    double ScrollableHeight() const { return std::max(0.0, m_extent.Height - m_viewport.Height); }

    // Moves to the offsets given (null keeps an axis), clamped to what can be
    // scrolled; animated in a live window unless disableAnimation. Returns
    // whether the view can move there.
    bool ChangeView(const double* horizontalOffset, const double* verticalOffset, const float* zoomFactor,
                    bool disableAnimation = false);
    bool ChangeView(std::optional<double> horizontalOffset, std::optional<double> verticalOffset);
    // Moves at once and raises ViewChanged (IsIntermediate while an animated
    // change is under way); the animation, the wheel and the scroll bar use it.
    void MoveView(Point offset, bool isIntermediate);

    using ViewChangedHandler =
        std::function<void(const std::shared_ptr<DependencyObject>&, const ScrollViewerViewChangedEventArgs&)>;
    event_token ViewChanged(ViewChangedHandler h) { return m_viewChanged.Add(std::move(h)); }
    void ViewChanged(event_token t) { m_viewChanged.Remove(t); }

    std::size_t VisualChildCount() const override { return m_content ? 1 : 0; }
    UIElement* VisualChild(std::size_t i) const override { return i == 0 ? m_content.get() : nullptr; }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;
    void OnRender(RenderContext& context) override;
    void OnRenderOverlay(RenderContext& context) override;
    ChildClip ClipForChildren() const override;
    bool HitTestSelf(Point p) const override;

private:
    bool ScrollsHorizontally() const;
    bool ScrollsVertically() const;
    void ClampOffsets();

    std::shared_ptr<UIElement> m_content;
    std::shared_ptr<Brush> m_background;
    Thickness m_padding{};
    ScrollBarVisibility m_hBar = ScrollBarVisibility::Disabled, m_vBar = ScrollBarVisibility::Visible;
    ScrollMode m_hMode = ScrollMode::Disabled, m_vMode = ScrollMode::Enabled, m_zoomMode = ScrollMode::Disabled;
    Size m_extent{}, m_viewport{};
    Point m_offset{};
    Event<const std::shared_ptr<DependencyObject>&, const ScrollViewerViewChangedEventArgs&> m_viewChanged;
};

}  // namespace plat::ui
