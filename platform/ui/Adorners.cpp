/*
 * Draws the marks that lie over the window's content: the hover and press tint, the selection of a
 * text block, the focused text box's selection, composition and caret, and the keyboard focus
 * rectangle. Present picks the marked elements from the window's state, and both OnRender and
 * PresentRects go by its answer, so painting and damage agree. Damage joins those rectangles with
 * the ones earlier frames left in m_onScreen, and PaintedToWindow brings that list up to date once
 * a region has been painted. While a text input has the focus, a frame clock subscription asks for
 * a repaint when the caret's blink phase flips.
 */
#include "platform/ui/detail/Adorners.h"

#include <QPen>
#include <QRegion>
#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FrameClock.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/detail/RenderContext.h"
#include "platform/ui/detail/TextEditor.h"
#include "platform/ui/detail/TextSelection.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui {

namespace {
// Half a blink: the caret shows for 530 ms after the editor's movedNs, hides for the next 530 ms,
// and so on.
constexpr std::int64_t kBlinkNs = 530'000'000;

QRectF ToQ(const Rect& r)
{
    return QRectF(r.X, r.Y, r.Width, r.Height);
}

// Rectangles that don't meet give a zero width or height, never a negative one: {0, 0, 10, 10} and
// {20, 0, 5, 5} give {20, 0, 0, 5}.
Rect Intersect(const Rect& a, const Rect& b)
{
    const double l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
    const double r = std::min(a.Right(), b.Right()), bt = std::min(a.Bottom(), b.Bottom());
    return {l, t, std::max(0.0, r - l), std::max(0.0, bt - t)};
}

// The top left radius stands for all four corners; an element that is no Control gets 4.
double Radius(const UIElement& e)
{
    if (auto* c = dynamic_cast<const Control*>(&e)) return c->CornerRadius().TopLeft;
    return 4;
}

// Whether the window shows e: it is in the window's tree, and neither it nor
// any element above it is collapsed.
bool ShownIn(const WindowImpl& w, const UIElement* e)
{
    if (!e) return false;
    for (; e->Parent(); e = e->Parent())
        if (e->Visibility() != Visibility::Visible) return false;
    // An element taken out of the tree ends the walk at some other top, so it counts as not shown.
    return e == w.root.get();
}

// The window pixels an adorner over r may touch (the focus rectangle is drawn outside).
QRect AdornerArea(const Rect& r)
{
    // Rounds outward to whole pixels before widening: x 10.5 with width 20 covers 10 to 31, then 6
    // to 35. The focus rectangle reaches 3 beyond the control, so a smaller margin than that would
    // leave traces of it behind.
    return ToQ(r).toAlignedRect().adjusted(-4, -4, 4, 4);
}
}  // namespace

// The upright box around the transformed rectangle. All four corners are needed, since under a
// rotation any of them can be the outermost: 10 by 4 turned by 90 degrees becomes 4 by 10.
Rect ToWindowBounds(const UIElement& e, const Rect& local)
{
    const Point c[] = {e.TransformToAncestor({local.X, local.Y}), e.TransformToAncestor({local.Right(), local.Y}),
                       e.TransformToAncestor({local.X, local.Bottom()}),
                       e.TransformToAncestor({local.Right(), local.Bottom()})};
    double l = c[0].X, t = c[0].Y, rt = c[0].X, b = c[0].Y;
    for (const Point& p : c) {
        l = std::min(l, p.X);
        t = std::min(t, p.Y);
        rt = std::max(rt, p.X);
        b = std::max(b, p.Y);
    }
    return {l, t, rt - l, b - t};
}

Rect WindowRect(const UIElement& e, bool clip)
{
    Rect r = ToWindowBounds(e, {0, 0, e.RenderSize().Width, e.RenderSize().Height});
    if (!clip) return r;
    for (const UIElement* p = e.Parent(); p; p = p->Parent())
        if (auto* sv = dynamic_cast<const ScrollViewer*>(p)) {
            // The viewport starts inside the padding. Nested scroll viewers each cut the rectangle
            // further, so one scrolled wholly out of view ends up with no area.
            const Point o = sv->TransformToAncestor({sv->Padding().Left, sv->Padding().Top});
            r = Intersect(r, {o.X, o.Y, sv->ViewportWidth(), sv->ViewportHeight()});
        }
    return r;
}

