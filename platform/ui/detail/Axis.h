#pragma once
// Private to platform/ui: reading sizes and rectangles along an orientation,
// so that one layout routine serves both directions.
#include "platform/ui/Types.h"

namespace plat::ui::axis {

// "Primary" runs along the orientation, "secondary" across it.
inline double Primary(Size s, Orientation o)
{
    return o == Orientation::Horizontal ? s.Width : s.Height;
}
inline double Secondary(Size s, Orientation o)
{
    return o == Orientation::Horizontal ? s.Height : s.Width;
}
inline Size MakeSize(double primary, double secondary, Orientation o)
{
    return o == Orientation::Horizontal ? Size{primary, secondary} : Size{secondary, primary};
}
inline Rect MakeRect(double primaryPos, double secondaryPos, double primary, double secondary, Orientation o)
{
    return o == Orientation::Horizontal ? Rect{primaryPos, secondaryPos, primary, secondary}
                                        : Rect{secondaryPos, primaryPos, secondary, primary};
}

}  // namespace plat::ui::axis
