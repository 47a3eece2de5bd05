// A new group in two cards: step 1 loads the friends itself and lets the user
// choose among them; the naming step proposes a name, creates the group,
// invites the chosen friends and opens the new group's chat.
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Dialogs.h"
#include "common/Format.h"
#include "common/GroupReply.h"
#include "common/InputFields.h"
#include "common/JsonHelpers.h"
#include "common/Overlay.h"
#include "common/Urls.h"
#include "groups/GroupCards.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Alpha comes first, then red, green and blue: fully opaque, 7, 193, 96. The value is fixed here,
// unlike the brushes that are looked up by resource name.
const Color kPrimary{255, 7, 193, 96};

// Hands back the block itself, so a caller can keep it and change the text later, as the status,
// count and error lines do.
std::shared_ptr<TextBlock> Line(const std::u16string& text, double size, const std::shared_ptr<Brush>& brush)
{
    auto t = make<TextBlock>();
    t->Text(text);
    t->FontSize(size);
    t->Foreground(brush);
    return t;
}

// Only a primary button has its colours and border replaced; the other keeps the control's default
// look. The caption is boxed content, so changing it later means setting Content again, as
// NgCreateGroup does.
std::shared_ptr<Button> FooterButton(const std::u16string& text, bool primary)
{
    auto b = make<Button>();
    b->Padding(Thickness{18, 6, 18, 6});
    b->CornerRadius(CornerRadius{8});
    b->Content(box_value(text));
    if (primary) {
        b->Background(make<SolidColorBrush>(kPrimary));
        b->BorderThickness(Thickness{0});
        b->Foreground(make<SolidColorBrush>(Color{255, 255, 255, 255}));
    }
    return b;
}

}  // namespace

// Resets the choice and the query, builds the first card, and only then loads the friends. The
// m_ng fields for list, status, count and button are pointed at the new controls before
// NgLoadFriends runs, because it writes to them at once. The naming card's back button also comes
// here, so going back starts with nobody chosen.
void MainWindow::OnNewGroup(const Sender&, const RoutedEventArgs&)
{
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");
    const auto divider = veltra::BrushRes(u"DividerBrush");
    m_ngSelected.clear();
    // The new search box starts empty, so an old query left here would filter the list without
    // being visible.
    m_ngQuery.clear();

    auto card = veltra::MakeCardFrame(560);
    card->MaxHeight(580);
    auto grid = MakeGroupCardRows();

    auto header = make<Border>();
    header->BorderThickness(Thickness{0, 0, 0, 1});
    header->BorderBrush(divider);
    header->Padding(Thickness{20, 0, 12, 0});
    header->Height(48);
    auto headerGrid = make<Grid>();
    auto title = Line(u"创建群聊", 14, primary);
    title->VerticalAlignment(VerticalAlignment::Center);
    headerGrid->Children().Append(title);
    headerGrid->Children().Append(MakeGroupCardClose(*this, 8));
    header->Child(headerGrid);
    grid->Children().Append(header);

    auto body = make<StackPanel>();
    body->Spacing(12);
    body->Padding(Thickness{20, 18, 20, 18});
    body->MinHeight(420);
    body->Children().Append(Line(u"选择成员", 15, primary));
    auto field = veltra::MakeSearchField(u"搜索好友", 36);
    // Relies on how MakeSearchField builds its result: a Border around a Grid whose second child
    // is the TextBox. If that layout changes, these casts no longer find the box and must change
    // with it.
    auto fieldGrid = std::dynamic_pointer_cast<Grid>(field->Child());
    auto box = std::dynamic_pointer_cast<TextBox>(fieldGrid->Children().GetAt(1));
    box->TextChanged(plat::weak_handler(
        weak_from_this(),
        [](MainWindow& self, const Sender& s, const TextChangedEventArgs&) { self.NgOnSearchChanged(s); }));
    body->Children().Append(field);
    auto frame = make<Border>();
    frame->CornerRadius(CornerRadius{8});
    frame->BorderThickness(Thickness{1});
    frame->BorderBrush(divider);
    frame->Padding(Thickness{4});
    auto scroll = make<ScrollViewer>();
    scroll->VerticalScrollMode(ScrollMode::Auto);
    scroll->VerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    scroll->MaxHeight(300);
    m_ngList = make<StackPanel>();
    m_ngList->Spacing(2);
    scroll->Content(m_ngList);
    frame->Child(scroll);
    body->Children().Append(frame);
    m_ngStatusText = Line(u"", 12, muted);
    body->Children().Append(m_ngStatusText);
    m_ngCountText = Line(u"已选择 0 人", 11.5, muted);
    body->Children().Append(m_ngCountText);
    Grid::SetRow(body, 1);
    grid->Children().Append(body);

    auto footer = make<StackPanel>();
    footer->Orientation(Orientation::Horizontal);
    footer->Spacing(8);
    footer->HorizontalAlignment(HorizontalAlignment::Right);
    footer->Padding(Thickness{20, 4, 20, 16});
    auto cancel = FooterButton(u"取消", false);
    cancel->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.HideOverlay(); }));
    footer->Children().Append(cancel);
    m_ngNextButton = FooterButton(u"下一步", true);
    // Matches the empty selection. From here on NgUpdateSelection alone decides whether the button
    // can be pressed.
    m_ngNextButton->IsEnabled(false);
    m_ngNextButton->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.NgGoNameStep(); }));
    footer->Children().Append(m_ngNextButton);
    Grid::SetRow(footer, 2);
    grid->Children().Append(footer);

    card->Child(grid);
    veltra::CloseOnEscape(*card, OverlayHost());
    ShowOverlay(card);
    veltra::FocusCard(*card);
    NgLoadFriends();
}

