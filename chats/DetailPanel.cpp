// The detail column of the open chat, rebuilt whole from its record: header
// with avatar, name, remark and facts; four action buttons; the pin and mute
// switches; search, background and the destructive rows behind their
// confirmations; a group's first members; the pictures shared in the loaded
// history. Also the column's toggle.
#include <algorithm>
#include <cmath>

#include "app/MainWindow.h"
#include "chats/ChatBackgrounds.h"
#include "common/Avatar.h"
#include "common/AvatarBitmapCache.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Dialogs.h"
#include "common/External.h"
#include "common/Format.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Controls.h"
#include "platform/ui/VariableSizedWrapGrid.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

using Sender = MainWindow::Sender;

// The first component is alpha, as the toggle's faint black of {13, 0, 0, 0} shows. These colours
// are fixed, unlike the ones fetched by key through BrushRes.
const Color kDanger{255, 239, 68, 68};
const Color kInvite{255, 7, 193, 96};
const Color kBlockedTag{255, 245, 158, 11};
const Color kWhite{255, 255, 255, 255};
// Used twice: ApplyDetailPanelVisibility gives the open column this width, and MemberTilesPerRow
// counts how many member tiles fit into it. A change here therefore also changes how many members
// a group shows.
constexpr double kDetailColumnWidth = 250;
// Wider than the 40 of the avatar inside it, so that the name below gets a little more room before
// it is trimmed.
constexpr double kMemberTileWidth = 46;
constexpr double kMemberTileSpacing = 8;

// Every call makes a new brush. RenderDetailPanel makes the danger brush once and hands it to all
// its destructive rows.
std::shared_ptr<SolidColorBrush> Solid(Color c)
{
    return make<SolidColorBrush>(c);
}

// Each row needs a chevron of its own, because an element can have only one parent in the tree;
// the brush may be shared between them.
std::shared_ptr<FontIcon> MakeDetailChevron(const std::shared_ptr<Brush>& brush)
{
    return veltra::MakeGlyph(u'\uE76C', 12, brush);
}

// MakeText takes its brush by key, so the tag is built with the faint one and then given its fixed
// colour. The Foreground call has to come after MakeText.
std::shared_ptr<TextBlock> MakeBlockedTag()
{
    auto tag = veltra::MakeText(u"已拉黑", 11, u"TextFaintBrush");
    tag->Foreground(Solid(kBlockedTag));
    return tag;
}

// The line is an empty Border, one unit high, whose background is what shows. Unlike the other
// helpers here it appends its element itself instead of returning it.
void MakeDetailDivider(const std::shared_ptr<Brush>& brush, StackPanel& panel)
{
    auto line = make<Border>();
    line->Height(1);
    line->Background(brush);
    line->Margin(Thickness{0, 2, 0, 2});
    panel.Children().Append(line);
}

// One row: the label on the left, the trailing element on the right; with a
// tap the whole row takes it, without one the row reacts to nothing.
std::shared_ptr<Grid> MakeDetailRow(const std::u16string& label, double fontSize, const std::shared_ptr<Brush>& brush,
                                    const std::shared_ptr<FrameworkElement>& trailing, std::function<void()> onTap)
{
    // The grid has no columns, so label and trailing element share one cell and only their
    // alignment keeps them apart. Labels must stay short enough to leave the right end free.
    auto row = make<Grid>();
    row->Height(34);
    auto text = make<TextBlock>();
    text->Text(label);
    text->FontSize(fontSize);
    text->VerticalAlignment(VerticalAlignment::Center);
    text->Foreground(brush);
    row->Children().Append(text);
    // Null is allowed and leaves the label alone in the row.
    if (trailing) {
        trailing->HorizontalAlignment(HorizontalAlignment::Right);
        trailing->VerticalAlignment(VerticalAlignment::Center);
        row->Children().Append(trailing);
    }
    // A panel without a background takes taps only where a child is drawn; the transparent brush
    // makes the gap between label and trailing element react too. The switch rows pass an empty
    // function, so only the switch itself answers there.
    if (onTap) {
        row->Background(veltra::TransparentBrush());
        row->Tapped([onTap = std::move(onTap)](const Sender&, const TappedRoutedEventArgs&) { onTap(); });
    }
    return row;
}