// The search starts at e itself and the nearest match wins. A disabled button ends it with null,
// so the list item around such a button is not tinted in its place.
UIElement* InteractiveAncestor(UIElement* e)
{
    for (UIElement* x = e; x; x = x->Parent()) {
        if (auto* b = dynamic_cast<ButtonBase*>(x)) return b->IsEnabled() ? x : nullptr;
        // An item of a list: the child of the list's panel.
        if (x->Parent() && x->Parent()->Parent() && dynamic_cast<ListViewBase*>(x->Parent()->Parent()) &&
            dynamic_cast<Panel*>(x->Parent()))
            return x;
    }
    return nullptr;
}

AdornerLayer::~AdornerLayer()
{
    // The subscribed callback captures this, so it must not outlive the layer.
    if (m_blinkToken) FrameClock::Unsubscribe(m_blinkToken);
}

void AdornerLayer::FocusChanged()
{
    auto focused = m_window.focused.lock();
    const bool text = focused && edit::AsTextInput(focused.get());
    if (text && !m_blinkToken) {
        // The focused box is looked up on each tick instead of being captured, so one subscription
        // serves when the focus moves straight from one text box to another.
        m_blinkToken = FrameClock::Subscribe([this](std::int64_t now) {
            auto f = m_window.focused.lock();
            auto* box = f ? edit::AsTextInput(f.get()) : nullptr;
            if (!box) {
                // The callback ends its own subscription here, so the token is cleared too;
                // otherwise the next FocusChanged would take the blink for running and not
                // subscribe.
                m_blinkToken = 0;
                return false;
            }
            // An even count of half blinks means shown: 600 ms after the move gives 1, hidden;
            // 1200 ms gives 2, shown. Only a difference from what OnRender last drew costs a
            // repaint.
            const bool shown = ((now - edit::EditorFor(*box).movedNs) / kBlinkNs) % 2 == 0;
            if (shown != m_caretShown) InvalidateVisual();
            return true;
        });
    } else if (!text && m_blinkToken) {
        FrameClock::Unsubscribe(m_blinkToken);
        m_blinkToken = 0;
    }
    // Needed for every change, not just text boxes: the old focus mark has to go and the new one
    // has to appear.
    InvalidateVisual();
}

AdornerLayer::Targets AdornerLayer::Present() const
{
    Targets t;
    UIElement* hovered = m_window.hoverChain.empty() ? nullptr : m_window.hoverChain.front().lock().get();
    // A control that something has covered since the pointer last moved (an
    // overlay its own click opened) is not under the pointer any more: its
    // tint would be drawn over what covers it.
    UIElement* target = InteractiveAncestor(hovered);
    if (target && InteractiveAncestor(m_window.HitTest(m_window.lastPoint)) != target) target = nullptr;
    if (ShownIn(m_window, target)) {
        auto pressed = m_window.pressedOn.lock();
        t.hovered = target;
        // Both sides are mapped to their interactive ancestor, so a press on a button's inner
        // element counts for the button. A press that began on one control does not darken another
        // one the pointer is dragged to.
        t.pressed = m_window.leftDown && pressed && InteractiveAncestor(pressed.get()) == target;
    }
    if (auto s = m_window.selectedBlock.lock(); ShownIn(m_window, s.get()))
        t.selected = static_cast<TextBlock*>(s.get());
    if (auto f = m_window.focused.lock(); ShownIn(m_window, f.get())) t.focused = f.get();
    return t;
}

// The clipping must match OnRender's: hover is cut to the scroll viewports there, focus is not. A
// rectangle smaller than what is drawn would leave stale pixels.
std::vector<Rect> AdornerLayer::PresentRects() const
{
    const Targets t = Present();
    std::vector<Rect> out;
    if (t.hovered) out.push_back(WindowRect(*t.hovered));
    if (t.selected) out.push_back(WindowRect(*t.selected, false));
    if (t.focused) out.push_back(WindowRect(*t.focused, false));
    return out;
}

// Old and new places together: when the hover moves from one button to another, the first area is
// repainted to remove the tint and the second to show it.
QRegion AdornerLayer::Damage() const
{
    QRegion out;
    for (const Rect& r : m_onScreen) out += AdornerArea(r);
    for (const Rect& r : PresentRects()) out += AdornerArea(r);
    return out;
}