// Stores the text as typed and redraws from the friends already loaded, so typing sends no
// request. Trimming is left to NgRenderList.
void MainWindow::NgOnSearchChanged(const Sender& sender)
{
    auto box = std::dynamic_pointer_cast<TextBox>(sender);
    if (!box) return;
    m_ngQuery = box->Text();
    NgRenderList();
}

// Empties the list, shows the loading text, asks for the friends and hands the result to
// NgRenderList. It can be running more than once if the card is reopened quickly, which is what
// the sequence number is for.
plat::fire_and_forget MainWindow::NgLoadFriends()
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    // Each load takes the next number, and only the latest may write. If opening 1 takes 7 and
    // opening 2 takes 8, the reply to the first finds 7 != 8 and returns, leaving m_ngLoading set
    // for the second, which is still waiting.
    const std::uint64_t seq = ++m_ngLoadSeq;
    m_ngLoading = true;
    m_ngCandidates.clear();
    if (m_ngStatusText) m_ngStatusText->Text(u"正在加载好友…");
    if (m_ngList) m_ngList->Children().Clear();

    const plat::JsonObject reply = co_await GroupReply(veltra::Api::Instance().GetFriends());
    // A load overtaken by a later opening leaves everything to that one.
    if (session != m_session || seq != m_ngLoadSeq) co_return;
    m_ngLoading = false;
    // A success without its list is no list of no friends.
    if (!veltra::AnswersList(reply)) {
        if (m_ngStatusText) m_ngStatusText->Text(u"好友加载失败，请稍后重试");
        co_return;
    }
    m_ngCandidates = NgCandidatesFromReply(reply);
    NgRenderList();
}

