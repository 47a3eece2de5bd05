// The detail column of the open chat, in its least form: picture, title,
// account number and signature; a private chat's name row opens its remark.
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "platform/async/WeakRef.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::RenderDetailPanel()
{
    DetailPanel()->Children().Clear();
    if (m_activeConv < 0 || m_activeConv >= static_cast<int>(m_convs.size())) return;
    const ConvItem& conv = m_convs[m_activeConv];
    auto avatar = veltra::MakeAvatar(conv.title, conv.avatar, 64, conv.online, false, conv.memberAvatars);
    avatar->HorizontalAlignment(HorizontalAlignment::Center);
    DetailPanel()->Children().Append(avatar);
    auto title = veltra::MakeText(conv.title, 16, u"TextPrimaryBrush");
    title->FontWeight(FontWeights::SemiBold);
    title->HorizontalAlignment(HorizontalAlignment::Center);
    DetailPanel()->Children().Append(title);
    if (!conv.isGroup) {
        // The pencil and the friend's own name: a tap edits the remark.
        auto pencil = make<FontIcon>();
        pencil->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
        pencil->Glyph(u"\uE70F");
        pencil->FontSize(12);
        pencil->Foreground(veltra::BrushRes(u"TextMutedBrush"));
        pencil->VerticalAlignment(VerticalAlignment::Center);
        auto nameRow = make<StackPanel>();
        nameRow->Orientation(Orientation::Horizontal);
        nameRow->Spacing(6);
        nameRow->HorizontalAlignment(HorizontalAlignment::Center);
        nameRow->Background(veltra::TransparentBrush());
        nameRow->Children().Append(pencil);
        nameRow->Children().Append(veltra::MakeText(conv.nickname, 12.5, u"TextMutedBrush"));
        const int index = m_activeConv;
        nameRow->Tapped(plat::weak_handler(
            weak_from_this(),
            [index](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) { self.ShowRemarkDialog(index); }));
        DetailPanel()->Children().Append(nameRow);
    }
    if (!conv.accountNo.empty()) {
        auto account = veltra::MakeText(conv.accountNo, 12.5, u"TextMutedBrush");
        account->HorizontalAlignment(HorizontalAlignment::Center);
        DetailPanel()->Children().Append(account);
    }
    if (!conv.signature.empty()) {
        auto signature = veltra::MakeText(conv.signature, 12.5, u"TextFaintBrush");
        signature->TextWrapping(TextWrapping::Wrap);
        signature->TextAlignment(TextAlignment::Center);
        signature->HorizontalAlignment(HorizontalAlignment::Center);
        DetailPanel()->Children().Append(signature);
    }
}

}  // namespace winrt::VeltraIM::implementation
