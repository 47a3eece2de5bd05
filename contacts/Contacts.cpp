// The friends list: its three loaders, the contacts page with its side tabs
// and badges, the list with search and index letters, and the tags sub-page.
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Refers to a friend by position in m_contacts, so it is valid only until that list is replaced.
// The letter is stored to spare working it out again at each comparison.
struct ListEntry {
    std::int32_t index;
    char16_t letter;
};

// Letters ascend and '#' comes last; the stable sort keeps the server's order
// among friends of one letter.
bool ContactLetterLess(const ListEntry& a, const ListEntry& b)
{
    // '#' has a lower code than 'A', so a plain comparison would put it first; the extra
    // conditions turn that round. Equal letters give false both ways, as the sort requires and as
    // the stable order depends on.
    return a.letter != b.letter && a.letter != u'#' && (a.letter < b.letter || b.letter == u'#');
}

std::shared_ptr<TextBlock> ListText(const std::u16string& text, double size, const std::shared_ptr<Brush>& brush,
                                    Thickness margin)
{
    auto block = make<TextBlock>();
    block->Text(text);
    block->FontSize(size);
    block->Foreground(brush);
    block->Margin(margin);
    return block;
}

// Where the friend with that id stands in the list, or -1.
std::int32_t ContactPosition(const std::vector<ContactItem>& contacts, std::int64_t id)
{
    // A plain search from the front, so with duplicate ids the first one wins.
    auto it = std::find_if(contacts.begin(), contacts.end(), [id](const ContactItem& c) { return c.id == id; });
    return it == contacts.end() ? -1 : static_cast<std::int32_t>(it - contacts.begin());
}

}  // namespace

// ---- loaders -----------------------------------------------------------------

void MainWindow::RebuildContactIndex()
{
    // Has to follow each replacement of m_contacts, because the map holds copies that would
    // otherwise stay at the old records.
    m_contactById.clear();
    // A later record of the same id replaces the earlier one.
    for (const ContactItem& c : m_contacts) m_contactById[c.id] = c;
}

// Drops friends and requests together with their loaded and failed flags, so the next visit to the
// page starts a first load again. It draws nothing and leaves m_session alone. The loaders drop a
// pending reply only when m_session has changed, so clearing by itself does not stop one from
// filling the list again.
void MainWindow::ClearContacts()
{
    m_contacts.clear();
    m_contactById.clear();
    m_contactSel = -1;
    m_contactsLoaded = false;
    m_contactsFailed = false;
    m_friendRequests.clear();
    m_requestsLoaded = false;
    m_requestsFailed = false;
}

// The common gate of the three loaders: true means the reply may be parsed and m_contactsFailed is
// cleared, false means the caller must stop. On a first failure with no friends held it also
// redraws the visible page, so the loaders need no error path of their own.
bool MainWindow::TakeContactsReply(const plat::JsonObject& reply)
{
    // A success without its list answers nothing: it is no list of no friends.
    if (veltra::IsSuccess(reply) && veltra::HoldsList(reply) && !veltra::ListIsMalformed(reply)) {
        m_contactsFailed = false;
        return true;
    }
    // A list already held stays as it is; none held is said as a failure.
    if (!m_contacts.empty() || m_contactsFailed) return false;
    // Set once: repeated failures return above and do not redraw the same note.
    m_contactsFailed = true;
    if (ContactsPage()->Visibility() == Visibility::Visible) {
        RenderContactsList();
        // With no friends held, the profile pane shows the failure text in place of a friend.
        if (m_contactsMode == 0) RenderContactProfile();
    }
    return false;
}

// The first load, also used by the retry note. Unlike ReloadContacts it installs an empty answer
// when no friends are held, which replaces "正在加载…" with the note that there are none.
plat::fire_and_forget MainWindow::LoadContacts()
{
    // Keeps the window alive while the coroutine waits for the reply.
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await veltra::Api::Instance().GetFriends();
    // The session is compared first, so a reply to an earlier session cannot reach
    // TakeContactsReply and change the flags of the present one.
    if (session != m_session || !TakeContactsReply(reply)) co_return;
    std::vector<ContactItem> contacts = ParseContacts(reply);
    // An installed list is only ever replaced by another non-empty one.
    if (contacts.empty() && !m_contacts.empty()) co_return;
    m_contacts = std::move(contacts);
    RebuildContactIndex();
    // Only a missing selection is filled in; a chosen friend is left alone.
    if (m_contactSel < 0 && !m_contacts.empty()) m_contactSel = 0;
    RenderContactsList();
    if (m_contactsMode == 0) RenderContactProfile();
}