// Rebuilds all rows from m_ngCandidates, the query and m_ngSelected. Rows hold no state of their
// own, so it can be called at any time, also during a load, when there are no candidates yet and
// the list stays empty.
void MainWindow::NgRenderList()
{
    if (!m_ngList) return;
    m_ngList->Children().Clear();
    const std::u16string query = veltra::Trim(m_ngQuery);
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");
    std::size_t shown = 0;
    for (const NgCandidate& c : m_ngCandidates) {
        if (!NgCandidateMatches(c, query)) continue;
        ++shown;
        auto row = make<Border>();
        row->CornerRadius(CornerRadius{6});
        row->Padding(Thickness{6});
        row->Background(make<SolidColorBrush>(Color{0, 0, 0, 0}));
        // Works on the sender instead of capturing the row, which would make the row own a handler
        // that owns the row.
        row->PointerEntered([](const auto& sender, const auto&) {
            if (auto b = std::dynamic_pointer_cast<Border>(sender))
                b->Background(make<SolidColorBrush>(Color{18, 128, 128, 128}));
        });
        row->PointerExited([](const auto& sender, const auto&) {
            if (auto b = std::dynamic_pointer_cast<Border>(sender))
                b->Background(make<SolidColorBrush>(Color{0, 0, 0, 0}));
        });
        auto line = make<StackPanel>();
        line->Orientation(Orientation::Horizontal);
        line->Spacing(10);
        auto check = make<CheckBox>();
        check->MinWidth(0);
        check->VerticalAlignment(VerticalAlignment::Center);
        // Restores the mark from m_ngSelected. A friend who was chosen and then filtered out by a
        // search stays chosen, and is ticked again when the row returns.
        check->IsChecked(std::find(m_ngSelected.begin(), m_ngSelected.end(), c.id) != m_ngSelected.end());
        // The row takes every tap, the box's included: one toggle per tap.
        check->IsHitTestVisible(false);
        line->Children().Append(check);
        auto avatar = veltra::MakeAvatar(c.name, c.avatar, 32, c.online, true);
        m_presenceDots.Add(c.id, avatar);
        line->Children().Append(avatar);
        auto texts = make<StackPanel>();
        texts->VerticalAlignment(VerticalAlignment::Center);
        texts->Spacing(1);
        texts->Children().Append(Line(veltra::BoundedLine(c.name), 13, primary));
        if (!c.accountNo.empty()) texts->Children().Append(Line(u"翎澜号 " + c.accountNo, 11, muted));
        line->Children().Append(texts);
        row->Child(line);
        const std::int64_t id = c.id;
        // Weak for the same reason as in the invite card: the row holds both the handler and,
        // through its children, the box.
        const std::weak_ptr<CheckBox> weakCheck = check;
        row->Tapped(plat::weak_handler(weak_from_this(),
                                       [id, weakCheck](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) {
                                           if (auto box = weakCheck.lock()) self.NgToggleMember(id, box);
                                       }));
        m_ngList->Children().Append(row);
    }
    // The order of the tests matters. Loading comes first because the candidates are empty then
    // too, and would read as having no friends. With 10 friends loaded and a query that fits none,
    // shown is 0 and the last text appears; a single match clears the line.
    if (m_ngStatusText) {
        if (m_ngLoading) m_ngStatusText->Text(u"正在加载好友…");
        else if (m_ngCandidates.empty()) m_ngStatusText->Text(u"暂无好友");
        else if (shown > 0) m_ngStatusText->Text(u"");
        else m_ngStatusText->Text(u"没有匹配的好友");
    }
    NgUpdateSelection();
}

// Adds or removes one friend and sets the box by hand, since the box takes no input itself. A
// vector keeps the order of choosing, which a set would lose: taps on 7, 3 give {7, 3}, and
// another tap on 7 leaves {3}. The same order reaches ProposedGroupName and the create request.
void MainWindow::NgToggleMember(std::int64_t userId, const std::shared_ptr<CheckBox>& box)
{
    const auto it = std::find(m_ngSelected.begin(), m_ngSelected.end(), userId);
    if (it == m_ngSelected.end()) {
        m_ngSelected.push_back(userId);
        box->IsChecked(true);
    } else {
        m_ngSelected.erase(it);
        box->IsChecked(false);
    }
    NgUpdateSelection();
}

// Brings the count and the next button in line with m_ngSelected. Whatever changes the selection
// while the card is open has to call this afterwards.
void MainWindow::NgUpdateSelection()
{
    if (m_ngCountText) m_ngCountText->Text(u"已选择 " + plat::Int64ToText(std::ssize(m_ngSelected)) + u" 人");
    if (m_ngNextButton) m_ngNextButton->IsEnabled(!m_ngSelected.empty());
}

