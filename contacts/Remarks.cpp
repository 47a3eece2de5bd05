// The remark of a private chat: a small dialog over the window, and the save
// that sends it and shows it as the chat's title once the service took it.
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Format.h"
#include "common/InputFields.h"
#include "common/JsonHelpers.h"
#include "platform/async/WeakRef.h"
#include "platform/ui/ResourceDictionary.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

std::shared_ptr<Button> DialogButton(const std::u16string& label)
{
    auto button = make<Button>();
    button->Content(box_value(label));
    button->Padding(Thickness{18, 8, 18, 8});
    button->CornerRadius(CornerRadius{8});
    return button;
}

}  // namespace

void MainWindow::ShowRemarkDialog(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    const ConvItem& conv = m_convs[index];
    const bool hasRemark = !conv.nickname.empty() && conv.nickname != conv.title;

    auto title = make<TextBlock>();
    title->Text(hasRemark ? u"修改备注" : u"设置备注");
    title->FontSize(15.5);
    title->FontWeight(FontWeights::SemiBold);
    title->Foreground(veltra::BrushRes(u"TextPrimaryBrush"));

    auto box = make<TextBox>();
    box->PlaceholderText(u"为该联系人设置备注（仅自己可见）");
    box->FontSize(13.5);
    box->Text(hasRemark ? conv.title : u"");
    box->MinHeight(0);
    box->VerticalAlignment(VerticalAlignment::Center);
    box->VerticalContentAlignment(VerticalAlignment::Center);
    box->Padding(Thickness{12, 0, 12, 0});
    box->Background(veltra::TransparentBrush());
    box->BorderThickness(Thickness{0});
    box->Foreground(veltra::BrushRes(u"TextPrimaryBrush"));
    box->Resources().Insert(u"TextControlThemeMinHeight", 0.0);
    box->Resources().Insert(u"TextControlThemePadding", Thickness{12, 0, 12, 0});
    veltra::StripTextBoxChrome(box);
    auto input = make<Border>();
    input->Height(40);
    input->CornerRadius(CornerRadius{8});
    input->Background(veltra::BrushRes(u"FieldFillBrush"));
    input->Child(box);

    // Where a refused save says why; empty and collapsed until then.
    auto error = make<TextBlock>();
    error->FontSize(12);
    error->TextWrapping(TextWrapping::Wrap);
    error->Foreground(make<SolidColorBrush>(Color{255, 239, 68, 68}));
    error->Visibility(Visibility::Collapsed);

    auto cancel = DialogButton(u"取消");
    cancel->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.HideOverlay(); }));
    auto save = DialogButton(u"保存");
    save->Foreground(make<SolidColorBrush>(Color{255, 255, 255, 255}));
    save->Background(make<SolidColorBrush>(Color{255, 7, 193, 96}));
    auto buttons = make<StackPanel>();
    buttons->Orientation(Orientation::Horizontal);
    buttons->Spacing(10);
    buttons->HorizontalAlignment(HorizontalAlignment::Right);
    buttons->Children().Append(cancel);
    buttons->Children().Append(save);

    auto stack = make<StackPanel>();
    stack->Spacing(12);
    stack->Children().Append(title);
    stack->Children().Append(input);
    stack->Children().Append(error);
    stack->Children().Append(buttons);

    auto card = make<Border>();
    card->Width(360);
    card->HorizontalAlignment(HorizontalAlignment::Center);
    card->VerticalAlignment(VerticalAlignment::Center);
    card->Background(veltra::BrushRes(u"PanelBgBrush"));
    card->CornerRadius(CornerRadius{12});
    card->BorderThickness(Thickness{1});
    card->BorderBrush(veltra::BrushRes(u"DividerBrush"));
    card->Padding(Thickness{22, 20, 22, 18});
    card->Child(stack);

    // The closure holds the dialog's parts weakly: the card owns the button.
    const RemarkDialogView view{card, box, error};
    // Saved for the chat it was opened for, wherever the list has moved it.
    auto saveRemark = ForHeldChat(
        index, [view](MainWindow& self, int i) { self.OnRemarkSave(i, view); }, true);
    save->Click([saveRemark](const Sender&, const RoutedEventArgs&) { saveRemark(); });
    ShowOverlay(card);
}

void MainWindow::OnRemarkSave(int index, const RemarkDialogView& view)
{
    const auto box = view.box.lock();
    if (!box) return;
    SaveContactRemark(index, box->Text(), view);
}

plat::fire_and_forget MainWindow::SaveContactRemark(int index, std::u16string text, RemarkDialogView view)
{
    auto strong = shared_from_this();
    if (index < 0 || index >= static_cast<int>(m_convs.size())) co_return;
    const std::int64_t friendId = m_convs[index].targetId;
    const std::u16string remark = CutRemark(text);

    if (friendId > 0) {
        const std::uint64_t session = m_session;
        const plat::JsonObject reply = co_await veltra::Api::Instance().SetFriendRemark(friendId, remark);
        if (session != m_session) co_return;
        if (!veltra::IsSuccess(reply)) {
            // The old name stays; the dialog keeps the typed text and says why.
            if (auto error = view.error.lock()) {
                error->Text(veltra::ReplyText(reply, {u"message"}, u"备注保存失败，请稍后重试"));
                error->Visibility(Visibility::Visible);
            }
            co_return;
        }
        // The list may have been reloaded meanwhile: the chat is found again by its key.
        index = FindConv(friendId, false);
        if (index < 0) co_return;
    }

    ConvItem& conv = m_convs[index];
    if (!remark.empty()) conv.title = remark;
    else if (!conv.nickname.empty()) conv.title = conv.nickname;
    ++m_convNameChanges;
    RenderConvList();
    if (index == m_activeConv) {
        // The whole header: the avatar's initials follow the new name too.
        ShowChatHeader(conv);
        RenderDetailPanel();
    }
    // Only this dialog closes: a card opened meanwhile stays.
    const auto card = view.card.lock();
    if (card && OverlayHost()->Children().Size() > 0 && OverlayHost()->Children().GetAt(0) == card) HideOverlay();
}

}  // namespace winrt::VeltraIM::implementation