// Refreshes a list already shown and keeps the same friend selected, even when the order has
// changed. An empty answer is ignored altogether.
plat::fire_and_forget MainWindow::ReloadContacts()
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await veltra::Api::Instance().GetFriends();
    if (session != m_session || !TakeContactsReply(reply)) co_return;
    std::vector<ContactItem> contacts = ParseContacts(reply);
    if (contacts.empty()) co_return;
    // Read before the list is replaced, since afterwards the index may mean another friend. 0
    // stands for no selection.
    const std::int64_t selectedId = m_contactSel >= 0 && m_contactSel < static_cast<std::int32_t>(m_contacts.size())
                                        ? m_contacts[m_contactSel].id
                                        : 0;
    m_contacts = std::move(contacts);
    RebuildContactIndex();
    // If friend 40 stood at index 2 and now stands at 5, the selection moves to 5.
    if (const std::int32_t at = ContactPosition(m_contacts, selectedId); selectedId != 0 && at >= 0) m_contactSel = at;
    if (m_contactSel < 0 && !m_contacts.empty()) m_contactSel = 0;
    // The friends column shows on every tab; the pane is the friend's on the
    // friends tab alone.
    RenderContactsList();
    if (m_contactsMode == 0) RenderContactsPane();
}

// Refreshes the friends for the whole window, not just the page: it installs the list, redraws the
// page if visible, and then fills gaps in the private chats. Those gaps are filled from
// m_contactById even when the answer was empty and an older list stays in place.
plat::fire_and_forget MainWindow::RefreshContactCache()
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await veltra::Api::Instance().GetFriends();
    if (session != m_session || !TakeContactsReply(reply)) co_return;
    std::vector<ContactItem> contacts = ParseContacts(reply);
    // An answer of no friends is loaded too: the page says so, not "正在加载…".
    const bool firstAnswer = !m_contactsLoaded;
    m_contactsLoaded = true;
    const bool installed = !contacts.empty();
    if (installed) {
        m_contacts = std::move(contacts);
        RebuildContactIndex();
        if (m_contactSel < 0) m_contactSel = 0;
    }
    // Hidden, the page is rendered on its next visit: thousands of rows
    // built behind the chats after every list reload would stall them.
    // Shown, the friends column is on every tab (a sign-in that ends on
    // 新的朋友 left it saying "正在加载…"), and the friends and requests
    // panes say whether friends are loaded.
    if ((installed || firstAnswer) && ContactsPage()->Visibility() == Visibility::Visible) {
        RenderContactsList();
        // Modes 0 and 1 are the friend's profile and the new-friends pane; groups and tags are
        // left as drawn.
        if (m_contactsMode <= 1) RenderContactsPane();
    }
    // Private chats take what the friend list knows and the chat does not.
    bool activeVisited = false;
    for (std::size_t i = 0; i < m_convs.size(); ++i) {
        ConvItem& conv = m_convs[i];
        // A group's targetId is not looked up among friend ids.
        if (conv.isGroup) continue;
        // Set before the lookup, so the detail panel is redrawn for an active private chat whether
        // or not any field was filled.
        if (static_cast<std::int32_t>(i) == m_activeConv) activeVisited = true;
        auto it = m_contactById.find(conv.targetId);
        if (it == m_contactById.end()) continue;
        const ContactItem& c = it->second;
        if (conv.accountNo.empty()) conv.accountNo = c.accountNo;
        if (conv.signature.empty()) conv.signature = c.signature;
        if (conv.nickname.empty() && !c.name.empty()) conv.nickname = c.name;
    }
    if (activeVisited) RenderDetailPanel();
}

// ---- the page ----------------------------------------------------------------

void MainWindow::RefreshContactsPage()
{
    // Draws at once from what is already held, then starts the loads, which redraw when their
    // replies arrive. The page is thus not blank while the service is asked.
    UpdateContactsNav();
    RenderContactsList();
    RenderContactsPane();
    if (m_contactsLoaded) {
        ReloadContacts();
    } else {
        // Set when the load starts rather than when it ends, so a second visit in the meantime
        // takes the reload path.
        m_contactsLoaded = true;
        LoadContacts();
    }
    LoadFriendRequests();
}

