/*
 * Works out a progress ring's angle from the steady clock and keeps the ring repainting through a
 * frame callback, which goes on while the ring is active, indeterminate, in a window and visible
 * along with its ancestors.
 */
#include "platform/ui/detail/Spin.h"

#include <set>

#include "platform/core/Clock.h"
#include "platform/ui/FrameClock.h"
#include "platform/ui/Progress.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui {

double SpinAngle(ProgressRing& ring)
{
    // One entry per running callback, so repeated calls do not subscribe a ring twice. The
    // pointers are only compared, never followed.
    static std::set<const ProgressRing*> turning;
    if (!turning.count(&ring) && WindowOf(ring)) {
        turning.insert(&ring);
        std::weak_ptr<UIElement> weak = ring.SharedFromThis();
        const ProgressRing* key = &ring;
        FrameClock::Subscribe([weak, key](std::int64_t) {
            auto r = std::static_pointer_cast<ProgressRing>(weak.lock());
            bool keep = r && r->IsActive() && r->IsIndeterminate() && WindowOf(*r);
            for (const UIElement* e = r.get(); keep && e; e = e->Parent())
                keep = e->Visibility() == Visibility::Visible;
            if (keep) r->InvalidateVisual();
            else turning.erase(key);
            return keep;
        });
    }
    // One turn a second: 250 ms gives 90 degrees.
    return static_cast<double>(SteadyNowMs() % 1000) * 0.36;
}

}  // namespace plat::ui
