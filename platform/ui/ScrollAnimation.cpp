// Animated ChangeView and StartBringIntoView. A glide lasts 250 ms with an
// ease-out curve; every frame moves the view with IsIntermediate set, and the
// last one lands on the target with IsIntermediate clear.
#include <cmath>
#include <map>

#include "platform/ui/FrameClock.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/detail/ScrollAnimation.h"
#include "platform/ui/detail/WindowImpl.h"

#include "platform/core/Clock.h"

namespace plat::ui {

namespace {
constexpr std::int64_t kGlideNs = 250'000'000;

struct Glide {
    int token = 0;
};
// Holds the running glides, at most one per viewer; a function-local static is created on first
// use.
std::map<const ScrollViewer*, Glide>& Glides()
{
    static std::map<const ScrollViewer*, Glide> glides;
    return glides;
}
}  // namespace

// False means no glide was started and the caller has to move the view itself.
bool AnimateScroll(ScrollViewer& sv, Point target)
{
    if (!WindowOf(sv)) return false;
    const Point from{sv.HorizontalOffset(), sv.VerticalOffset()};
    if (from == target) return false;
    // The old glide goes first, or two would move the same view.
    CancelScrollAnimation(sv);
    const std::int64_t start = SteadyNowNs();
    std::weak_ptr<UIElement> weak = sv.SharedFromThis();
    const ScrollViewer* key = &sv;
    // The callback reaches the viewer only through the weak pointer; key serves for the map lookup
    // and is never dereferenced.
    Glides()[key].token = FrameClock::Subscribe([weak, key, from, target, start](std::int64_t now) {
        auto e = std::static_pointer_cast<ScrollViewer>(weak.lock());
        if (!e) {
            Glides().erase(key);
            return false;
        }
        // Clamping keeps a frame time before start from giving negative progress.
        const double p = std::clamp(static_cast<double>(now - start) / kGlideNs, 0.0, 1.0);
        if (p >= 1) {
            // Erased before MoveView, because a ViewChanged handler may start a new glide whose
            // entry must survive.
            Glides().erase(key);
            e->MoveView(target, false);
            return false;
        }
        // Halfway through, eased is 0.875: a glide from 0 to 200 is already at 175.
        const double eased = 1 - std::pow(1 - p, 3);
        e->MoveView({from.X + (target.X - from.X) * eased, from.Y + (target.Y - from.Y) * eased}, true);
        return true;
    });
    return true;
}

void CancelScrollAnimation(ScrollViewer& sv)
{
    auto it = Glides().find(&sv);
    if (it == Glides().end()) return;
    FrameClock::Unsubscribe(it->second.token);
    Glides().erase(it);
}

void UIElement::StartBringIntoView()
{
    // Each scroll viewer above the element scrolls just enough to show it.
    UpdateLayout();
    for (UIElement* p = Parent(); p; p = p->Parent()) {
        auto* sv = dynamic_cast<ScrollViewer*>(p);
        if (!sv || !sv->Content()) continue;
        // Content coordinates don't change with scrolling, so they compare directly with the
        // offsets.
        const Point topLeft = TransformToAncestor({0, 0}, sv->Content().get());
        const double top = topLeft.Y, bottom = top + RenderSize().Height;
        const double left = topLeft.X, right = left + RenderSize().Width;
        double y = sv->VerticalOffset(), x = sv->HorizontalOffset();
        // With a viewport of 300 at offset 0, an element from 500 to 540 gives 240, just enough to
        // show its bottom. One from 500 to 900 gives 500, as min() prefers the top edge when it
        // cannot fit.
        if (top < y) y = top;
        else if (bottom > y + sv->ViewportHeight()) y = std::min(top, bottom - sv->ViewportHeight());
        if (left < x) x = left;
        else if (right > x + sv->ViewportWidth()) x = std::min(left, right - sv->ViewportWidth());
        sv->ChangeView(&x, &y, nullptr, false);
        return;
    }
}

}  // namespace plat::ui