// Changes the text it is given and returns the same object, so that a call can stand inside
// Append.
std::shared_ptr<TextBlock> Centred(std::shared_ptr<TextBlock> text)
{
    text->HorizontalAlignment(HorizontalAlignment::Center);
    return text;
}

// How many whole member tiles one row of the column holds.
std::size_t MemberTilesPerRow(const StackPanel& panel)
{
    // The padding is read from the panel itself, so the count follows a change of the layout. n
    // tiles have only n - 1 gaps, which is why one spacing is added to the row before dividing.
    // Without padding that gives (250 + 8) / (46 + 8) = 4.78, so 4 tiles: they take 4 * 46 + 3 * 8
    // = 208, while five would need 262.
    const Thickness pad = panel.Padding();
    const double row = kDetailColumnWidth - pad.Left - pad.Right;
    // At least one, however large the padding: a negative value must not reach the unsigned cast,
    // and the caller subtracts one from the result.
    return static_cast<std::size_t>(
        std::max(1.0, std::floor((row + kMemberTileSpacing) / (kMemberTileWidth + kMemberTileSpacing))));
}

// The group's first members in one row of whole tiles, the last tile the way
// to the rest when they do not all fit, under a header with the count and the
// invitation.
void AppendGroupMembers(MainWindow& self, StackPanel& panel, std::int64_t groupId)
{
    auto cached = self.m_groupMemberCache.find(groupId);
    // An entry, even an empty one, is a finished load: an empty group shows
    // "· 0" rather than a load that never comes.
    const bool loaded = cached != self.m_groupMemberCache.end();

    // The star column gives the caption whatever width the invitation leaves; the auto column is
    // as wide as the pill.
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
    // The number is the size of the cached member list, while the facts line higher up shows the
    // chat record's memberCount; the two come from different places and may differ for a while.
    if (loaded)
        caption->Children().Append(veltra::MakeText(
            u"· " + plat::Int64ToText(static_cast<std::int64_t>(cached->second.size())), 12.5, u"TextFaintBrush"));
    header->Children().Append(caption);
    auto pill = make<Border>();
    pill->CornerRadius(CornerRadius{12});
    pill->Background(Solid(kInvite));
    pill->Padding(Thickness{12, 3, 12, 3});
    pill->VerticalAlignment(VerticalAlignment::Center);
    pill->HorizontalAlignment(HorizontalAlignment::Right);
    auto pillText = make<TextBlock>();
    pillText->Text(u"邀请");
    pillText->FontSize(11.5);
    pillText->Foreground(Solid(kWhite));
    pillText->HorizontalAlignment(HorizontalAlignment::Center);
    pillText->VerticalAlignment(VerticalAlignment::Center);
    pill->Child(pillText);
    ToolTipService::SetToolTip(pill, box_value(u"邀请新成员加入群聊"));
    // The handler holds the window weakly and names the group by its id. No list index is
    // involved, so it needs no ForHeldChat as the chat rows do.
    pill->Tapped(plat::weak_handler(self.weak_from_this(),
                                    [groupId](MainWindow& window, const Sender&, const TappedRoutedEventArgs&) {
                                        window.ShowInviteMembers(groupId);
                                    }));
    Grid::SetColumn(pill, 1);
    header->Children().Append(pill);
    panel.Children().Append(header);

    if (!loaded) {
        // Renders follow every finished load, so the panel may only ask
        // through the groups' once-per-opening rule.
        self.AskGroupMembersOnce(groupId);
        // Read after the ask, so that a load it has marked as running is seen. The contains test
        // comes first because at() throws for a missing key, and operator[] would insert an entry.
        const bool loading = self.m_groupDetailLoading.contains(groupId) && self.m_groupDetailLoading.at(groupId);
        // A failure shows only when no load is running: while a retry is under way the text is the
        // loading one again, even if the group is still in the failed set.
        panel.Children().Append(Centred(
            veltra::MakeText(!loading && self.m_groupMembersFailed.contains(groupId) ? u"加载失败" : u"正在加载…", 12,
                             u"TextFaintBrush")));
        // The iterator is the map's end here, so nothing below may be reached without a finished
        // load.
        return;
    }
    const std::vector<GroupMemberItem>& members = cached->second;
    auto tiles = make<StackPanel>();
    tiles->Orientation(Orientation::Horizontal);
    tiles->Spacing(kMemberTileSpacing);
    tiles->Margin(Thickness{0, 4, 0, 4});
    // Appends one tile to the row: the picture above, the label below. The members and the "更多"
    // tile both go through it and so share one width.
    auto tile = [&](const std::shared_ptr<UIElement>& picture, const std::u16string& label) {
        auto stack = make<StackPanel>();
        stack->Spacing(3);
        stack->Width(kMemberTileWidth);
        stack->Children().Append(picture);
        auto name = Centred(veltra::MakeText(label, 10.5, u"TextFaintBrush"));
        // Trimming takes effect because the stack has a fixed width; a long name ends in an
        // ellipsis instead of widening its tile.
        name->TextTrimming(TextTrimming::CharacterEllipsis);
        stack->Children().Append(name);
        tiles->Children().Append(stack);
    };
    // Members that do not all fit leave the row's last tile to "更多".
    const std::size_t perRow = MemberTilesPerRow(panel);
    // With room for 4, a group of 4 shows all its members, and a group of 5 shows 3 and the "更多"
    // tile. A row that is exactly full does not overflow.
    const bool overflow = members.size() > perRow;
    // perRow is never below one, so the subtraction cannot wrap round. With room for a single tile
    // no member is shown, only the way to the rest.
    const std::size_t shown = overflow ? perRow - 1 : members.size();
    for (std::size_t i = 0; i < shown; ++i) {
        const GroupMemberItem& m = members[i];
        // An avatar address containing this name is passed on as empty, so the member counts as
        // one without a picture of their own.
        const bool placeholder = m.avatar.find(u"default_avatar") != std::u16string::npos;
        auto avatar = veltra::MakeAvatar(m.name, placeholder ? std::u16string() : m.avatar, 40, false, false);
        tile(avatar, veltra::BoundedLine(m.name));
    }
    if (overflow) {
        // As large as the 40 of the avatars beside it, so that the labels line up.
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
    panel.Children().Append(tiles);
}

// The newest single pictures of the loaded history, at most nine.
void AppendSharedImages(MainWindow& self, StackPanel& panel, const ConvItem& conv)
{
    panel.Children().Append(veltra::MakeText(u"共享内容", 12.5, u"TextFaintBrush"));
    std::vector<std::u16string> urls;
    // Messages are read from the end of the list, so the newest picture comes first. Other types
    // and images without an address are skipped and do not count towards the nine; a picture sent
    // twice takes two places.
    for (auto it = conv.messages.rbegin(); it != conv.messages.rend() && urls.size() < 9; ++it)
        if (it->type == u"image" && !it->mediaUrl.empty()) urls.push_back(it->mediaUrl);
    if (urls.empty()) {
        auto empty = make<Border>();
        empty->Background(veltra::BrushRes(u"FieldFillBrush"));
        empty->CornerRadius(CornerRadius{8});
        empty->Height(70);
        auto text = Centred(veltra::MakeText(u"暂无共享内容", 12, u"TextFaintBrush"));
        text->VerticalAlignment(VerticalAlignment::Center);
        empty->Child(text);
        panel.Children().Append(empty);
        return;
    }
    auto grid = make<VariableSizedWrapGrid>();
    grid->Orientation(Orientation::Horizontal);
    // With horizontal orientation this limits the tiles in a row, so nine pictures make three rows
    // of three. A cell of 70 holds a tile of 64 and its margin of 6 on the right and bottom; three
    // cells take 210 of the column's 250.
    grid->MaximumRowsOrColumns(3);
    grid->ItemWidth(70);
    grid->ItemHeight(70);
    for (const std::u16string& url : urls) {
        auto image = make<Image>();
        image->Stretch(Stretch::UniformToFill);
        // A picture that cannot be shown leaves a notice in the tile, which keeps its tap.
        auto picture = make<Grid>();
        picture->Children().Append(image);
        // A failure stays within its tile: an exception leaving the loop would cost the remaining
        // pictures and cut the build of the panel short.
        try {
            auto bitmap = veltra::AvatarBitmapCache::Instance().Get(url, 128);
            image->Source(bitmap);
            veltra::ShowFailureOfPicture(image, bitmap, CornerRadius{6}, 16);
        } catch (...) {
            // The tile stays without a picture.
        }
        auto tile = make<Border>();
        tile->Width(64);
        tile->Height(64);
        tile->Margin(Thickness{0, 0, 6, 6});
        tile->CornerRadius(CornerRadius{6});
        tile->Child(picture);
        // The address is copied into the handler, since the local list ends with this function and
        // the messages may be cleared or reloaded while the tile is still on screen.
        tile->Tapped(plat::weak_handler(
            self.weak_from_this(),
            [url](MainWindow& window, const Sender&, const TappedRoutedEventArgs&) { window.ShowImageViewer(url); }));
        grid->Children().Append(tile);
    }
    panel.Children().Append(grid);
}

}  // namespace

