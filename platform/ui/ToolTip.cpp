/*
 * Sets a tooltip's default chrome, with one set of colours for light and another for dark.
 */
#include "platform/ui/ToolTip.h"

#include "platform/ui/detail/ControlLook.h"

namespace plat::ui {

ToolTip::ToolTip()
{
    SetDefaultChrome(Color{255, 249, 249, 249}, kControlStroke, 1, 4, Thickness{8, 5, 8, 7}, Color{255, 44, 44, 44},
                     kControlStrokeDark);
}

}  // namespace plat::ui
