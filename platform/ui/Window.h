#pragma once
// The top-level window: a real desktop window that lays out and paints its
// Content, routes the mouse, keyboard and input method through the element
// tree, and hosts popups (flyouts, tooltips, one content dialog). AppWindow
// carries what the platform keeps outside the XAML content: size, icon,
// title-bar colours and the dark-title-bar request (window managers draw the
// decorations here, so those are kept as state for the client and its tests).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Event.h"
#include "platform/ui/RoutedEvents.h"
#include "platform/ui/Types.h"

namespace plat::ui {

class UIElement;
class Window;
struct WindowImpl;

struct SizeInt32 {
    int Width = 0, Height = 0;
    friend bool operator==(const SizeInt32&, const SizeInt32&) = default;
};

enum class WindowActivationState { CodeActivated, Deactivated, PointerActivated };

class WindowActivatedEventArgs {
public:
    explicit WindowActivatedEventArgs(ui::WindowActivationState state) : m_state(state) {}
    ui::WindowActivationState WindowActivationState() const { return m_state; }

private:
    ui::WindowActivationState m_state;
};

struct WindowEventArgs {
    mutable bool Handled = false;
};

// Title-bar colours; unset means the system's.
class AppWindowTitleBar {
public:
#define PLAT_UI_TITLE_COLOR(Name)     \
    std::optional<Color> Name() const \
    {                                 \
        return m_##Name;              \
    }                                 \
    void Name(std::optional<Color> v) \
    {                                 \
        m_##Name = v;                 \
    }
    PLAT_UI_TITLE_COLOR(BackgroundColor)
    PLAT_UI_TITLE_COLOR(InactiveBackgroundColor)
    PLAT_UI_TITLE_COLOR(ForegroundColor)
    PLAT_UI_TITLE_COLOR(InactiveForegroundColor)
    PLAT_UI_TITLE_COLOR(ButtonBackgroundColor)
    PLAT_UI_TITLE_COLOR(ButtonInactiveBackgroundColor)
    PLAT_UI_TITLE_COLOR(ButtonForegroundColor)
    PLAT_UI_TITLE_COLOR(ButtonInactiveForegroundColor)
    PLAT_UI_TITLE_COLOR(ButtonHoverBackgroundColor)
    PLAT_UI_TITLE_COLOR(ButtonHoverForegroundColor)
    PLAT_UI_TITLE_COLOR(ButtonPressedBackgroundColor)
    PLAT_UI_TITLE_COLOR(ButtonPressedForegroundColor)
#undef PLAT_UI_TITLE_COLOR

private:
    std::optional<Color> m_BackgroundColor, m_InactiveBackgroundColor, m_ForegroundColor, m_InactiveForegroundColor,
        m_ButtonBackgroundColor, m_ButtonInactiveBackgroundColor, m_ButtonForegroundColor,
        m_ButtonInactiveForegroundColor, m_ButtonHoverBackgroundColor, m_ButtonHoverForegroundColor,
        m_ButtonPressedBackgroundColor, m_ButtonPressedForegroundColor;
};

class AppWindow {
public:
    explicit AppWindow(WindowImpl& window) : m_window(window) {}
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    std::u16string Title() const;
    void Title(std::u16string value);
    // In layout units (device-independent pixels).
    void Resize(SizeInt32 size);
    SizeInt32 Size() const;
    // The icon from an image file (PNG, ICO, ...) or encoded image bytes; false when unreadable.
    bool SetIcon(const std::u16string& path);
    bool SetIconFromBytes(const std::vector<std::uint8_t>& encodedImage);
    bool HasIcon() const;
    // The largest picture the icon holds, in pixels; 0 × 0 without an icon.
    SizeInt32 IconSize() const;
    AppWindowTitleBar& TitleBar() { return m_titleBar; }
    // The immersive dark-mode request of the title bar.
    void UseDarkTitleBar(bool dark) { m_darkTitleBar = dark; }
    bool IsDarkTitleBar() const { return m_darkTitleBar; }

    void Show();
    void Hide();
    // On a desktop that cannot minimise (no window manager) the window hides;
    // Restore shows it again.
    void Minimize();
    void Restore();
    // Raises the window above others and asks for the input focus.
    void BringToFront();
    bool IsMinimized() const;
    // Whether this window is the active one (has the keyboard focus of the desktop).
    bool IsForeground() const;
    // Tests: the answer of IsForeground (a virtual display has no reliable
    // active window); nothing asks the desktop again.
    void SetForegroundForTesting(std::optional<bool> foreground) { m_foregroundForTesting = foreground; }
    bool IsVisible() const;
    // Asks the desktop to mark the window (its taskbar entry) until the user
    // activates it, as a flash that lasts until the window comes to the front.
    void RequestAttention();
    // How often attention was requested (tests).
    int AttentionRequests() const { return m_attentionRequests; }

private:
    WindowImpl& m_window;
    AppWindowTitleBar m_titleBar;
    bool m_darkTitleBar = false;
    std::optional<bool> m_foregroundForTesting;
    int m_attentionRequests = 0;
};

// What flyouts and dialogs open over: the window's popup layer.
class XamlRoot {
public:
    explicit XamlRoot(WindowImpl& window) : m_window(window) {}
    ui::Size Size() const;
    double RasterizationScale() const;
    std::shared_ptr<UIElement> Content() const;
    WindowImpl& Host() const { return m_window; }

private:
    WindowImpl& m_window;
};

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    std::shared_ptr<UIElement> Content() const;
    void Content(std::shared_ptr<UIElement> value);
    std::u16string Title() const;
    void Title(std::u16string value);
    ui::AppWindow& AppWindow();
    std::shared_ptr<ui::XamlRoot> XamlRoot() const;
    // Shows the window and makes it the active one.
    void Activate();
    // Closes the window; closing the last one ends the application's loop.
    void Close();
    bool IsClosed() const;
    // An opaque native id (non-zero while the window exists).
    std::uintptr_t WindowHandle() const;

    using ActivatedHandler = std::function<void(const std::shared_ptr<void>&, const WindowActivatedEventArgs&)>;
    event_token Activated(ActivatedHandler h);
    void Activated(event_token t);
    using ClosedHandler = std::function<void(const std::shared_ptr<void>&, const WindowEventArgs&)>;
    event_token Closed(ClosedHandler h);
    void Closed(event_token t);
    using SizeChangedHandler = std::function<void(const std::shared_ptr<void>&, ui::Size)>;
    event_token SizeChanged(SizeChangedHandler h);
    void SizeChanged(event_token t);

    // Lays out and paints now if anything changed (tests and automation call it;
    // a shown window does it on its own frame callbacks).
    void UpdateNow();
    // Paints the whole window into a PNG at the screen's scale; false when the file cannot be written.
    bool SaveScreenshot(const std::string& path) const;
    // The mouse cursor the window shows now (for the text and link areas).
    CoreCursorType CurrentCursor() const;
    // Layout units to device pixels on the window's screen.
    double RasterizationScale() const;

    // The window showing an element, or null.
    static Window* ForElement(const UIElement& element);
    WindowImpl& Impl() { return *m_impl; }

private:
    std::unique_ptr<WindowImpl> m_impl;
};

}  // namespace plat::ui
