#pragma once
// Sizes, margins, alignment, names, tags and resources: the layout rules every
// element shares (explicit size, Min/Max clamps, margins, alignment in the slot).
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/ui/UIElement.h"

namespace plat::ui {

class ResourceDictionary;

struct SizeChangedEventArgs {
    Size PreviousSize;
    Size NewSize;
};

class FrameworkElement : public UIElement {
public:
    static constexpr double Auto = std::numeric_limits<double>::quiet_NaN();
    static constexpr double Infinity = std::numeric_limits<double>::infinity();

    double Width() const { return m_width; }
    void Width(double value) { SetLayoutValue(m_width, value); }
    double Height() const { return m_height; }
    void Height(double value) { SetLayoutValue(m_height, value); }
    double MinWidth() const { return m_minWidth; }
    void MinWidth(double value) { SetLayoutValue(m_minWidth, value); }
    double MinHeight() const { return m_minHeight; }
    void MinHeight(double value) { SetLayoutValue(m_minHeight, value); }
    double MaxWidth() const { return m_maxWidth; }
    void MaxWidth(double value) { SetLayoutValue(m_maxWidth, value); }
    double MaxHeight() const { return m_maxHeight; }
    void MaxHeight(double value) { SetLayoutValue(m_maxHeight, value); }
    Thickness Margin() const { return m_margin; }
    void Margin(Thickness value);
    ui::HorizontalAlignment HorizontalAlignment() const { return m_hAlign; }
    void HorizontalAlignment(ui::HorizontalAlignment value);
    ui::VerticalAlignment VerticalAlignment() const { return m_vAlign; }
    void VerticalAlignment(ui::VerticalAlignment value);

    double ActualWidth() const { return m_renderSize.Width; }
    double ActualHeight() const { return m_renderSize.Height; }

    const std::u16string& Name() const;
    void Name(std::u16string value);
    const Object& Tag() const;
    void Tag(Object value);

    // Created on first use, so that elements without resources stay small.
    ResourceDictionary& Resources();
    void Resources(std::shared_ptr<ResourceDictionary> value);
    bool HasResources() const { return m_rare && m_rare->resources; }

    ElementTheme RequestedTheme() const { return m_rare ? m_rare->requestedTheme : ElementTheme::Default; }
    void RequestedTheme(ElementTheme value);
    // The theme in effect here: the nearest RequestedTheme other than Default
    // up the tree, else the application's.
    ElementTheme ActualTheme() const;

    using SizeChangedHandler =
        std::function<void(const std::shared_ptr<DependencyObject>&, const SizeChangedEventArgs&)>;
    event_token SizeChanged(SizeChangedHandler handler) { return m_sizeChanged.Add(std::move(handler)); }
    void SizeChanged(event_token token) { m_sizeChanged.Remove(token); }
    // Fires SizeChanged events queued by the last layout pass.
    static void RaisePendingSizeChanged();

    // Raised when the element leaves the tree of a live window, whatever takes
    // it out: its parent or an ancestor letting it go, the window's content
    // replaced, the window destroyed. Raised at once, while the element is
    // already out (its Parent chain no longer reaches the window).
    event_token Unloaded(RoutedEventHandler handler);
    void Unloaded(event_token token);
    // The tree calls these: `top` and everything below it just left
    // `formerParent` (its parent link already cut), or the window whose root
    // is `root` is going away.
    static void RaiseUnloadedForSubtree(const UIElement& formerParent, const UIElement& top);
    static void RaiseUnloadedForWindowRoot(const UIElement& root);

protected:
    Size MeasureCore(Size availableSize) final;
    void ArrangeCore(Rect finalRect) final;
    // Content size wanted within the given size (margins already removed).
    virtual Size MeasureOverride(Size availableSize) { return {}; }
    // Arranges the children within finalSize; returns the size used.
    virtual Size ArrangeOverride(Size finalSize) { return finalSize; }
    void OnRenderSizeChanged(Size previous, Size now) override;

    void SetLayoutValue(double& field, double value);

private:
    double m_width = Auto, m_height = Auto;
    double m_minWidth = 0, m_minHeight = 0;
    double m_maxWidth = Infinity, m_maxHeight = Infinity;
    Thickness m_margin{};
    ui::HorizontalAlignment m_hAlign = ui::HorizontalAlignment::Stretch;
    ui::VerticalAlignment m_vAlign = ui::VerticalAlignment::Stretch;
    // What few elements have (a name, a tag, resources, a theme of their
    // own), made when one is set: a chat keeps thousands of elements.
    struct Rare {
        std::u16string name;
        Object tag;
        std::shared_ptr<ResourceDictionary> resources;
        ElementTheme requestedTheme = ElementTheme::Default;
    };
    Rare& MutableRare();
    std::unique_ptr<Rare> m_rare;
    Size m_unclippedDesired{};
    Size m_reportedSize{};
    Event<const std::shared_ptr<DependencyObject>&, const SizeChangedEventArgs&> m_sizeChanged;
};

}  // namespace plat::ui