// Runs from start to end without waiting for anything and reads all it shows from the open chat's
// record. It is called again after a change to that record, for example when SetConvFlag puts a
// refused flag back, so what it builds must depend on the stored state alone.
void MainWindow::RenderDetailPanel()
{
    auto panel = DetailPanel();
    // Cleared before the index is checked, so that with no chat open the column is left empty
    // instead of showing the previous one.
    panel->Children().Clear();
    if (m_activeConv < 0 || m_activeConv >= static_cast<int>(m_convs.size())) return;
    const int index = m_activeConv;
    // A reference into the list, used down to the last line. Nothing called during the build may
    // add, remove or move chats; the handlers, which run later, must not capture it.
    const ConvItem& conv = m_convs[index];
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");
    const auto faint = veltra::BrushRes(u"TextFaintBrush");
    const auto accent = veltra::BrushRes(u"NavActiveBrush");
    const auto divider = veltra::BrushRes(u"DividerBrush");
    const auto danger = Solid(kDanger);
    // Every handler acts on the chat the panel is drawn for, found again by
    // its key: the list may have moved or lost it since.
    auto rowTap = [this, index](std::function<void(MainWindow&, int)> action) {
        // The index is good only during the build, when ForHeldChat takes it to learn which chat
        // is meant. The action later receives the index the chat has at that moment, which may be
        // another one.
        return ForHeldChat(index, std::move(action));
    };
    auto tapped = [rowTap](std::function<void(MainWindow&, int)> action) {
        // Fits the same kind of action to the signature of Tapped, for elements that are not built
        // by MakeDetailRow, which does this itself.
        return [run = rowTap(std::move(action))](const Sender&, const TappedRoutedEventArgs&) { run(); };
    };

    auto avatar = veltra::MakeAvatar(conv.title, conv.avatar, 72, conv.online, false, conv.memberAvatars);
    avatar->HorizontalAlignment(HorizontalAlignment::Center);
    panel->Children().Append(avatar);
    auto title = Centred(veltra::MakeText(veltra::BoundedLine(conv.title), 17, u"TextPrimaryBrush"));
    title->FontWeight(FontWeights::SemiBold);
    title->TextTrimming(TextTrimming::CharacterEllipsis);
    // The limit is what makes the ellipsis appear: a centred text without one could grow past the
    // column of 250.
    title->MaxWidth(220);
    panel->Children().Append(title);

    if (!conv.isGroup) {
        auto pencil = veltra::MakeGlyph(u'\uE70F', 12, accent);
        pencil->VerticalAlignment(VerticalAlignment::Center);
        // The nickname is shown only when it tells more than the title: a chat titled "Lee" with
        // nickname "Anna" shows "昵称：Anna", while an empty or equal nickname gives the invitation
        // to set a remark. A tap opens the remark dialog in both cases.
        auto text = veltra::MakeText(
            !conv.nickname.empty() && conv.nickname != conv.title ? u"昵称：" + veltra::BoundedLine(conv.nickname) : u"点击设置备注", 12.5,
            u"NavActiveBrush");
        text->VerticalAlignment(VerticalAlignment::Center);
        auto line = make<StackPanel>();
        line->Orientation(Orientation::Horizontal);
        line->Spacing(5);
        line->HorizontalAlignment(HorizontalAlignment::Center);
        line->Children().Append(pencil);
        line->Children().Append(text);
        auto remark = make<Border>();
        remark->Padding(Thickness{6, 2, 6, 2});
        remark->CornerRadius(CornerRadius{6});
        remark->Background(veltra::TransparentBrush());
        remark->HorizontalAlignment(HorizontalAlignment::Center);
        remark->Child(line);
        remark->Tapped(tapped([](MainWindow& self, int i) { self.ShowRemarkDialog(i); }));
        panel->Children().Append(remark);
    }

    auto facts = make<StackPanel>();
    facts->Spacing(6);
    facts->HorizontalAlignment(HorizontalAlignment::Center);
    if (!conv.isGroup && !conv.accountNo.empty()) {
        auto account = make<Border>();
        account->Padding(Thickness{4, 1, 4, 1});
        account->CornerRadius(CornerRadius{4});
        account->Background(veltra::TransparentBrush());
        account->HorizontalAlignment(HorizontalAlignment::Center);
        account->Child(
            Centred(veltra::MakeText(u"翎澜号：" + veltra::BoundedLine(conv.accountNo), 12.5, u"TextMutedBrush")));
        // Copies the whole number, not the bounded text on screen. The handler owns its copy and
        // touches no chat, so it works without looking the chat up.
        account->Tapped([number = conv.accountNo](const Sender&, const TappedRoutedEventArgs&) {
            veltra::CopyTextToClipboard(number);
        });
        facts->Children().Append(account);
    }
    if (!conv.isGroup && !conv.signature.empty()) {
        auto signature = Centred(veltra::MakeText(veltra::BoundedText(conv.signature), 12, u"TextFaintBrush"));
        signature->TextAlignment(TextAlignment::Center);
        signature->TextWrapping(TextWrapping::Wrap);
        facts->Children().Append(signature);
    }
    // Appended for every chat, so the facts are never empty: a group shows its member count, a
    // private chat its region, or just "私聊" when the region is unknown.
    facts->Children().Append(Centred(
        veltra::MakeText(conv.isGroup ? u"群聊 · " + plat::Int64ToText(conv.memberCount) + u" 位成员"
                                      : (conv.region.empty() ? std::u16string(u"私聊") : u"私聊 · " + conv.region),
                         12, u"TextFaintBrush")));
    panel->Children().Append(facts);

    // Call, video, search, do-not-disturb; a group cannot be called.
    auto buttons = make<Grid>();
    buttons->Margin(Thickness{0, 4, 0, 0});
    // The position in this table is the column and also the action number given to
    // OnDetailActionButton, whose switch expects search at 2 and mute at 3. Reordering the entries
    // means changing that switch and the test for calls below.
    static constexpr struct {
        char16_t glyph;
        const char16_t* label;
    } kButtons[] = {{u'\uE717', u"通话"}, {u'\uE714', u"视频"}, {u'\uE721', u"搜索"}, {u'\uE7ED', u"免打扰"}};
    for (int action = 0; action < 4; ++action) {
        auto column = make<ColumnDefinition>();
        column->Width(GridLength::Star());
        buttons->ColumnDefinitions().Append(column);
        // Actions 0 and 1 are the calls. For a group they are dimmed and get no tap handler at
        // all, so nothing further on has to refuse them.
        const bool disabled = action < 2 && conv.isGroup;
        const char16_t* brushKey = disabled ? u"TextFaintBrush" : u"TextMutedBrush";
        auto icon = veltra::MakeGlyph(kButtons[action].glyph, 18, veltra::BrushRes(brushKey));
        icon->HorizontalAlignment(HorizontalAlignment::Center);
        auto stack = make<StackPanel>();
        stack->Spacing(4);
        stack->HorizontalAlignment(HorizontalAlignment::Center);
        stack->Padding(Thickness{0, 6, 0, 6});
        stack->Children().Append(icon);
        stack->Children().Append(Centred(veltra::MakeText(kButtons[action].label, 11, brushKey)));
        auto button = make<Border>();
        button->CornerRadius(CornerRadius{8});
        button->Background(veltra::TransparentBrush());
        button->Child(stack);
        if (disabled) button->Opacity(0.4);
        else button->Tapped(tapped([action](MainWindow& self, int i) { self.OnDetailActionButton(i, action); }));
        Grid::SetColumn(button, action);
        buttons->Children().Append(button);
    }
    panel->Children().Append(buttons);
    MakeDetailDivider(divider, *panel);

    // The switch's own state is set before its handler, so the build starts nothing.
    auto makeSwitch = [&](bool on, auto start) {
        auto toggle = make<ToggleSwitch>();
        toggle->MinWidth(0);
        toggle->OnContent(u"");
        toggle->OffContent(u"");
        toggle->IsOn(on);
        // The handler belongs to the toggle; a strong pointer in it would make the toggle keep
        // itself alive after the panel is rebuilt.
        std::weak_ptr<ToggleSwitch> weakToggle = toggle;
        // The state is read when the switch moves, not captured at the build, and goes to the
        // action together with the chat's present index.
        auto run = rowTap([weakToggle, start](MainWindow& self, int i) {
            if (auto toggled = weakToggle.lock()) start(self, i, toggled->IsOn());
        });
        toggle->Toggled([run](const Sender&, auto&&) { run(); });
        return toggle;
    };
    panel->Children().Append(MakeDetailRow(u"聊天置顶", 13.5, primary,
                                           makeSwitch(conv.pinned,
                                                      [](MainWindow& self, int i, bool on) {
                                                          // Only a real change may be sent. SetConvFlag undoes
                                                          // a refusal by storing !value, which is the former
                                                          // state only if the call changed it: sending true
                                                          // for a chat already pinned would, when refused,
                                                          // leave it unpinned. The mute switch below keeps the
                                                          // same rule.
                                                          if (self.m_convs[i].pinned != on) self.SetConvPinned(i, on);
                                                      }),
                                           {}));
    panel->Children().Append(MakeDetailRow(u"消息免打扰", 13.5, primary,
                                           makeSwitch(conv.muted,
                                                      [](MainWindow& self, int i, bool on) {
                                                          if (self.m_convs[i].muted != on) self.SetConvMuted(i, on);
                                                      }),
                                           {}));
    panel->Children().Append(MakeDetailRow(u"查找聊天记录", 13.5, primary, MakeDetailChevron(faint),
                                           rowTap([](MainWindow& self, int i) { self.ShowChatSearch(i); })));
    // A row takes a single trailing element, so the label and the chevron are put into one stack.
    auto bgTrailing = make<StackPanel>();
    bgTrailing->Orientation(Orientation::Horizontal);
    bgTrailing->Spacing(6);
    // The background is looked up by target and kind, the same pair that names a chat elsewhere,
    // because a group and a friend may have the same number.
    auto bgLabel = veltra::MakeText(ChatBgLabel(GetChatBg(conv.targetId, conv.isGroup)), 12.5, u"TextFaintBrush");
    bgLabel->VerticalAlignment(VerticalAlignment::Center);
    bgTrailing->Children().Append(bgLabel);
    bgTrailing->Children().Append(MakeDetailChevron(faint));
    panel->Children().Append(MakeDetailRow(u"聊天背景", 13.5, primary, bgTrailing,
                                           rowTap([](MainWindow& self, int i) { self.ShowBgPicker(i); })));
    MakeDetailDivider(divider, *panel);

    // Stands outside the test for official accounts, so their history can be cleared as well.
    panel->Children().Append(MakeDetailRow(u"清空记录", 13.5, danger, MakeDetailChevron(faint),
                                           rowTap([](MainWindow& self, int i) { self.ConfirmClearHistory(i); })));
    // Only the service's own flag spares an account these rows: a name proves nothing.
    if (!conv.serviceOfficial) {
        if (!conv.isGroup) {
            // Captured so that a tap does what the row said when it was drawn, even if the record
            // has changed since. It is the present state, as ConfirmBlockContact expects, not the
            // wanted one.
            const bool blocked = conv.blocked;
            // The cast gives both choices of trailing element one type: a text block and a glyph
            // have no pointer type in common that the conditional could pick by itself.
            panel->Children().Append(MakeDetailRow(
                blocked ? u"取消拉黑" : u"拉黑", 13.5, blocked ? primary : danger,
                blocked ? std::static_pointer_cast<FrameworkElement>(MakeBlockedTag()) : MakeDetailChevron(faint),
                rowTap([blocked](MainWindow& self, int i) { self.ConfirmBlockContact(i, blocked); })));
        }
        panel->Children().Append(MakeDetailRow(conv.isGroup ? u"删除并退出" : u"删除好友", 13.5, danger,
                                               MakeDetailChevron(faint),
                                               rowTap([](MainWindow& self, int i) { self.ConfirmDeleteChat(i); })));
    }
    MakeDetailDivider(divider, *panel);

    if (conv.isGroup) {
        // For a group chat the target is the group's id, the key of the member cache.
        AppendGroupMembers(*this, *panel, conv.targetId);
        MakeDetailDivider(divider, *panel);
    }
    AppendSharedImages(*this, *panel, conv);
}