void AdornerLayer::PaintedToWindow(const QRegion& region)
{
    // An area the frame did not wholly repaint may still show what an earlier
    // frame drew there, so it stays until a frame covers it.
    std::erase_if(m_onScreen, [&](const Rect& r) { return (QRegion(AdornerArea(r)) - region).isEmpty(); });
    // Runs after the removal above, so a mark that is still present is listed again with its
    // current rectangle. Touching the region is enough to be listed, as part of the mark may now
    // be on screen; the search keeps duplicates out.
    for (const Rect& r : PresentRects())
        if (region.intersects(AdornerArea(r)) && std::find(m_onScreen.begin(), m_onScreen.end(), r) == m_onScreen.end())
            m_onScreen.push_back(r);
}

void AdornerLayer::OnRender(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    p.save();
    const Targets t = Present();
    // Hover and press: a light tint over the control, darker while pressed.
    if (t.hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, t.pressed ? 22 : 10));
        const double radius = Radius(*t.hovered);
        p.drawRoundedRect(ToQ(WindowRect(*t.hovered)), radius, radius);
    }

    // Selected text of a TextBlock.
    if (TextBlock* block = t.selected) {
        const Point o = block->TransformToAncestor({0, 0});
        for (const Rect& r : textsel::Rects(*block))
            p.fillRect(QRectF(o.X + r.X, o.Y + r.Y, r.Width, r.Height), QColor(0, 95, 184, 80));
    }

    if (UIElement* focused = t.focused) {
        const Rect r = WindowRect(*focused, false);
        if (auto* box = edit::AsTextInput(focused)) {
            // The focused text box: the selection, the composition and the caret
            // (its focused border is its own chrome, from its resources).
            const QTransform saved = p.worldTransform();
            // The editor's rectangles are in the box's own coordinates, so the painter moves to
            // the box's origin. The clip is set after the move, in the same coordinates, and keeps
            // text scrolled out of the box from being marked outside it.
            const Point o = focused->TransformToAncestor({0, 0});
            p.translate(o.X, o.Y);
            p.setClipRect(QRectF(0, 0, focused->RenderSize().Width, focused->RenderSize().Height));
            for (const Rect& s : edit::SelectionRects(*box)) p.fillRect(ToQ(s), QColor(0, 95, 184, 80));
            for (const Rect& s : edit::PreeditRects(*box))
                p.fillRect(QRectF(s.X, s.Bottom() - 1, s.Width, 1), Qt::black);
            // Same formula as the blink callback, which compares its result with the phase stored
            // here to notice the next flip.
            m_caretShown = ((SteadyNowNs() - edit::EditorFor(*box).movedNs) / kBlinkNs) % 2 == 0;
            if (m_caretShown) p.fillRect(ToQ(edit::CaretRect(*box)), Qt::black);
            p.setClipping(false);
            p.setWorldTransform(saved);
        } else if (m_window.focusState == FocusState::Keyboard) {
            // The outline lies 2 outside the control and its pen is 2 wide, so it covers the band
            // from 1 to 3 beyond the edge. The radius grows by the same 2 to keep the corners
            // parallel.
            const double radius = Radius(*focused) + 2;
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(ToQ(r).adjusted(-2, -2, 2, 2), radius, radius);
        }
    }
    p.restore();
}

// Without a focused text input the state goes back as constructed. Otherwise the caret is given in
// window coordinates: its corner goes through the transforms, its size stays as it is.
adorn::ImeState adorn::QueryIme(WindowImpl& w)
{
    ImeState s;
    auto focused = w.focused.lock();
    auto* box = focused ? edit::AsTextInput(focused.get()) : nullptr;
    if (!box) return s;
    s.enabled = true;
    const Rect c = edit::CaretRect(*box);
    const Point o = focused->TransformToAncestor({c.X, c.Y});
    s.caret = {o.X, o.Y, c.Width, c.Height};
    // For passwords the input method is asked to hide the text, not to store it and not to predict
    // from it.
    if (dynamic_cast<PasswordBox*>(box))
        s.hints = static_cast<int>(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return s;
}

}  // namespace plat::ui