// Builds the naming card from the choice made in the first one. m_ngSelected is not copied here
// but read again by DoCreateGroup, so it has to stay untouched while this card is open.
void MainWindow::NgGoNameStep()
{
    if (m_ngSelected.empty()) return;
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");

    auto card = veltra::MakeCardFrame(420);
    auto stack = make<StackPanel>();
    stack->Spacing(14);
    stack->Padding(Thickness{24, 22, 24, 20});

    auto header = make<Grid>();
    auto title = Line(u"设置群名称", 15, primary);
    title->VerticalAlignment(VerticalAlignment::Center);
    header->Children().Append(title);
    header->Children().Append(MakeGroupCardClose(*this, 4));
    stack->Children().Append(header);
    stack->Children().Append(Line(u"已选择 " + plat::Int64ToText(std::ssize(m_ngSelected)) + u" 位成员", 12, muted));

    auto box = make<TextBox>();
    box->PlaceholderText(u"请输入群名称");
    box->Text(ProposedGroupName(m_ngSelected, m_ngCandidates));
    // Set after the text: the limit holds what the user types, and a longer
    // proposed name stays whole.
    box->MaxLength(30);
    stack->Children().Append(box);

    auto error = Line(u"", 12, make<SolidColorBrush>(Color{255, 239, 68, 68}));
    error->Visibility(Visibility::Collapsed);
    stack->Children().Append(error);

    auto buttons = make<StackPanel>();
    buttons->Orientation(Orientation::Horizontal);
    buttons->Spacing(8);
    buttons->HorizontalAlignment(HorizontalAlignment::Right);
    auto back = FooterButton(u"返回", false);
    back->Click(plat::weak_handler(weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) {
        // The null sender and empty arguments do no harm, because OnNewGroup reads neither.
        self.OnNewGroup(nullptr, RoutedEventArgs{});
    }));
    buttons->Children().Append(back);
    auto create = FooterButton(u"创建群聊", true);
    // The view refers weakly to the card and its controls. The create button's handler captures
    // the view, and the view names that very button, so strong references would form a cycle that
    // keeps the card alive after closing.
    const NgNameView view{card, box, error, create};
    create->Click(plat::weak_handler(weak_from_this(), [view](MainWindow& self, const Sender&, const RoutedEventArgs&) {
        self.NgCreateGroup(view);
    }));
    buttons->Children().Append(create);
    stack->Children().Append(buttons);

    card->Child(stack);
    veltra::CloseOnEscape(*card, OverlayHost());
    ShowOverlay(card);
    veltra::FocusCard(*card);
}

// Checks the name, then locks the button and starts the request. If one of the controls is already
// gone there is nothing left to act on. A name of blanks only is trimmed to nothing and refused
// with the error line.
void MainWindow::NgCreateGroup(const NgNameView& view)
{
    auto box = view.box.lock();
    auto error = view.error.lock();
    auto create = view.create.lock();
    if (!box || !error || !create) return;
    std::u16string name = veltra::Trim(box->Text());
    if (name.empty()) {
        error->Text(u"群名称不能为空");
        error->Visibility(Visibility::Visible);
        return;
    }
    error->Visibility(Visibility::Collapsed);
    // Disabled before the request starts, so a second click cannot create a second group.
    // DoCreateGroup enables it again if the service refuses.
    create->IsEnabled(false);
    create->Content(box_value(u"创建中…"));
    DoCreateGroup(std::move(name), view);
}

