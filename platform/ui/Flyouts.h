#pragma once
// Flyouts and menus: descriptions of popups that the live window opens
// (placement, light dismissal and the popup layer come with it).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BitmapImage.h"
#include "platform/ui/UIElement.h"

namespace plat::ui {

enum class FlyoutPlacementMode { Auto, Top, Bottom, Left, Right, Full, TopEdgeAlignedLeft, BottomEdgeAlignedLeft };

class FlyoutBase : public DependencyObject {
public:
    FlyoutPlacementMode Placement() const { return m_placement; }
    void Placement(FlyoutPlacementMode v) { m_placement = v; }

private:
    FlyoutPlacementMode m_placement = FlyoutPlacementMode::Auto;
};

class Flyout : public FlyoutBase {
public:
    std::u16string_view TypeName() const override { return u"Flyout"; }
    std::shared_ptr<UIElement> Content() const { return m_content; }
    void Content(std::shared_ptr<UIElement> v) { m_content = std::move(v); }

private:
    std::shared_ptr<UIElement> m_content;
};

class MenuFlyoutItemBase : public DependencyObject {};

class IconElement;

class MenuFlyoutItem : public MenuFlyoutItemBase {
public:
    std::u16string_view TypeName() const override { return u"MenuFlyoutItem"; }
    const std::u16string& Text() const { return m_text; }
    void Text(std::u16string v) { m_text = std::move(v); }
    // Usually a FontIcon.
    std::shared_ptr<UIElement> Icon() const { return m_icon; }
    void Icon(std::shared_ptr<UIElement> v) { m_icon = std::move(v); }
    const Object& Tag() const { return m_tag; }
    void Tag(Object v) { m_tag = std::move(v); }
    std::shared_ptr<Brush> Foreground() const { return m_foreground; }
    void Foreground(std::shared_ptr<Brush> v) { m_foreground = std::move(v); }
    using ClickHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&)>;
    event_token Click(ClickHandler h) { return m_click.Add(std::move(h)); }
    void Click(event_token t) { m_click.Remove(t); }
    void RaiseClick() { m_click.Raise(shared_from_this(), RoutedEventArgs{}); }

private:
    std::u16string m_text;
    std::shared_ptr<UIElement> m_icon;
    std::shared_ptr<Brush> m_foreground;
    Object m_tag;
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> m_click;
};

class MenuFlyoutSeparator : public MenuFlyoutItemBase {
public:
    std::u16string_view TypeName() const override { return u"MenuFlyoutSeparator"; }
};

class MenuFlyout : public FlyoutBase {
public:
    std::u16string_view TypeName() const override { return u"MenuFlyout"; }
    std::vector<std::shared_ptr<MenuFlyoutItemBase>>& Items() { return m_items; }

private:
    std::vector<std::shared_ptr<MenuFlyoutItemBase>> m_items;
};

}  // namespace plat::ui
