/*
 * Describes popups and menus as plain data that becomes elements only when MakePresenter is
 * called. A client fills in the content or items, subscribes with handlers, and calls ShowAt; the
 * Raise methods then report back to those handlers. Setters here just store their value and notify
 * nobody. Flyouts and menu items pass themselves as the sender through shared_from_this, so they
 * must be owned by a shared_ptr before an event is raised.
 */
#pragma once
// Flyouts and menus: descriptions of popups that the live window opens
// (placement, light dismissal and the popup layer come with it).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/BitmapImage.h"
#include "platform/ui/UIElement.h"

namespace plat::ui {

enum class FlyoutPlacementMode { Auto, Top, Bottom, Left, Right, Full, TopEdgeAlignedLeft, BottomEdgeAlignedLeft };

struct FlyoutShowOptions {
    std::optional<Point> Position;  // relative to the target element
    FlyoutPlacementMode Placement = FlyoutPlacementMode::Auto;
};

// Still abstract, since TypeName is left to the derived classes.
class FlyoutBase : public DependencyObject {
public:
    FlyoutPlacementMode Placement() const { return m_placement; }
    void Placement(FlyoutPlacementMode v) { m_placement = v; }
    // Showing (Popup.cpp): in the popup layer of the target's window, closed by
    // a press outside it (light dismiss), Escape, or Hide.
    void ShowAt(const std::shared_ptr<UIElement>& target);
    void ShowAt(const std::shared_ptr<UIElement>& target, const FlyoutShowOptions& options);
    void Hide();
    bool IsOpen() const;
    using FlyoutEventHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const Object&)>;
    // Passing a handler subscribes and returns a token; passing that token to the overload below
    // unsubscribes. Tokens count up from 1, so a default token removes nothing.
    event_token Opened(FlyoutEventHandler h) { return m_opened.Add(std::move(h)); }
    void Opened(event_token t) { m_opened.Remove(t); }
    event_token Closed(FlyoutEventHandler h) { return m_closed.Add(std::move(h)); }
    void Closed(event_token t) { m_closed.Remove(t); }
    // The popup's element tree (Popup.cpp builds it from the flyout's description).
    virtual std::shared_ptr<UIElement> MakePresenter();
    // Only notifies: it neither opens the popup nor checks that it is open. Handlers run on a copy
    // of the list, so they may unsubscribe themselves while running.
    void RaiseOpened() { m_opened.Raise(shared_from_this(), Object{}); }
    void RaiseClosed() { m_closed.Raise(shared_from_this(), Object{}); }

private:
    FlyoutPlacementMode m_placement = FlyoutPlacementMode::Auto;
    Event<const std::shared_ptr<DependencyObject>&, const Object&> m_opened, m_closed;
};

class Flyout : public FlyoutBase {
public:
    std::u16string_view TypeName() const override { return u"Flyout"; }
    std::shared_ptr<UIElement> Content() const { return m_content; }
    void Content(std::shared_ptr<UIElement> v) { m_content = std::move(v); }
    std::shared_ptr<UIElement> MakePresenter() override;

private:
    // Shared with the client, who may keep using the same element; null until set.
    std::shared_ptr<UIElement> m_content;
};

// Lets commands and separators share one list in their order. It adds no members, so code reading
// the list must find out the concrete type.
class MenuFlyoutItemBase : public DependencyObject {};

class IconElement;

// Not a UIElement, so it cannot be placed in a tree itself; a presenter has to make an element
// from its text, icon and brush.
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
    // The sender is the item itself, so one handler can serve several items and tell them apart,
    // for instance by Tag.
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

// Declaring a ShowAt of its own would hide the inherited overloads, which is why the using line
// brings them back.
class MenuFlyout : public FlyoutBase {
public:
    std::u16string_view TypeName() const override { return u"MenuFlyout"; }
    // Hands out the list itself for editing. It is a plain vector, so adding or removing entries
    // triggers no rebuild, unlike the items of an ItemsControl.
    std::vector<std::shared_ptr<MenuFlyoutItemBase>>& Items() { return m_items; }
    // At a point relative to the target (a context menu at the pointer).
    void ShowAt(const std::shared_ptr<UIElement>& target, Point point);
    using FlyoutBase::ShowAt;
    std::shared_ptr<UIElement> MakePresenter() override;

private:
    std::vector<std::shared_ptr<MenuFlyoutItemBase>> m_items;
};

}  // namespace plat::ui
