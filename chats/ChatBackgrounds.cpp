// Chat backgrounds: the eight presets, the open chat's background painted
// behind its messages, and the picker the detail panel opens.
#include "chats/ChatBackgrounds.h"

#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "platform/async/WeakRef.h"
#include "platform/ui/Border.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/VariableSizedWrapGrid.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {
constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Alpha is fixed at 255, so a preset colour built here is fully opaque.
    return Color{255, r, g, b};
}
}  // namespace

// Order and keys both matter. ChatBgColors skips index 0, so an entry with colours must not come
// first, and the picker lays its tiles out in this order. The keys are what SetChatBg stores, so a
// chat saved under a renamed key would fall back to the default label and background.
const std::array<ChatBgPreset, 8> ChatBgPresets{{
    {u"none", u"无", {}, {}},
    {u"warm", u"暖阳", Rgb(0xFF, 0xF7, 0xE6), Rgb(0xFD, 0xE6, 0xC4)},
    {u"fresh", u"清新", Rgb(0xE6, 0xF7, 0xFF), Rgb(0xCF, 0xEA, 0xFF)},
    {u"mint", u"薄荷", Rgb(0xE8, 0xF6, 0xEF), Rgb(0xC9, 0xEA, 0xD8)},
    {u"sakura", u"樱花", Rgb(0xFD, 0xE2, 0xE9), Rgb(0xF8, 0xD1, 0xDE)},
    {u"purple", u"紫罗兰", Rgb(0xEF, 0xE9, 0xFF), Rgb(0xD8, 0xCD, 0xFF)},
    {u"night", u"夜空", Rgb(0x0F, 0x17, 0x2A), Rgb(0x1E, 0x29, 0x3B)},
    {u"moss", u"苔绿", Rgb(0x0F, 0x3A, 0x2E), Rgb(0x1D, 0x5F, 0x4B)},
}};

std::u16string ChatBgLabel(const std::u16string& preset)
{
    // "none" matches the first entry and gives "无". A chat with nothing stored arrives here as an
    // empty string, matches no key and gives "默认".
    for (const ChatBgPreset& p : ChatBgPresets)
        if (preset == p.key) return p.label;
    return u"默认";
}

std::shared_ptr<Brush> ChatBgColors(const std::u16string& preset)
{
    // "none" is the first entry and has no colours.
    for (std::size_t i = 1; i < ChatBgPresets.size(); ++i)
        if (preset == ChatBgPresets[i].key) return MakeChatBgBrush(ChatBgPresets[i].top, ChatBgPresets[i].bottom);
    // Null tells the caller to use its own fallback: the content background behind the messages,
    // the field fill on a picker tile.
    return nullptr;
}

std::shared_ptr<LinearGradientBrush> MakeChatBgBrush(Color top, Color bottom)
{
    auto brush = make<LinearGradientBrush>();
    // Both points share x = 0, so the colour changes only with height: "night" runs from (15, 23,
    // 42) down to (30, 41, 59).
    brush->StartPoint({0, 0});
    brush->EndPoint({0, 1});
    brush->GradientStops().Append(make<GradientStop>(top, 0));
    brush->GradientStops().Append(make<GradientStop>(bottom, 1));
    return brush;
}

void MainWindow::ApplyChatBackground()
{
    if (m_activeConv < 0 || m_activeConv >= static_cast<int>(m_convs.size())) return;
    const ConvItem& conv = m_convs[m_activeConv];
    auto brush = ChatBgColors(GetChatBg(conv.targetId, conv.isGroup));
    // The background is set even without a preset; otherwise the gradient of the chat open before
    // would stay.
    ChatScroll()->Background(brush ? brush : veltra::BrushRes(u"ContentBgBrush"));
}

void MainWindow::ShowBgPicker(int chatIndex)
{
    if (chatIndex < 0 || chatIndex >= static_cast<int>(m_convs.size())) return;
    const std::u16string current = GetChatBg(m_convs[chatIndex].targetId, m_convs[chatIndex].isGroup);

    auto column = make<StackPanel>();
    column->Spacing(14);
    auto title = veltra::MakeText(u"选择聊天背景", 15.5, u"TextPrimaryBrush");
    title->FontWeight(FontWeights::SemiBold);
    column->Children().Append(title);
    auto tiles = make<VariableSizedWrapGrid>();
    tiles->Orientation(Orientation::Horizontal);
    // Eight presets make two rows of four. Four cells of 92 take 368, within the 376 that 420
    // leaves after 22 of padding on either side.
    tiles->MaximumRowsOrColumns(4);
    tiles->ItemWidth(92);
    tiles->ItemHeight(78);
    for (const ChatBgPreset& preset : ChatBgPresets) {
        const std::u16string key = preset.key;
        // "none" is never stored, so an empty value marks the first tile. A stored key missing
        // from the table marks no tile.
        const bool selected = key == current || (current.empty() && key == u"none");
        auto swatch = make<Border>();
        swatch->Width(80);
        swatch->Height(48);
        swatch->CornerRadius(CornerRadius{8});
        auto colours = ChatBgColors(key);
        swatch->Background(colours ? colours : veltra::BrushRes(u"FieldFillBrush"));
        swatch->BorderThickness(Thickness{selected ? 2.0 : 1.0});
        swatch->BorderBrush(selected ? make<SolidColorBrush>(Color{255, 7, 193, 96})
                                     : veltra::BrushRes(u"DividerBrush"));
        auto label = veltra::MakeText(preset.label, 11, u"TextPrimaryBrush");
        label->HorizontalAlignment(HorizontalAlignment::Center);
        auto stack = make<StackPanel>();
        stack->Spacing(4);
        stack->Margin(Thickness{0, 0, 8, 8});
        stack->Children().Append(swatch);
        stack->Children().Append(label);
        auto tile = make<Border>();
        // A transparent brush still takes taps, so the gaps around the swatch and label belong to
        // the tile too.
        tile->Background(veltra::TransparentBrush());
        tile->Child(stack);
        // The picker paints the chat it was opened for, wherever the list has moved it.
        auto choose = ForHeldChat(
            chatIndex, [key](MainWindow& self, int i) { self.OnBgPresetTapped(i, key); }, true);
        tile->Tapped([choose](const Sender&, const TappedRoutedEventArgs&) { choose(); });
        tiles->Children().Append(tile);
    }
    column->Children().Append(tiles);

    auto card = veltra::MakeCardFrame(420);
    card->Padding(Thickness{22, 20, 22, 20});
    card->Child(column);
    ShowOverlay(card);
}

void MainWindow::OnBgPresetTapped(int chatIndex, const std::u16string& preset)
{
    if (chatIndex < 0 || chatIndex >= static_cast<int>(m_convs.size())) return;
    // Store first: ApplyChatBackground reads the preset back through GetChatBg. "none" erases the
    // chat's entry instead of writing one.
    SetChatBg(m_convs[chatIndex].targetId, m_convs[chatIndex].isGroup, preset);
    // Only the open chat has a background and a detail panel on screen; for another chat the
    // choice is just stored.
    if (chatIndex == m_activeConv) {
        ApplyChatBackground();
        RenderDetailPanel();
    }
    HideOverlay();
}

}  // namespace winrt::VeltraIM::implementation
