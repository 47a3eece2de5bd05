/*
 * Drives a live window from inside the process: it finds elements in the visual tree and hands the
 * window Qt events built here. Every search starts at Root, which brings layout up to date first.
 * Mouse, key, wheel and composition input all ends in Send, which delivers the event and updates
 * the window before returning, so a caller can check the result on the next line. Larger gestures
 * are built from MoveTo, Press and Release, and the forms taking an element aim at the point
 * CenterOf gives.
 */
#include "platform/ui/Automation.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWheelEvent>

#include "platform/qt/QtText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FrameClock.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/detail/KeyMap.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui::automation {

namespace {

// Depth first, parents before children. A false from visit skips only that element's subtree; its
// siblings are still visited. The child count is read once per element, so visit must not add or
// remove children.
void Walk(UIElement& e, const std::function<bool(UIElement&)>& visit)
{
    if (!visit(e)) return;
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
        if (UIElement* c = e.VisualChild(i)) Walk(*c, visit);
}

std::shared_ptr<UIElement> FindFirst(Window& window, const std::function<bool(UIElement&)>& match)
{
    std::shared_ptr<UIElement> found;
    Walk(Root(window), [&](UIElement& e) {
        // Walk cannot be stopped outright, so after a match each remaining call returns false at
        // once, which keeps the first match and avoids descending further.
        if (found) return false;
        if (match(e)) found = e.SharedFromThis();
        return !found;
    });
    return found;
}

QWindow* Q(Window& window)
{
    return window.Impl().qwindow.get();
}

void Send(Window& window, QEvent& e)
{
    // sendEvent runs the handlers before it returns, unlike a posted event, so the event may live
    // on the caller's stack.
    QCoreApplication::sendEvent(Q(window), &e);
    window.UpdateNow();
}

// button is the one that changed and buttons those down after the event: a move passes NoButton
// with the held ones, a release passes its button with none held.
void SendMouse(Window& window, QEvent::Type type, Point p, Qt::MouseButton button, Qt::MouseButtons buttons,
               VirtualKeyModifiers mods)
{
    const QPointF local(p.X, p.Y);
    QMouseEvent e(type, local, Q(window)->mapToGlobal(local), button, buttons, keys::ToQt(mods));
    Send(window, e);
}

void SendKey(Window& window, QEvent::Type type, VirtualKey key, VirtualKeyModifiers mods, const QString& text)
{
    QKeyEvent e(type, keys::ToQtKey(key), keys::ToQt(mods), text);
    Send(window, e);
}

}  // namespace

UIElement& Root(Window& window)
{
    window.Impl().Layout();
    return *window.Impl().root;
}

std::shared_ptr<UIElement> FindByName(Window& window, std::u16string_view name)
{
    return FindFirst(window, [&](UIElement& e) {
        auto* fe = dynamic_cast<FrameworkElement*>(&e);
        return fe && fe->Name() == name;
    });
}

std::shared_ptr<UIElement> FindByText(Window& window, std::u16string_view text)
{
    return FindFirst(window, [&](UIElement& e) {
        if (auto* t = dynamic_cast<TextBlock*>(&e)) return t->Text() == text;
        if (auto* c = dynamic_cast<ContentControl*>(&e)) {
            // The pointer form of any_cast gives null when the content is not a string, where the
            // reference form would throw.
            auto* s = std::any_cast<std::u16string>(&c->Content());
            return s && *s == text;
        }
        return false;
    });
}

std::vector<std::shared_ptr<UIElement>> FindAllIf(Window& window, const std::function<bool(UIElement&)>& match)
{
    std::vector<std::shared_ptr<UIElement>> out;
    Walk(Root(window), [&](UIElement& e) {
        if (match(e)) out.push_back(e.SharedFromThis());
        // Always descends, so matches nested inside other matches are listed too.
        return true;
    });
    return out;
}

Point CenterOf(Window& window, const UIElement& element)
{
    window.Impl().Layout();
    // The centre is taken in the element's own space, then transformed: a 100 by 40 element starts
    // from (50, 20).
    return element.TransformToAncestor({element.RenderSize().Width / 2, element.RenderSize().Height / 2});
}

void MoveTo(Window& window, Point p, VirtualKeyModifiers mods)
{
    const auto& w = window.Impl();
    // Held buttons come from the window's own state, so a move between Press and Release arrives
    // as a drag.
    Qt::MouseButtons held;
    if (w.leftDown) held |= Qt::LeftButton;
    if (w.rightDown) held |= Qt::RightButton;
    SendMouse(window, QEvent::MouseMove, p, Qt::NoButton, held, mods);
}

void Press(Window& window, Point p, bool right, VirtualKeyModifiers mods)
{
    // The pointer arrives before the button goes down, as with a real mouse.
    MoveTo(window, p, mods);
    const Qt::MouseButton b = right ? Qt::RightButton : Qt::LeftButton;
    SendMouse(window, QEvent::MouseButtonPress, p, b, b, mods);
}

