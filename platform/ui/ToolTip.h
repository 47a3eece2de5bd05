#pragma once
// ToolTip and ToolTipService: the tip's surface and its attachment to an
// element; showing it on hover is the live window's part (Popup.cpp).
#include <memory>

#include "platform/ui/Control.h"

namespace plat::ui {

class ToolTip : public ContentControl {
public:
    ToolTip();
    std::u16string_view TypeName() const override { return u"ToolTip"; }
};

class ToolTipService {
public:
    // A string or an element (a ToolTip or any content); shown by the live window on hover.
    static void SetToolTip(const std::shared_ptr<UIElement>& e, Object tip)
    {
        e->MutableAttached().ToolTip = std::move(tip);
    }
    static Object GetToolTip(const std::shared_ptr<UIElement>& e) { return e->Attached().ToolTip; }
};

}  // namespace plat::ui
