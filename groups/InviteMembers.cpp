// Inviting friends into a group: a card lists the friends who could join,
// the user marks any of them, and one request sends every mark. The group's
// members are loaded again only when the service accepted.
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "common/GroupReply.h"
#include "common/JsonHelpers.h"
#include "groups/GroupCards.h"
#include "platform/async/WeakRef.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

// Builds the card top to bottom and hands it to ShowOverlay; no request is sent from here. The
// candidates are m_contacts less the official accounts and the members already known. Taps go to
// OnInviteCandidateTapped and the button to ConfirmInvite, and both work on the one set of marks
// made for this opening, so a reopened card starts unmarked.
void MainWindow::ShowInviteMembers(std::int64_t groupId)
{
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto faint = veltra::BrushRes(u"TextFaintBrush");
    const auto divider = veltra::BrushRes(u"DividerBrush");
    const auto white = make<SolidColorBrush>(Color{255, 255, 255, 255});
    const auto transparent = make<SolidColorBrush>(Color{0, 0, 0, 0});

    // Without a member list for the group nobody is left out.
    std::set<std::int64_t> members;
    // find() rather than operator[], so that asking about an uncached group does not leave an
    // empty entry behind in the cache.
    if (auto it = m_groupMemberCache.find(groupId); it != m_groupMemberCache.end())
        for (const GroupMemberItem& m : it->second) members.insert(m.userId);
    // Shared ownership, because the handlers need the marks after this call has returned. The set
    // goes away with the last handler holding it.
    const auto chosen = std::make_shared<std::set<std::int64_t>>();

    auto card = veltra::MakeCardFrame(420);
    card->MaxHeight(560);
    auto grid = MakeGroupCardRows();

    auto header = make<Grid>();
    header->Padding(Thickness{20, 14, 12, 12});
    header->BorderThickness(Thickness{0, 0, 0, 1});
    header->BorderBrush(divider);
    auto title = make<TextBlock>();
    title->Text(u"邀请成员");
    title->FontSize(15);
    title->Foreground(primary);
    title->VerticalAlignment(VerticalAlignment::Center);
    header->Children().Append(title);
    header->Children().Append(MakeGroupCardClose(*this, 6));
    grid->Children().Append(header);

    auto list = make<StackPanel>();
    list->Spacing(1);
    list->Padding(Thickness{8});
    for (const ContactItem& c : m_contacts) {
        // The service's flag alone leaves a friend out: a remark cannot.
        if (c.serviceOfficial || members.contains(c.id)) continue;
        auto row = make<Border>();
        row->CornerRadius(CornerRadius{8});
        row->Padding(Thickness{8, 6, 8, 6});
        // A transparent brush is not the same as no brush: in XAML an element without a background
        // gets no taps on its empty areas, so the gaps between name and icon would be dead.
        row->Background(transparent);
        auto line = make<Grid>();
        // Avatar and icon take the width they need and the name gets the rest, which keeps the
        // icons lined up at the right edge whatever the length of a name.
        for (const GridLength w : {GridLength::Auto(), GridLength::Star(), GridLength::Auto()}) {
            auto column = make<ColumnDefinition>();
            column->Width(w);
            line->ColumnDefinitions().Append(column);
        }
        auto avatar = veltra::MakeAvatar(c.name, c.avatar, 36, c.online, false);
        avatar->Margin(Thickness{0, 0, 12, 0});
        avatar->VerticalAlignment(VerticalAlignment::Center);
        line->Children().Append(avatar);
        auto name = make<TextBlock>();
        name->Text(veltra::BoundedLine(c.name));
        name->FontSize(13);
        name->Foreground(primary);
        name->VerticalAlignment(VerticalAlignment::Center);
        Grid::SetColumn(name, 1);
        line->Children().Append(name);
        auto icon = make<FontIcon>();
        icon->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
        icon->Glyph(u"\uE739");
        icon->FontSize(16);
        icon->Foreground(faint);
        icon->VerticalAlignment(VerticalAlignment::Center);
        Grid::SetColumn(icon, 2);
        line->Children().Append(icon);
        row->Child(line);
        // Weakly: the row keeps this handler, and the handler must not keep the row.
        const std::weak_ptr<Border> weakRow = row;
        const std::weak_ptr<FontIcon> weakIcon = icon;
        // Copied out because c refers into m_contacts, which may have changed by the time the row
        // is tapped.
        const std::int64_t id = c.id;
        row->Tapped(plat::weak_handler(
            weak_from_this(),
            [chosen, id, weakRow, weakIcon](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) {
                auto r = weakRow.lock();
                auto i = weakIcon.lock();
                if (r && i) self.OnInviteCandidateTapped(chosen, id, r, i);
            }));
        list->Children().Append(row);
    }
    // Reached when there are no contacts or the filter above dropped them all. The confirm button
    // stays usable and then merely closes the card.
    if (list->Children().Size() == 0) {
        auto none = make<TextBlock>();
        none->Text(u"没有可邀请的好友");
        none->FontSize(12.5);
        none->Foreground(faint);
        none->HorizontalAlignment(HorizontalAlignment::Center);
        none->Margin(Thickness{0, 40, 0, 40});
        list->Children().Append(none);
    }
    auto scroll = make<ScrollViewer>();
    scroll->VerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    scroll->Content(list);
    Grid::SetRow(scroll, 1);
    grid->Children().Append(scroll);

    auto footer = make<Grid>();
    footer->Padding(Thickness{16, 12, 16, 14});
    footer->BorderThickness(Thickness{0, 1, 0, 0});
    footer->BorderBrush(divider);
    auto confirm = make<Button>();
    confirm->HorizontalAlignment(HorizontalAlignment::Stretch);
    confirm->Height(36);
    confirm->CornerRadius(CornerRadius{8});
    confirm->Background(veltra::BrushRes(u"NavActiveBrush"));
    confirm->BorderThickness(Thickness{0});
    auto confirmText = make<TextBlock>();
    confirmText->Text(u"确定邀请");
    confirmText->FontSize(13);
    confirmText->Foreground(white);
    confirm->Content(std::shared_ptr<UIElement>(confirmText));
    confirm->Click(plat::weak_handler(weak_from_this(),
                                      [groupId, chosen](MainWindow& self, const Sender&, const RoutedEventArgs&) {
                                          self.ConfirmInvite(groupId, chosen);
                                      }));
    footer->Children().Append(confirm);
    Grid::SetRow(footer, 2);
    grid->Children().Append(footer);

    card->Child(grid);
    ShowOverlay(card);
}

