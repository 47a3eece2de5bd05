#pragma once
// Routed input events: their arguments (Handled, OriginalSource, positions,
// keys), the handler lists every element carries once someone listens, and the
// keyboard state query. The live window's InputRouter raises them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Event.h"
#include "platform/ui/Types.h"

namespace plat::ui {

class UIElement;
class FlyoutBase;
class XamlRoot;

// Windows virtual-key codes, so that code comparing with 13 or Enter reads alike.
enum class VirtualKey : int {
    None = 0,
    Back = 8,
    Tab = 9,
    Enter = 13,
    Shift = 16,
    Control = 17,
    Menu = 18,
    Escape = 27,
    Space = 32,
    PageUp = 33,
    PageDown = 34,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    Delete = 46,
    Number0 = 48,
    Number1,
    Number2,
    Number3,
    Number4,
    Number5,
    Number6,
    Number7,
    Number8,
    Number9,
    A = 65,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    F1 = 112,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    // A key the input method took while it composes.
    ProcessKey = 229,
};

enum class VirtualKeyModifiers : int { None = 0, Control = 1, Menu = 2, Shift = 4 };
inline VirtualKeyModifiers operator|(VirtualKeyModifiers a, VirtualKeyModifiers b)
{
    return static_cast<VirtualKeyModifiers>(static_cast<int>(a) | static_cast<int>(b));
}
inline bool Has(VirtualKeyModifiers set, VirtualKeyModifiers m)
{
    return (static_cast<int>(set) & static_cast<int>(m)) != 0;
}

enum class CoreVirtualKeyStates : int { None = 0, Down = 1, Locked = 2 };
inline bool operator&(CoreVirtualKeyStates a, CoreVirtualKeyStates b)
{
    return (static_cast<int>(a) & static_cast<int>(b)) != 0;
}

// The modifier keys as the last keyboard or pointer event left them.
class InputKeyboardSource {
public:
    static CoreVirtualKeyStates GetKeyStateForCurrentThread(VirtualKey key);
    // Set by the input router from each event it routes.
    static void SetModifiers(VirtualKeyModifiers modifiers);
    static VirtualKeyModifiers Modifiers();
};

enum class FocusState { Unfocused, Pointer, Keyboard, Programmatic };

enum class CoreCursorType { Arrow, IBeam, Hand };

// The arguments of the plain events (Click, Checked, Toggled, ImageOpened, ...).
struct RoutedEventArgs {};

// The routed part of every input event. Handlers receive the arguments as a
// const reference and may still mark them handled, as on the platform.
class RoutedInputEventArgs {
public:
    std::shared_ptr<DependencyObject> OriginalSource() const { return m_source.lock(); }
    bool Handled() const { return m_handled; }
    void Handled(bool value) const { m_handled = value; }