void MainWindow::UpdateContactsNav()
{
    // The order matters: tab i belongs to mode i + 1, so new friends is 1, groups 2 and tags 3. In
    // mode 0, the friend's profile, no tab is highlighted.
    const std::shared_ptr<Border> tabs[] = {NewFriendsTab(), GroupsTab(), TagsTab()};
    for (int i = 0; i < 3; ++i)
        if (tabs[i])
            tabs[i]->Background(m_contactsMode == i + 1 ? veltra::BrushRes(u"SelectedBrush")
                                                        : veltra::TransparentBrush());
    // Received requests still waiting for an answer.
    std::int32_t pending = 0;
    // Sent requests do not count, since the answer to them is not the user's to give.
    for (const FriendRequestItem& r : m_friendRequests)
        if (r.incoming && r.status == u"pending") ++pending;
    if (RequestBadge()) {
        RequestBadge()->Visibility(pending > 0 ? Visibility::Visible : Visibility::Collapsed);
        if (pending > 0) RequestBadgeText()->Text(plat::Int64ToText(pending));
    }
    if (NavContactsBadge()) {
        if (pending < 1) {
            NavContactsBadge()->Visibility(Visibility::Collapsed);
        } else {
            // The navigation badge goes through BadgeText, while the badge on the tab shows the
            // plain number.
            NavContactsBadgeText()->Text(veltra::BadgeText(pending));
            NavContactsBadge()->Visibility(Visibility::Visible);
        }
    }
}

// The one place that maps m_contactsMode to a pane. Any value other than 1 to 3 falls back to the
// profile.
void MainWindow::RenderContactsPane()
{
    switch (m_contactsMode) {
    case 1: RenderNewFriends(); break;
    case 2: RenderGroups(); break;
    case 3: RenderContactTags(); break;
    default: RenderContactProfile(); break;
    }
}

// Rebuilds the column in four steps: filter by the search text, sort by index letter, add a note
// if one applies, then add the rows with a heading before each new letter. It reads
// m_contactQuery, m_contactSel and m_contactsMode, so callers set these first.
void MainWindow::RenderContactsList()
{
    const std::shared_ptr<StackPanel> panel = ContactListPanel();
    if (!panel) return;
    panel->Children().Clear();
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto faint = veltra::BrushRes(u"TextFaintBrush");
    const auto selected = veltra::BrushRes(u"SelectedBrush");

    // The trimmed query is kept as typed for the note; its lower-cased copy does the matching.
    const std::u16string query = veltra::Trim(m_contactQuery);
    const std::u16string needle = plat::AsciiLower(query);
    std::vector<ListEntry> entries;
    for (std::size_t i = 0; i < m_contacts.size(); ++i) {
        const ContactItem& c = m_contacts[i];
        // A friend is passed over only if neither the name nor the account number contains the
        // text.
        if (!needle.empty() && plat::AsciiLower(c.name).find(needle) == std::u16string::npos &&
            plat::AsciiLower(c.accountNo).find(needle) == std::u16string::npos)
            continue;
        // Stores the position in m_contacts, not in the filtered list, because the row compares it
        // with m_contactSel.
        entries.push_back({static_cast<std::int32_t>(i), ContactIndexLetter(c.name)});
    }
    std::stable_sort(entries.begin(), entries.end(), ContactLetterLess);

    // While searching, the match note takes precedence over the failure and loading notes.
    if (!query.empty()) {
        panel->Children().Append(ListText(
            entries.empty() ? u"没有匹配「" + query + u"」的联系人"
                            : u"共 " + plat::Int64ToText(static_cast<std::int64_t>(entries.size())) + u" 位匹配",
            11, faint, Thickness{6, 2, 0, 4}));
    } else if (entries.empty() && m_contactsFailed) {
        panel->Children().Append(veltra::MakeLoadFailedNote(plat::weak_handler(weak_from_this(), [](MainWindow& self) {
            // The retry counts as a load under way. The failed flag stays set until a usable reply
            // clears it.
            self.m_contactsLoaded = true;
            self.LoadContacts();
        })));
    } else if (entries.empty()) {
        panel->Children().Append(ListText(m_contactsLoaded ? u"暂无联系人 —— 在「新的朋友」里添加好友" : u"正在加载…",
                                          12, faint, Thickness{6, 8, 0, 4}));
    }

    // No entry has the letter 0, so the first one gets a heading. As the entries are sorted, each
    // letter gets just one.
    char16_t lastLetter = 0;
    for (const ListEntry& e : entries) {
        if (e.letter != lastLetter) {
            // The heading stands 4 from the top when it comes first, and 8 below anything before
            // it.
            const double top = panel->Children().Size() > 0 ? 8 : 4;
            panel->Children().Append(ListText(std::u16string(1, e.letter), 11, faint, Thickness{6, top, 0, 2}));
            lastLetter = e.letter;
        }
        panel->Children().Append(MakeContactRow(m_contacts[e.index], e.index, primary, selected));
    }
}