// Creates the group, invites the members, closes the card, then puts the new chat in the list and
// opens it. Name and view come by value because they are used after the waits. The session is
// compared after each wait, as it may change during either.
plat::fire_and_forget MainWindow::DoCreateGroup(std::u16string name, NgNameView view)
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    // Copied before the first wait: opening the first card again clears m_ngSelected, and the
    // invitation and member count below must still use the choice this group was made with.
    const std::vector<std::int64_t> memberIds = m_ngSelected;
    const plat::JsonObject reply = co_await GroupReply(veltra::Api::Instance().CreateGroup(name, u"", memberIds));
    // A session that ended meanwhile gets no conversation and no navigation.
    if (session != m_session) co_return;
    // The card counts as shown while it is still in the overlay.
    auto cardShown = [&view] {
        const auto card = view.card.lock();
        return card && card->Parent() != nullptr;
    };

    if (!veltra::IsSuccess(reply)) {
        const std::u16string why = veltra::ReplyText(reply, {u"message", u"error"}, u"创建失败，请稍后重试");
        auto error = view.error.lock();
        auto create = view.create.lock();
        // With the card still up, the reason goes into its error line and the button returns to
        // its first state for another try. If the user has closed it, that line can no longer be
        // seen, so a dialog tells them instead.
        if (cardShown() && error && create) {
            error->Text(why);
            error->Visibility(Visibility::Visible);
            create->IsEnabled(true);
            create->Content(box_value(u"创建群聊"));
        } else {
            veltra::ShowInfoDialog(Content(), why);
        }
        co_return;
    }

    plat::JsonObject group = veltra::JsonGetObject(reply, u"data");
    // Accepts the group either wrapped or bare: {"data": {"id": 7}} and {"id": 7} both lead to
    // group 7.
    if (!group) group = reply;
    const std::int64_t groupId = veltra::JsonGetInt64Any(group, {u"id", u"groupId", u"group_id"});
    // Ids count from 1 here; anything lower is treated as no id, and the steps that need one are
    // skipped. Waiting for this reply means the details loaded at the end are requested after the
    // invitation was answered.
    if (groupId >= 1 && !memberIds.empty()) {
        co_await GroupReply(veltra::Api::Instance().InviteGroupMembers(groupId, memberIds));
        if (session != m_session) co_return;
    }
    // Tested again because the user may have closed the card during the waits; hiding without the
    // test could close some other card opened since.
    if (cardShown()) HideOverlay();

    if (groupId >= 1) {
        NgAddGroupConversation(groupId, name, memberIds.size(), group);
        SelectNav(0);
        // The entry was added just above or was there already, so the search finds it, but not
        // necessarily at the front. Checking isGroup matters because targetId alone could also
        // match a chat that is not a group.
        const auto it = std::find_if(m_convs.begin(), m_convs.end(),
                                     [groupId](const ConvItem& c) { return c.isGroup && c.targetId == groupId; });
        OpenConversation(static_cast<int>(it - m_convs.begin()));
    }
    m_selectedGroupId = groupId;
    LoadGroups();
    if (groupId >= 1) LoadGroupDetail(groupId);
}

// Puts a provisional entry at the top of the conversation list, built from what the create reply
// and the card already provide. A group that is listed already is left as it is, so calling this
// twice adds no duplicate.
void MainWindow::NgAddGroupConversation(std::int64_t groupId, const std::u16string& name, std::size_t invited,
                                        const plat::JsonObject& group)
{
    for (const ConvItem& c : m_convs)
        if (c.isGroup && c.targetId == groupId) return;
    ConvItem conv;
    conv.title = name;
    conv.targetId = groupId;
    conv.isGroup = true;
    // The invited friends plus the user who creates the group: 3 invited gives 4.
    conv.memberCount = static_cast<std::int32_t>(invited) + 1;
    conv.unread = 0;
    // Integer division drops the milliseconds, so the time falls on a whole second: 1234567
    // becomes 1234000.
    conv.lastTimeMs = plat::SystemNowMs() / 1000 * 1000;
    // The list shows absolute addresses only: an uploaded picture is
    // resolved, anything else leaves the initials.
    const std::u16string avatar = veltra::JsonGetStringAny(group, {u"avatar", u"avatarUrl", u"avatar_url"});
    if (avatar.find(u"/uploads/") != std::u16string::npos) conv.avatar = veltra::ResolveAvatarUrl(avatar);
    conv.conversationId = veltra::JsonGetInt64Any(group, {u"conversationId", u"conversation_id"});
    m_convs.insert(m_convs.begin(), std::move(conv));
    // The open chat stays the same chat one place further down.
    if (m_activeConv >= 0) ++m_activeConv;
    // Drawn last, once the list and m_activeConv agree again; earlier, the index would point at
    // the neighbour of the open chat.
    RenderConvList();
}

}  // namespace winrt::VeltraIM::implementation