    // Set by the router.
    void SetOriginalSource(const std::shared_ptr<DependencyObject>& source) { m_source = source; }

private:
    std::weak_ptr<DependencyObject> m_source;
    mutable bool m_handled = false;
};

struct PointerPointProperties {
    bool IsLeftButtonPressed = false;
    bool IsRightButtonPressed = false;
    bool IsMiddleButtonPressed = false;
    // Positive away from the user (scrolls up), 120 per notch.
    int MouseWheelDelta = 0;
    bool IsHorizontalMouseWheel = false;
};

struct PointerPoint {
    ui::Point Position;
    PointerPointProperties Properties;
    std::uint32_t PointerId = 1;
};

struct Pointer {
    std::uint32_t PointerId = 1;
};

// Positions travel in window coordinates; GetCurrentPoint maps them into an element's.
class PointerRoutedEventArgs : public RoutedInputEventArgs {
public:
    PointerRoutedEventArgs(PointerPoint windowPoint, VirtualKeyModifiers modifiers)
        : m_point(windowPoint), m_modifiers(modifiers)
    {}
    // The point relative to the element, or to the window when null.
    PointerPoint GetCurrentPoint(const UIElement* relativeTo) const;
    PointerPoint GetCurrentPoint(const std::shared_ptr<UIElement>& relativeTo) const
    {
        return GetCurrentPoint(relativeTo.get());
    }
    ui::Pointer Pointer() const { return {m_point.PointerId}; }
    VirtualKeyModifiers KeyModifiers() const { return m_modifiers; }

private:
    PointerPoint m_point;
    VirtualKeyModifiers m_modifiers;
};

// The longest pause between the two clicks of a double tap.
inline constexpr std::int64_t kDoubleTapMs = 500;

// Tapped, DoubleTapped and RightTapped share their shape.
class GestureRoutedEventArgs : public RoutedInputEventArgs {
public:
    explicit GestureRoutedEventArgs(ui::Point windowPoint) : m_point(windowPoint) {}
    ui::Point GetPosition(const UIElement* relativeTo) const;
    ui::Point GetPosition(const std::shared_ptr<UIElement>& relativeTo) const { return GetPosition(relativeTo.get()); }

private:
    ui::Point m_point;
};
using TappedRoutedEventArgs = GestureRoutedEventArgs;
using DoubleTappedRoutedEventArgs = GestureRoutedEventArgs;
using RightTappedRoutedEventArgs = GestureRoutedEventArgs;

class KeyRoutedEventArgs : public RoutedInputEventArgs {
public:
    KeyRoutedEventArgs(VirtualKey key, VirtualKeyModifiers modifiers, bool repeat = false)
        : m_key(key), m_modifiers(modifiers), m_repeat(repeat)
    {}
    VirtualKey Key() const { return m_key; }
    VirtualKey OriginalKey() const { return m_key; }
    VirtualKeyModifiers KeyModifiers() const { return m_modifiers; }
    bool IsRepeat() const { return m_repeat; }

private:
    VirtualKey m_key;
    VirtualKeyModifiers m_modifiers;
    bool m_repeat;
};

class CharacterReceivedRoutedEventArgs : public RoutedInputEventArgs {
public:
    explicit CharacterReceivedRoutedEventArgs(char16_t c) : m_char(c) {}
    char16_t Character() const { return m_char; }

private:
    char16_t m_char;
};

using FocusRoutedEventArgs = RoutedInputEventArgs;

template <class Args>
using RoutedHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const Args&)>;
using PointerEventHandler = RoutedHandler<PointerRoutedEventArgs>;
using TappedEventHandler = RoutedHandler<GestureRoutedEventArgs>;
using KeyEventHandler = RoutedHandler<KeyRoutedEventArgs>;
using FocusEventHandler = RoutedHandler<RoutedInputEventArgs>;
using CharacterReceivedHandler = RoutedHandler<CharacterReceivedRoutedEventArgs>;
using RoutedEventHandler = RoutedHandler<RoutedEventArgs>;

template <class Args>
using RoutedEvent = Event<const std::shared_ptr<DependencyObject>&, const Args&>;

// What an element keeps for input, created when it is first needed (most
// elements never listen to anything).
struct ElementInput {
    RoutedEvent<PointerRoutedEventArgs> PointerEntered, PointerExited, PointerPressed, PointerMoved, PointerReleased,
        PointerCaptureLost, PointerWheelChanged;
    RoutedEvent<GestureRoutedEventArgs> Tapped, DoubleTapped, RightTapped;
    RoutedEvent<KeyRoutedEventArgs> PreviewKeyDown, KeyDown, KeyUp;
    RoutedEvent<CharacterReceivedRoutedEventArgs> CharacterReceived;
    RoutedEvent<RoutedInputEventArgs> GotFocus, LostFocus;
    std::shared_ptr<FlyoutBase> ContextFlyout;
    // A control's own state while it is being used (a text box's editor, a
    // button's pressed flag), kept here so that the element classes stay plain.
    std::shared_ptr<void> Behaviour;
};

}  // namespace plat::ui
