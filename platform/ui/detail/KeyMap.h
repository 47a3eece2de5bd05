/*
 * Translates keys and modifiers in both directions. Letters, digits and F1 to F12 are converted by
 * offset within their ranges, and the remaining keys by a search of one table that both directions
 * share. The two directions are not exact inverses, since several Qt keys can map to one virtual
 * key.
 */
#pragma once
// Private to platform/ui: Qt keys and modifiers as the platform's virtual keys.
#include <Qt>

#include "platform/ui/RoutedEvents.h"

namespace plat::ui::keys {

// Modifiers other than Control, Alt and Shift are dropped, so a trip through ToQt does not bring
// them back.
inline VirtualKeyModifiers FromQt(Qt::KeyboardModifiers m)
{
    int out = 0;
    if (m & Qt::ControlModifier) out |= static_cast<int>(VirtualKeyModifiers::Control);
    if (m & Qt::AltModifier) out |= static_cast<int>(VirtualKeyModifiers::Menu);
    if (m & Qt::ShiftModifier) out |= static_cast<int>(VirtualKeyModifiers::Shift);
    return static_cast<VirtualKeyModifiers>(out);
}

inline Qt::KeyboardModifiers ToQt(VirtualKeyModifiers m)
{
    Qt::KeyboardModifiers out;
    if (Has(m, VirtualKeyModifiers::Control)) out |= Qt::ControlModifier;
    if (Has(m, VirtualKeyModifiers::Menu)) out |= Qt::AltModifier;
    if (Has(m, VirtualKeyModifiers::Shift)) out |= Qt::ShiftModifier;
    return out;
}

struct KeyPair {
    int qt;
    VirtualKey vk;
};
// Row order matters to ToQtKey, which takes the first match: Tab must stay before Backtab and
// Return before Enter, so that Tab gives Key_Tab and Enter gives Key_Return.
inline constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VirtualKey::Back},  {Qt::Key_Tab, VirtualKey::Tab},
    {Qt::Key_Backtab, VirtualKey::Tab},     {Qt::Key_Return, VirtualKey::Enter},
    {Qt::Key_Enter, VirtualKey::Enter},     {Qt::Key_Shift, VirtualKey::Shift},
    {Qt::Key_Control, VirtualKey::Control}, {Qt::Key_Alt, VirtualKey::Menu},
    {Qt::Key_Escape, VirtualKey::Escape},   {Qt::Key_Space, VirtualKey::Space},
    {Qt::Key_PageUp, VirtualKey::PageUp},   {Qt::Key_PageDown, VirtualKey::PageDown},
    {Qt::Key_End, VirtualKey::End},         {Qt::Key_Home, VirtualKey::Home},
    {Qt::Key_Left, VirtualKey::Left},       {Qt::Key_Up, VirtualKey::Up},
    {Qt::Key_Right, VirtualKey::Right},     {Qt::Key_Down, VirtualKey::Down},
    {Qt::Key_Delete, VirtualKey::Delete},
};

inline VirtualKey FromQtKey(int key)
{
    // Key_C lies 2 past Key_A and becomes 67; in the same way Key_F5 becomes 112 + 4 = 116.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<VirtualKey>(65 + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<VirtualKey>(48 + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<VirtualKey>(112 + (key - Qt::Key_F1));
    for (const auto& k : kKeys)
        if (k.qt == key) return k.vk;
    return VirtualKey::None;
}

// Reverses the offsets of FromQtKey, so its ranges must change together with those there. A key in
// neither the ranges nor the table gives 0.
inline int ToQtKey(VirtualKey vk)
{
    const int v = static_cast<int>(vk);
    if (v >= 65 && v <= 90) return Qt::Key_A + (v - 65);
    if (v >= 48 && v <= 57) return Qt::Key_0 + (v - 48);
    if (v >= 112 && v <= 123) return Qt::Key_F1 + (v - 112);
    for (const auto& k : kKeys)
        if (k.vk == vk) return k.qt;
    return 0;
}

}  // namespace plat::ui::keys
