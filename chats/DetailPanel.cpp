// The detail column of the open chat, in its least form: picture, title,
// account number and signature; a private chat's name row opens its remark;
// a group chat's first members with the invitation.
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

using Sender = MainWindow::Sender;

// The group's first five members and the way to the rest, under a header
// with the count and the invitation.
void AppendGroupMembers(MainWindow& self, std::int64_t groupId)
{
    auto cached = self.m_groupMemberCache.find(groupId);
    // An entry, even an empty one, is a finished load.
    const bool loaded = cached != self.m_groupMemberCache.end();

    auto header = make<Grid>();
    for (const GridLength& w : {GridLength::Star(), GridLength::Auto()}) {
        auto column = make<ColumnDefinition>();
        column->Width(w);
        header->ColumnDefinitions().Append(column);
    }
    auto caption = make<StackPanel>();
    caption->Orientation(Orientation::Horizontal);
    caption->Spacing(6);
    caption->VerticalAlignment(VerticalAlignment::Center);
    caption->Children().Append(veltra::MakeText(u"成员", 12.5, u"TextFaintBrush"));
    if (loaded)
        caption->Children().Append(veltra::MakeText(
            u"· " + plat::Int64ToText(static_cast<std::int64_t>(cached->second.size())), 12.5, u"TextFaintBrush"));
    header->Children().Append(caption);
    auto pill = make<Border>();
    pill->CornerRadius(CornerRadius{12});
    pill->Background(veltra::BrushRes(u"NavActiveBrush"));
    pill->Padding(Thickness{12, 3, 12, 3});
    pill->VerticalAlignment(VerticalAlignment::Center);
    pill->HorizontalAlignment(HorizontalAlignment::Right);
    auto pillText = make<TextBlock>();
    pillText->Text(u"邀请");
    pillText->FontSize(11.5);
    pillText->Foreground(make<SolidColorBrush>(Color{255, 255, 255, 255}));
    pillText->HorizontalAlignment(HorizontalAlignment::Center);
    pillText->VerticalAlignment(VerticalAlignment::Center);
    pill->Child(pillText);
    ToolTipService::SetToolTip(pill, box_value(u"邀请新成员加入群聊"));
    pill->Tapped(plat::weak_handler(self.weak_from_this(),
                                    [groupId](MainWindow& window, const Sender&, const TappedRoutedEventArgs&) {
                                        window.ShowInviteMembers(groupId);
                                    }));
    Grid::SetColumn(pill, 1);
    header->Children().Append(pill);
    self.DetailPanel()->Children().Append(header);

    if (!loaded) {
        // Renders follow every finished load, so the panel may only ask
        // through the groups' once-per-opening rule.
        self.AskGroupMembersOnce(groupId);
        const bool loading = self.m_groupDetailLoading.contains(groupId) && self.m_groupDetailLoading.at(groupId);
        auto text =
            veltra::MakeText(!loading && self.m_groupMembersFailed.contains(groupId) ? u"加载失败" : u"正在加载…", 12,
                             u"TextFaintBrush");
        text->HorizontalAlignment(HorizontalAlignment::Center);
        self.DetailPanel()->Children().Append(text);
        return;
    }
    const std::vector<GroupMemberItem>& members = cached->second;
    if (members.empty()) return;
    auto tiles = make<StackPanel>();
    tiles->Orientation(Orientation::Horizontal);
    tiles->Spacing(8);
    tiles->Margin(Thickness{0, 4, 0, 4});
    auto tile = [&](const std::shared_ptr<UIElement>& picture, const std::u16string& label) {
        auto stack = make<StackPanel>();
        stack->Spacing(3);
        stack->Width(46);
        stack->Children().Append(picture);
        auto name = veltra::MakeText(label, 10.5, u"TextFaintBrush");
        name->HorizontalAlignment(HorizontalAlignment::Center);
        name->TextTrimming(TextTrimming::CharacterEllipsis);
        stack->Children().Append(name);
        tiles->Children().Append(stack);
    };
    for (std::size_t i = 0; i < members.size() && i < 5; ++i) {
        const GroupMemberItem& m = members[i];
        const bool placeholder = m.avatar.find(u"default_avatar") != std::u16string::npos;
        auto avatar = veltra::MakeAvatar(m.name, placeholder ? std::u16string() : m.avatar, 40, false, false);
        tile(avatar, m.name.substr(0, 4));
    }
    if (members.size() >= 6) {
        auto more = make<Border>();
        more->Width(40);
        more->Height(40);
        more->CornerRadius(CornerRadius{11});
        more->Background(veltra::BrushRes(u"FieldFillBrush"));
        auto dots = veltra::MakeText(u"\u00B7\u00B7\u00B7", 16, u"TextFaintBrush");
        dots->HorizontalAlignment(HorizontalAlignment::Center);
        dots->VerticalAlignment(VerticalAlignment::Center);
        more->Child(dots);
        more->Tapped(plat::weak_handler(self.weak_from_this(),
                                        [groupId](MainWindow& window, const Sender&, const TappedRoutedEventArgs&) {
                                            window.ShowGroupOnGroupsPage(groupId);
                                        }));
        tile(more, u"更多");
    }
    self.DetailPanel()->Children().Append(tiles);
}

}  // namespace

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
    if (conv.isGroup) AppendGroupMembers(*this, conv.targetId);
}

}  // namespace winrt::VeltraIM::implementation
