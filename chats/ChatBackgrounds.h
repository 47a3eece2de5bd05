#pragma once
// The eight chat background presets, in the picker's order, and their brushes.
#include <array>
#include <memory>
#include <string>

#include "platform/ui/Brush.h"

namespace winrt::VeltraIM::implementation {

struct ChatBgPreset {
    const char16_t* key;
    const char16_t* label;
    plat::ui::Color top;
    plat::ui::Color bottom;
};

// "none" first: the chat's own background, never stored.
extern const std::array<ChatBgPreset, 8> ChatBgPresets;

// The label the detail panel shows for a stored preset; "默认" for none or one not known.
std::u16string ChatBgLabel(const std::u16string& preset);
// The gradient of a preset with colours; null for "none", "" and keys not known.
std::shared_ptr<plat::ui::Brush> ChatBgColors(const std::u16string& preset);
// Top colour at 0, bottom colour at 1, top to bottom of the painted area.
std::shared_ptr<plat::ui::LinearGradientBrush> MakeChatBgBrush(plat::ui::Color top, plat::ui::Color bottom);

}  // namespace winrt::VeltraIM::implementation