std::shared_ptr<Border> MainWindow::MakeContactRow(const ContactItem& c, std::int32_t index,
                                                   const std::shared_ptr<Brush>& primary,
                                                   const std::shared_ptr<Brush>& selected)
{
    auto row = make<Border>();
    row->CornerRadius(CornerRadius{8});
    row->Padding(Thickness{6});
    // The selection shows only in the profile view; on the other tabs the highlight belongs to the
    // tab. The selected row gets no hover handlers, because leaving it with the pointer would
    // otherwise wipe its background.
    if (m_contactsMode == 0 && index == m_contactSel) {
        row->Background(selected);
    } else {
        // A transparent background still receives pointer input across the whole row, which a
        // Border without any background would not.
        row->Background(veltra::TransparentBrush());
        // The hover handlers take the row from the sender and capture nothing, so the row does not
        // end up owning itself.
        row->PointerEntered([](const auto& sender, const auto&) {
            if (auto b = std::dynamic_pointer_cast<Border>(sender))
                b->Background(make<SolidColorBrush>(Color{18, 128, 128, 128}));
        });
        row->PointerExited([](const auto& sender, const auto&) {
            if (auto b = std::dynamic_pointer_cast<Border>(sender)) b->Background(veltra::TransparentBrush());
        });
    }
    auto line = make<StackPanel>();
    line->Orientation(Orientation::Horizontal);
    line->Spacing(12);
    line->VerticalAlignment(VerticalAlignment::Center);
    auto avatar = veltra::MakeAvatar(c.name, c.avatar, 32, c.online, true);
    m_presenceDots.Add(c.id, avatar);
    line->Children().Append(avatar);
    auto name = make<TextBlock>();
    name->Text(veltra::BoundedLine(c.name));
    name->FontSize(13);
    name->VerticalAlignment(VerticalAlignment::Center);
    name->Foreground(primary);
    name->TextTrimming(TextTrimming::CharacterEllipsis);
    line->Children().Append(name);
    row->Child(line);
    // A reload outside the friends view leaves the rows as drawn: the row
    // finds its friend again by id, and does nothing when the friend is gone.
    row->Tapped(plat::weak_handler(weak_from_this(), [id = c.id, session = m_session](MainWindow& self, const Sender&,
                                                                                      const TappedRoutedEventArgs&) {
        // A row drawn in an earlier session does nothing, even if its id also occurs in the
        // present list.
        if (session != self.m_session) return;
        if (const std::int32_t at = ContactPosition(self.m_contacts, id); at >= 0) self.OnContactRowTapped(at);
    }));
    return row;
}

void MainWindow::OnContactSearchChanged(const Sender&, const TextChangedEventArgs&)
{
    // Filters the friends already held; typing sends nothing to the service.
    m_contactQuery = ContactSearchBox()->Text();
    RenderContactsList();
}

void MainWindow::OnContactRowTapped(std::int32_t index)
{
    // Selection and mode must change before the three calls below, which read them to move the
    // highlight from tab to row and to choose the pane.
    m_contactSel = index;
    m_contactsMode = 0;
    UpdateContactsNav();
    RenderContactsList();
    RenderContactsPane();
}

void MainWindow::OnNewFriendsTabTapped(const Sender&, const TappedRoutedEventArgs&)
{
    m_contactsMode = 1;
    UpdateContactsNav();
    RenderContactsList();
    // Asks the service only when no requests are held. The pane is drawn right after, without
    // waiting for the reply.
    if (m_friendRequests.empty()) LoadFriendRequests();
    RenderNewFriends();
}

void MainWindow::OnTagsTabTapped(const Sender&, const TappedRoutedEventArgs&)
{
    // Set first, since the tab highlight and the list both depend on it: leaving mode 0 takes the
    // highlight off the selected friend's row, though m_contactSel is kept.
    m_contactsMode = 3;
    UpdateContactsNav();
    RenderContactsList();
    RenderContactTags();
}

// Draws a fixed title and an empty note, and reads no contact data, so reloads of the friends list
// have no need to redraw it.
void MainWindow::RenderContactTags()
{
    const std::shared_ptr<Grid> pane = ContactsRightPane();
    if (!pane) return;
    pane->Children().Clear();
    auto stack = make<StackPanel>();
    stack->Spacing(0);
    stack->MaxWidth(760);
    stack->HorizontalAlignment(HorizontalAlignment::Center);
    auto title = make<TextBlock>();
    title->Text(u"标签");
    title->FontSize(22);
    title->Foreground(veltra::BrushRes(u"TextPrimaryBrush"));
    stack->Children().Append(title);
    auto empty = make<TextBlock>();
    empty->Text(u"暂无标签 —— 标签用于给联系人分组");
    empty->FontSize(12.5);
    empty->Foreground(veltra::BrushRes(u"TextFaintBrush"));
    empty->Margin(Thickness{0, 40, 0, 0});
    empty->HorizontalAlignment(HorizontalAlignment::Center);
    stack->Children().Append(empty);
    auto grid = make<Grid>();
    grid->Padding(Thickness{32, 40, 32, 40});
    grid->Children().Append(stack);
    pane->Children().Append(grid);
}

}  // namespace winrt::VeltraIM::implementation
