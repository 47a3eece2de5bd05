/*
 * Declares controls that turn a press or a state change into events. The push button, link and
 * check box share a base that holds the click event and the dimming while disabled; the toggle
 * switch derives from Control directly and so has no click event. Click is raised only when
 * RaiseClick is called, while the checked and toggled events come out of the state setters,
 * whether input or program code calls them.
 */
#pragma once
// The button family: Button, HyperlinkButton, CheckBox and ToggleSwitch, with
// their default look; Click, Checked and Toggled are raised by the live
// window's input routing through the Raise* seams or the setters.
#include <optional>
#include <string>

#include "platform/ui/Control.h"

namespace plat::ui {

class ButtonBase : public ContentControl {
public:
    // Dimmed while disabled, as the platform's buttons are, so it does not look tappable.
    double StateOpacity() const override { return IsEnabled() ? 1 : 0.4; }
    // Keep the returned token: it is what the overload below takes to remove the handler again.
    event_token Click(RoutedEventHandler h) { return m_click.Add(std::move(h)); }
    void Click(event_token t) { m_click.Remove(t); }
    // Raises the event whatever IsEnabled says, so a caller that must respect the disabled state
    // checks it first. The button passes itself as the sender and must be owned by a shared_ptr.
    void RaiseClick() { m_click.Raise(shared_from_this(), RoutedEventArgs{}); }

private:
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> m_click;
};

class Button : public ButtonBase {
public:
    Button();
    std::u16string_view TypeName() const override { return u"Button"; }
    std::shared_ptr<FlyoutBase> Flyout() const { return m_flyout; }
    void Flyout(std::shared_ptr<FlyoutBase> v) { m_flyout = std::move(v); }

private:
    // Null when the button has none. RaiseClick does not touch it, so showing it is up to whoever
    // handles the press.
    std::shared_ptr<FlyoutBase> m_flyout;
};

class HyperlinkButton : public ButtonBase {
public:
    HyperlinkButton();
    std::u16string_view TypeName() const override { return u"HyperlinkButton"; }
    const std::u16string& NavigateUri() const { return m_uri; }
    void NavigateUri(std::u16string v) { m_uri = std::move(v); }

private:
    // Kept as plain text and not checked here; a click raises the event and does not itself
    // navigate.
    std::u16string m_uri;
};

class CheckBox : public ButtonBase {
public:
    CheckBox();
    std::u16string_view TypeName() const override { return u"CheckBox"; }
    std::optional<bool> IsChecked() const { return m_checked; }
    void IsChecked(std::optional<bool> v);
    event_token Checked(RoutedEventHandler h) { return m_checkedEvent.Add(std::move(h)); }
    void Checked(event_token t) { m_checkedEvent.Remove(t); }
    event_token Unchecked(RoutedEventHandler h) { return m_uncheckedEvent.Add(std::move(h)); }
    void Unchecked(event_token t) { m_uncheckedEvent.Remove(t); }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;
    void OnRender(RenderContext& context) override;

private:
    // Three states: true, false and empty for indeterminate. It starts as false, so a new box is
    // unchecked and not indeterminate.
    std::optional<bool> m_checked = false;
    // There is no event for the indeterminate state, so a handler that mirrors the box through
    // these two misses a change to empty.
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> m_checkedEvent, m_uncheckedEvent;
};

class ToggleSwitch : public Control {
public:
    // Repeats the rule of ButtonBase, which this class does not inherit; keep the two values equal
    // so disabled controls dim alike.
    double StateOpacity() const override { return IsEnabled() ? 1 : 0.4; }
    std::u16string_view TypeName() const override { return u"ToggleSwitch"; }
    bool IsOn() const { return m_on; }
    void IsOn(bool v);
    const std::u16string& OnContent() const { return m_onContent; }
    void OnContent(std::u16string v)
    {
        m_onContent = std::move(v);
        InvalidateMeasure();
    }
    const std::u16string& OffContent() const { return m_offContent; }
    void OffContent(std::u16string v)
    {
        m_offContent = std::move(v);
        InvalidateMeasure();
    }
    const Object& Header() const { return m_header; }
    void Header(Object v) { m_header = std::move(v); }
    event_token Toggled(RoutedEventHandler h) { return m_toggled.Add(std::move(h)); }
    void Toggled(event_token t) { m_toggled.Remove(t); }

protected:
    Size MeasureOverride(Size available) override;
    // Takes the whole slot, even one larger than the measured 40 by 32. Drawing then centres the
    // track in it: in a height of 60 the track starts at y = 20.
    Size ArrangeOverride(Size finalSize) override { return finalSize; }
    void OnRender(RenderContext& context) override;

private:
    // Only the setter should write this, since it also repaints and raises the event.
    bool m_on = false;
    std::u16string m_onContent = u"开", m_offContent = u"关";
    Object m_header;
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> m_toggled;
};

}  // namespace plat::ui
