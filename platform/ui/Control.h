#pragma once
// Control and ContentControl: the box chrome (Background, BorderBrush,
// BorderThickness, CornerRadius, Padding), text properties inherited by the
// content, and one content element placed by the content alignments. The
// controls here are layout-level shells with a default look; the live window
// makes them interactive.
#include <memory>

#include "platform/ui/Brush.h"
#include "platform/ui/FrameworkElement.h"
#include "platform/ui/TextProperties.h"

namespace plat::ui {

class FlyoutBase;

class Control : public FrameworkElement {
public:
    ~Control() override;

    std::shared_ptr<Brush> Background() const { return m_background; }
    void Background(std::shared_ptr<Brush> v)
    {
        m_background = std::move(v);
        UseShared(m_background);
    }
    std::shared_ptr<Brush> BorderBrush() const { return m_borderBrush; }
    void BorderBrush(std::shared_ptr<Brush> v)
    {
        m_borderBrush = std::move(v);
        UseShared(m_borderBrush);
    }
    Thickness BorderThickness() const { return m_borderThickness; }
    void BorderThickness(Thickness v)
    {
        m_borderThickness = v;
        InvalidateMeasure();
    }
    ui::CornerRadius CornerRadius() const { return m_cornerRadius; }
    void CornerRadius(ui::CornerRadius v)
    {
        m_cornerRadius = v;
        InvalidateArrange();
        InvalidateVisual();
    }
    Thickness Padding() const { return m_padding; }
    void Padding(Thickness v)
    {
        m_padding = v;
        InvalidateMeasure();
    }
    std::shared_ptr<Brush> Foreground() const { return m_text.Foreground; }
    void Foreground(std::shared_ptr<Brush> v)
    {
        m_text.Foreground = std::move(v);
        UseShared(m_text.Foreground);
    }
    double FontSize() const { return m_text.FontSize.value_or(14); }
    void FontSize(double v)
    {
        m_text.FontSize = v;
        InvalidateSubtreeMeasure();
    }
    ui::FontWeight FontWeight() const { return m_text.FontWeight.value_or(FontWeights::Normal); }
    void FontWeight(ui::FontWeight v)
    {
        m_text.FontWeight = v;
        InvalidateSubtreeMeasure();
    }
    ui::FontFamily FontFamily() const { return m_text.FontFamily.value_or(ui::FontFamily{u"Segoe UI"}); }
    void FontFamily(ui::FontFamily v)
    {
        m_text.FontFamily = std::move(v);
        InvalidateSubtreeMeasure();
    }
    ui::HorizontalAlignment HorizontalContentAlignment() const { return m_hContent; }
    void HorizontalContentAlignment(ui::HorizontalAlignment v)
    {
        m_hContent = v;
        InvalidateArrange();
    }
    ui::VerticalAlignment VerticalContentAlignment() const { return m_vContent; }
    void VerticalContentAlignment(ui::VerticalAlignment v)
    {
        m_vContent = v;
        InvalidateArrange();
    }
    bool IsEnabled() const { return m_enabled; }
    void IsEnabled(bool v)
    {
        m_enabled = v;
        InvalidateVisual();
    }
    bool IsTabStop() const { return m_tabStop; }
    void IsTabStop(bool v) { m_tabStop = v; }
    int TabIndex() const { return m_tabIndex; }
    void TabIndex(int v) { m_tabIndex = v; }

    const InheritedTextProperties* InheritableText() const override { return &m_text; }
    std::size_t VisualChildCount() const override { return m_presenter ? 1 : 0; }
    UIElement* VisualChild(std::size_t i) const override { return i == 0 ? m_presenter.get() : nullptr; }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;
    void OnRender(RenderContext& context) override;
    ChildClip ClipForChildren() const override;
    bool HitTestSelf(Point p) const override;
    // The element that shows the control's content (its template, in short).
    void SetPresenter(std::shared_ptr<UIElement> presenter);
    const std::shared_ptr<UIElement>& Presenter() const { return m_presenter; }
    // A default look: a control's own colours unless the client set them, with
    // their counterparts for a dark theme.
    void SetDefaultChrome(Color background, Color border, double thickness, double radius, Thickness padding,
                          Color darkBackground, Color darkBorder);

private:
    std::shared_ptr<UIElement> m_presenter;
    std::shared_ptr<Brush> m_background, m_borderBrush;
    // The default look's brushes, and what stands in for them under a dark theme.
    std::shared_ptr<Brush> m_defaultBackground, m_defaultBorder, m_darkBackground, m_darkBorder;
    Thickness m_borderThickness{}, m_padding{};
    ui::CornerRadius m_cornerRadius{};
    InheritedTextProperties m_text;
    ui::HorizontalAlignment m_hContent = ui::HorizontalAlignment::Stretch;
    ui::VerticalAlignment m_vContent = ui::VerticalAlignment::Stretch;
    bool m_enabled = true, m_tabStop = true;
    int m_tabIndex = 0;
};

// Content is an element (shown as it is) or a boxed string (shown in a TextBlock).
class ContentControl : public Control {
public:
    const Object& Content() const { return m_content; }
    void Content(Object value);
    void Content(const std::shared_ptr<UIElement>& element) { Content(box_value(element)); }
    void Content(std::u16string text) { Content(Object(std::move(text))); }
    void Content(const char16_t* text) { Content(Object(std::u16string(text))); }
    // The element showing the content (the content itself, or its TextBlock).
    std::shared_ptr<UIElement> ContentElement() const { return Presenter(); }

private:
    Object m_content;
};

}  // namespace plat::ui