// Brings three elements in line with m_detailOpen, which it only reads: the flag has to be changed
// before the call. It builds no content, so what RenderDetailPanel made stays in the hidden
// column.
void MainWindow::ApplyDetailPanelVisibility()
{
    // Each of the three elements is tested on its own, so one that is not there does not keep the
    // others from being updated.
    if (auto column = DetailColumn()) column->Width(GridLength::Pixel(m_detailOpen ? kDetailColumnWidth : 0));
    if (auto scroll = DetailPanelScroll())
        scroll->Visibility(m_detailOpen ? Visibility::Visible : Visibility::Collapsed);
    // Open, the button carries black at 13 of 255, about 5 percent; closed, the same kind of brush
    // with alpha 0.
    if (auto toggle = DetailToggleButton())
        toggle->Background(Solid(m_detailOpen ? Color{13, 0, 0, 0} : Color{0, 0, 0, 0}));
}

// The action number is the position in kButtons. Everything except search and mute falls to the
// default branch, where 0 is the voice call and any other number reads as video.
void MainWindow::OnDetailActionButton(int index, int action)
{
    switch (action) {
    case 2: ShowChatSearch(index); return;
    case 3:
        // The flag is read right below, so the index must be checked first.
        if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
        // Passing the opposite of the stored flag always makes a real change, which the undo in
        // SetConvFlag counts on. The flag is stored before that function first waits, so the
        // render that follows already draws the new state.
        SetConvMuted(index, !m_convs[index].muted);
        // The switch follows the button.
        if (index == m_activeConv) RenderDetailPanel();
        return;
    default:
        // A confirmation used as a plain notice: the action is empty, so its button starts
        // nothing.
        veltra::ShowConfirmDialog(OverlayHost(), u"提示",
                                  action == 0 ? u"语音通话功能即将上线。" : u"视频通话功能即将上线。", u"知道了", false,
                                  {});
    }
}