// Flips one friend's mark and repaints the row to match. The set is the truth and the colours and
// glyph only mirror it, so both branches must change the same three properties, or a row would
// keep part of its old look.
void MainWindow::OnInviteCandidateTapped(const std::shared_ptr<std::set<std::int64_t>>& chosen, std::int64_t userId,
                                         const std::shared_ptr<Border>& row, const std::shared_ptr<FontIcon>& icon)
{
    // erase() reports how many entries it removed, so one call both tests and unmarks. With {5, 8}
    // chosen, a tap on 8 leaves {5}; the next tap erases nothing and takes the else branch, giving
    // {5, 8} again.
    if (chosen->erase(userId) > 0) {
        row->Background(make<SolidColorBrush>(Color{0, 0, 0, 0}));
        icon->Glyph(u"\uE739");
        icon->Foreground(veltra::BrushRes(u"TextFaintBrush"));
    } else {
        chosen->insert(userId);
        row->Background(veltra::BrushRes(u"SelectedBrush"));
        icon->Glyph(u"\uE73E");
        icon->Foreground(veltra::BrushRes(u"NavActiveBrush"));
    }
}

// Closes the card in either case and does not wait for the answer; with no marks, no request is
// made.
void MainWindow::ConfirmInvite(std::int64_t groupId, const std::shared_ptr<std::set<std::int64_t>>& chosen)
{
    // Copying from the set yields each id once and in ascending order: marks made as 9, then 4,
    // are sent as 4, 9.
    if (!chosen->empty()) DoInviteMembers(groupId, std::vector<std::int64_t>(chosen->begin(), chosen->end()));
    HideOverlay();
}

// Takes the ids by value: the caller's vector is a temporary that is gone once this coroutine
// first suspends, while a parameter held by value lives on in the coroutine's frame.
plat::fire_and_forget MainWindow::DoInviteMembers(std::int64_t groupId, std::vector<std::int64_t> userIds)
{
    // Keeps the window alive until the reply has been handled, since members are used after the
    // wait.
    auto strong = shared_from_this();
    // Remembered before the wait and compared after it, so a reply that arrives under another
    // session does not load group details into that one.
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await GroupReply(veltra::Api::Instance().InviteGroupMembers(groupId, userIds));
    // A refusal goes unreported: the member list stays as it was.
    if (session != m_session || !veltra::IsSuccess(reply)) co_return;
    LoadGroupDetail(groupId);
}

}  // namespace winrt::VeltraIM::implementation