void Release(Window& window, Point p, bool right, VirtualKeyModifiers mods)
{
    SendMouse(window, QEvent::MouseButtonRelease, p, right ? Qt::RightButton : Qt::LeftButton, Qt::NoButton, mods);
}

void Click(Window& window, Point p, VirtualKeyModifiers mods)
{
    Press(window, p, false, mods);
    Release(window, p, false, mods);
}

void Click(Window& window, const UIElement& element, VirtualKeyModifiers mods)
{
    Click(window, CenterOf(window, element), mods);
}

void DoubleClick(Window& window, const UIElement& element)
{
    // The point is fixed before the first click, so the second lands there even if the first
    // shifts the layout. Both are plain press and release pairs; no separate double-click event is
    // sent.
    const Point p = CenterOf(window, element);
    Click(window, p);
    Click(window, p);
}

void RightClick(Window& window, Point p)
{
    Press(window, p, true);
    Release(window, p, true);
}

void RightClick(Window& window, const UIElement& element)
{
    RightClick(window, CenterOf(window, element));
}

void Hover(Window& window, const UIElement& element)
{
    MoveTo(window, CenterOf(window, element));
}

void Drag(Window& window, Point from, Point to)
{
    Press(window, from);
    // From X 0 to 100 the moves land on 25, 50, 75 and 100, so the pointer is already at the end
    // point when Release comes.
    for (int i = 1; i <= 4; ++i) MoveTo(window, {from.X + (to.X - from.X) * i / 4, from.Y + (to.Y - from.Y) * i / 4});
    Release(window, to);
}

void Scroll(Window& window, const UIElement& element, int delta)
{
    const Point p = CenterOf(window, element);
    const QPointF local(p.X, p.Y);
    // The pixel delta stays empty and delta goes in as the vertical angle: 240 is two notches in
    // one event.
    QWheelEvent e(local, Q(window)->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    Send(window, e);
}

void TypeText(Window& window, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n') {
            PressKey(window, VirtualKey::Enter);
            continue;
        }
        if (c == u'\t') {
            PressKey(window, VirtualKey::Tab);
            continue;
        }
        // A surrogate pair arrives as one key press carrying both halves.
        const std::size_t n = (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
        const QString s = qt::ToQString(text.substr(i, n));
        // Together with the loop's own increment this steps over the second half of a pair.
        i += n - 1;
        // Letters and digits carry their key as a keyboard would; other text has none.
        int key = 0;
        if (c >= u'a' && c <= u'z') key = Qt::Key_A + (c - u'a');
        else if (c >= u'A' && c <= u'Z') key = Qt::Key_A + (c - u'A');
        else if (c >= u'0' && c <= u'9') key = Qt::Key_0 + (c - u'0');
        // Both cases of a letter share one key, so 'c' and 'C' differ by Shift and text. Other
        // characters, '!' included, come without Shift.
        const auto mods = c >= u'A' && c <= u'Z' ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent down(QEvent::KeyPress, key, mods, s);
        Send(window, down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, s);
        Send(window, up);
    }
}

void PressKey(Window& window, VirtualKey key, VirtualKeyModifiers mods)
{
    QString text;
    // Enter and Tab carry their control character as text; other keys sent here carry none.
    if (key == VirtualKey::Enter) text = QStringLiteral("\r");
    if (key == VirtualKey::Tab) text = QStringLiteral("\t");
    SendKey(window, QEvent::KeyPress, key, mods, text);
    SendKey(window, QEvent::KeyRelease, key, mods, text);
}

void Compose(Window& window, std::u16string_view preedit)
{
    QInputMethodEvent e(qt::ToQString(preedit), {});
    Send(window, e);
}

void Commit(Window& window, std::u16string_view text)
{
    // The default event has an empty preedit, so committing also clears a composition left by
    // Compose.
    QInputMethodEvent e;
    e.setCommitString(qt::ToQString(text));
    Send(window, e);
}

void SetClipboardText(std::u16string_view text)
{
    QGuiApplication::clipboard()->setText(qt::ToQString(text));
}
std::u16string ClipboardText()
{
    return qt::FromQString(QGuiApplication::clipboard()->text());
}

void AdvanceTime(Window& window, std::chrono::milliseconds by)
{
    // The clock moves first so that the update sees the new time.
    FrameClock::Advance(by);
    window.UpdateNow();
}

bool Screenshot(Window& window, const std::string& path)
{
    return window.SaveScreenshot(path);
}

bool CaptureShown(Window& window, const std::string& path)
{
    // Nothing is laid out or painted beforehand, so the picture is whatever is on screen already.
    // A window without a screen, or a failed save, gives false.
    QScreen* screen = Q(window)->screen();
    if (!screen) return false;
    return screen->grabWindow(Q(window)->winId()).save(QString::fromStdString(path), "PNG");
}

}  // namespace plat::ui::automation