// Only asks; the work is done by ClearChatHistory, which hides the overlay itself once a reply has
// come in the same session.
void MainWindow::ConfirmClearHistory(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    // A bounded copy, so that a very long title cannot swell the dialog.
    const std::u16string title = veltra::BoundedLine(m_convs[index].title);
    veltra::ShowConfirmDialog(OverlayHost(), u"清空聊天记录",
                              u"将清空与 \"" + title + u"\" 的全部聊天记录，且无法恢复。", u"清空", true,
                              ForHeldChat(
                                  index, [](MainWindow& self, int i) { self.ClearChatHistory(i); }, true));
}

// The flag says whether the contact is blocked now, while ToggleBlockContact takes the state
// wanted. Passing true here therefore leads to a call with false.
void MainWindow::ConfirmBlockContact(int index, bool blocked)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    if (blocked) {
        // Unblocking takes nothing away, so it runs at once; only blocking is confirmed first.
        ToggleBlockContact(index, false);
        return;
    }
    veltra::ShowConfirmDialog(OverlayHost(), u"拉黑联系人",
                              u"拉黑后将不再收到来自 \"" + veltra::BoundedLine(m_convs[index].title) + u"\" 的消息。可随时取消。", u"拉黑",
                              true,
                              ForHeldChat(
                                  index, [](MainWindow& self, int i) { self.ToggleBlockContact(i, true); }, true));
}

// The kind of chat decides both the wording and the action: DeleteGroupChat leaves the group
// before the chat goes, DeleteFriendChat deletes the friend first and keeps the chat if that is
// refused.
void MainWindow::ConfirmDeleteChat(int index)
{
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    // Serves only to choose the branch and build the text. The confirmed action runs later and
    // gets its chat from ForHeldChat, so this reference must not be captured.
    const ConvItem& conv = m_convs[index];
    if (conv.isGroup)
        veltra::ShowConfirmDialog(OverlayHost(), u"删除并退出群聊", u"将退出并删除群聊 \"" + veltra::BoundedLine(conv.title) + u"\"。",
                                  u"删除", true,
                                  ForHeldChat(
                                      index, [](MainWindow& self, int i) { self.DeleteGroupChat(i); }, true));
    else
        veltra::ShowConfirmDialog(OverlayHost(), u"删除好友",
                                  u"将删除好友 \"" + veltra::BoundedLine(conv.title) + u"\"，并清除与 TA 的聊天会话。此操作不可撤销。",
                                  u"删除", true,
                                  ForHeldChat(
                                      index, [](MainWindow& self, int i) { self.DeleteFriendChat(i); }, true));
}

}  // namespace winrt::VeltraIM::implementation
