/*
 * Stores a brush's new opacity or colour and notifies only when the value really differs, so
 * setting an equal one costs no repaint.
 */
#include "platform/ui/Brush.h"

namespace plat::ui {

void Brush::Opacity(double value)
{
    if (m_opacity == value) return;
    m_opacity = value;
    NotifyChanged();
}

void SolidColorBrush::Color(ui::Color value)
{
    if (m_color == value) return;
    m_color = value;
    NotifyChanged();
}

}  // namespace plat::ui
