#pragma once
// Whether a part of the window shows whole, read from the bounds the last
// layout gave its elements (not from pixels): every visible child stays inside
// its parent, and no two siblings cross. A sibling wholly inside another is a
// layer (a shade over a picture, a mark over its tile) and is not a crossing;
// what a scroll viewer holds may run past its viewport.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "platform/ui/Border.h"
#include "platform/ui/Brush.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FrameworkElement.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/UIElement.h"
#include "platform/ui/Viewbox.h"

namespace veltra::test {

namespace layout_bounds {

// A pixel either way is rounding or a deliberate hairline overhang (a
// presence dot over its avatar's corner), not a fault.
constexpr double kSlack = 1.0;

inline plat::ui::Rect Union(const plat::ui::Rect& a, const plat::ui::Rect& b)
{
    const double l = std::min(a.X, b.X), t = std::min(a.Y, b.Y);
    return {l, t, std::max(a.Right(), b.Right()) - l, std::max(a.Bottom(), b.Bottom()) - t};
}

inline bool Paints(const std::shared_ptr<plat::ui::Brush>& brush)
{
    if (!brush) return false;
    auto* solid = dynamic_cast<const plat::ui::SolidColorBrush*>(brush.get());
    return !solid || solid->Color().A != 0;
}

inline bool Shows(const plat::ui::UIElement& e)
{
    const plat::ui::Size s = e.RenderSize();
    return e.Visibility() == plat::ui::Visibility::Visible && s.Width > 0.5 && s.Height > 0.5;
}

// The box an element takes in its parent's coordinates: its arranged size,
// cut to the most it may show.
inline plat::ui::Rect BoxInParent(const plat::ui::UIElement& e)
{
    plat::ui::Size size = e.RenderSize();
    if (auto* fe = dynamic_cast<const plat::ui::FrameworkElement*>(&e)) {
        if (!std::isnan(fe->Width())) size.Width = std::min(size.Width, fe->Width());
        if (!std::isnan(fe->Height())) size.Height = std::min(size.Height, fe->Height());
        size.Width = std::min(size.Width, fe->MaxWidth());
        size.Height = std::min(size.Height, fe->MaxHeight());
    }
    return {e.VisualOffset().X, e.VisualOffset().Y, size.Width, size.Height};
}

// What an element really covers, in its parent's coordinates: a text its
// lines (a stretched TextBlock is wider than its words), a panel or border
// that paints nothing what its children cover, anything else its box.
inline plat::ui::Rect InkInParent(const plat::ui::UIElement& e)
{
    const plat::ui::Rect box = BoxInParent(e);
    if (auto* t = dynamic_cast<const plat::ui::TextBlock*>(&e)) {
        // Text wider than its slot keeps its box (it is cut); otherwise what it measured.
        const plat::ui::Thickness m = t->Margin();
        const plat::ui::Rect slot = t->LayoutSlot();
        const double w = box.Width > slot.Width - m.Left - m.Right + kSlack
                             ? box.Width
                             : std::min(box.Width, t->DesiredSize().Width - m.Left - m.Right);
        const double h = box.Height > slot.Height - m.Top - m.Bottom + kSlack
                             ? box.Height
                             : std::min(box.Height, t->DesiredSize().Height - m.Top - m.Bottom);
        return {box.X, box.Y, std::max(0.0, w), std::max(0.0, h)};
    }
    bool paints = true;
    if (auto* p = dynamic_cast<const plat::ui::Panel*>(&e))
        paints = Paints(p->Background()) || p->BorderThickness() != plat::ui::Thickness{};
    else if (auto* b = dynamic_cast<const plat::ui::Border*>(&e))
        paints = Paints(b->Background()) || b->BorderThickness() != plat::ui::Thickness{};
    if (paints) return box;
    bool any = false;
    plat::ui::Rect ink{};
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i) {
        const plat::ui::UIElement* c = e.VisualChild(i);
        if (!c || !Shows(*c)) continue;
        plat::ui::Rect r = InkInParent(*c);
        r.X += box.X;
        r.Y += box.Y;
        ink = any ? Union(ink, r) : r;
        any = true;
    }
    return any ? ink : plat::ui::Rect{box.X, box.Y, 0, 0};
}

inline bool Inside(const plat::ui::Rect& inner, const plat::ui::Rect& outer)
{
    return inner.X >= outer.X - kSlack && inner.Y >= outer.Y - kSlack && inner.Right() <= outer.Right() + kSlack &&
           inner.Bottom() <= outer.Bottom() + kSlack;
}

inline bool Cross(const plat::ui::Rect& a, const plat::ui::Rect& b)
{
    const double w = std::min(a.Right(), b.Right()) - std::max(a.X, b.X);
    const double h = std::min(a.Bottom(), b.Bottom()) - std::max(a.Y, b.Y);
    return w > kSlack && h > kSlack && !Inside(a, b) && !Inside(b, a);
}

// "TextBlock "发消息" [x,y wxh]" or "Grid #Name [...]", for the message of a failed check.
inline std::string Describe(const plat::ui::UIElement& e)
{
    std::string out = plat::Utf16ToUtf8(std::u16string(e.TypeName()));
    if (auto* t = dynamic_cast<const plat::ui::TextBlock*>(&e)) out += " \"" + plat::Utf16ToUtf8(t->Text()) + "\"";
    else if (auto* fe = dynamic_cast<const plat::ui::FrameworkElement*>(&e); fe && !fe->Name().empty())
        out += " #" + plat::Utf16ToUtf8(fe->Name());
    const plat::ui::Rect r = InkInParent(e);
    std::ostringstream box;
    box << " [" << r.X << "," << r.Y << " " << r.Width << "x" << r.Height << "]";
    return out + box.str();
}

// A readable path to an element: its ancestors up to the checked root.
inline std::string PathOf(const plat::ui::UIElement& e, const plat::ui::UIElement& root)
{
    std::string path = Describe(e);
    for (const plat::ui::UIElement* p = e.Parent(); p && p != &root; p = p->Parent())
        path = plat::Utf16ToUtf8(std::u16string(p->TypeName())) + " > " + path;
    return path;
}

inline bool HasNegativeMargin(const plat::ui::UIElement& e)
{
    auto* fe = dynamic_cast<const plat::ui::FrameworkElement*>(&e);
    if (!fe) return false;
    const plat::ui::Thickness m = fe->Margin();
    return m.Left < -kSlack || m.Top < -kSlack || m.Right < -kSlack || m.Bottom < -kSlack;
}

inline void Check(plat::ui::UIElement& e, plat::ui::UIElement& root, std::vector<std::string>& out)
{
    // A drawing (an icon's shapes on a canvas, scaled by a view box) overlaps by design.
    if (dynamic_cast<plat::ui::Viewbox*>(&e) || dynamic_cast<plat::ui::Canvas*>(&e)) return;
    std::vector<plat::ui::UIElement*> shown;
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
        if (plat::ui::UIElement* c = e.VisualChild(i); c && Shows(*c)) shown.push_back(c);
    const plat::ui::Rect own{0, 0, e.RenderSize().Width, e.RenderSize().Height};
    const bool scrolls = dynamic_cast<plat::ui::ScrollViewer*>(&e) != nullptr;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        plat::ui::UIElement& c = *shown[i];
        const plat::ui::Rect ink = InkInParent(c);
        // What a scroll viewer holds may run past its viewport; a negative
        // margin places an element outside on purpose.
        if (!scrolls && !HasNegativeMargin(c) && !Inside(ink, own))
            out.push_back("leaves its parent: " + PathOf(c, root));
        // Decorations that take no input (a badge on a button's corner) may lie over a sibling.
        if (c.IsHitTestVisible())
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                if (shown[j]->IsHitTestVisible() && Cross(ink, InkInParent(*shown[j])))
                    out.push_back("crosses " + Describe(*shown[j]) + ": " + PathOf(c, root));
        Check(c, root, out);
    }
}

}  // namespace layout_bounds

// What overlaps or is cut below root after the last layout, one line each;
// empty when everything shows whole.
inline std::vector<std::string> LayoutMisfits(plat::ui::UIElement& root)
{
    std::vector<std::string> out;
    layout_bounds::Check(root, root, out);
    return out;
}

// For EXPECT_EQ(Joined(LayoutMisfits(page)), ""): every misfit on its own line.
inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace veltra::test
