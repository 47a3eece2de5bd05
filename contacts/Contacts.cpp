// Contacts and friends, in their least form: the friend list from the
// service, the sub-page tabs and the first step of the add-friend flow.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "platform/async/WeakRef.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::OnContactSearchChanged(const Sender& sender, const TextChangedEventArgs&)
{
    if (auto box = std::dynamic_pointer_cast<TextBox>(sender)) m_contactQuery = box->Text();
    RenderContactsList();
}

void MainWindow::OnNewFriendsTabTapped(const Sender&, const TappedRoutedEventArgs&)
{
    m_contactsMode = 1;
    UpdateContactsNav();
    RefreshContactsPage();
}

void MainWindow::OnTagsTabTapped(const Sender&, const TappedRoutedEventArgs&)
{
    m_contactsMode = 3;
    UpdateContactsNav();
    RefreshContactsPage();
}

void MainWindow::UpdateContactsNav()
{
    const std::shared_ptr<Border> tabs[] = {NewFriendsTab(), GroupsTab(), TagsTab()};
    for (int i = 0; i < 3; ++i)
        tabs[i]->Background(m_contactsMode == i + 1 ? veltra::BrushRes(u"SelectedBrush")
                                                    : make<SolidColorBrush>(Color{0, 0, 0, 0}));
    // The requests waiting for an answer, on the rail and on the new-friends tab.
    std::int32_t pending = 0;
    for (const FriendRequestItem& r : m_friendRequests)
        if (r.incoming && r.status == u"pending") ++pending;
    for (auto [badge, text] :
         {std::pair{NavContactsBadge(), NavContactsBadgeText()}, std::pair{RequestBadge(), RequestBadgeText()}}) {
        badge->Visibility(pending > 0 ? Visibility::Visible : Visibility::Collapsed);
        text->Text(veltra::BadgeText(pending));
    }
}

void MainWindow::RenderContactsList()
{
    ContactListPanel()->Children().Clear();
    const std::u16string query = veltra::Trim(m_contactQuery);
    for (const ContactItem& c : m_contacts) {
        if (!query.empty() && c.name.find(query) == std::u16string::npos) continue;
        ContactListPanel()->Children().Append(veltra::MakeListRow(c.name, c.avatar, c.signature, c.online));
    }
}

void MainWindow::RefreshContactsPage()
{
    UpdateContactsNav();
    RenderContactsList();
    ContactsRightPane()->Children().Clear();
    if (m_contactsMode == 2) {
        RenderGroups();
    } else {
        const char16_t* heading = m_contactsMode == 1   ? u"新的朋友"
                                  : m_contactsMode == 3 ? u"标签"
                                                        : u"选择一位联系人查看资料";
        ContactsRightPane()->Children().Append(veltra::MakePaneText(heading));
    }
    if (!m_online) return;
    m_contactsLoaded = true;
    [](std::shared_ptr<MainWindow> self, std::uint64_t session) -> plat::fire_and_forget {
        const plat::JsonObject reply = co_await veltra::Api::Instance().GetFriends();
        if (session != self->m_session || !veltra::IsSuccess(reply)) co_return;
        self->m_contacts.clear();
        self->m_contactById.clear();
        for (const plat::JsonObject& o : veltra::ListObjects(reply)) {
            const ContactItem c = ContactFromJson(o);
            self->m_contacts.push_back(c);
            self->m_contactById[c.id] = c;
        }
        self->RenderContactsList();
    }(shared_from_this(), m_session);
}

plat::fire_and_forget MainWindow::RefreshContactCache()
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await veltra::Api::Instance().GetFriends();
    if (session != m_session || !veltra::IsSuccess(reply)) co_return;
    const std::vector<plat::JsonObject> friends = veltra::ListObjects(reply);
    if (!friends.empty()) {
        m_contacts.clear();
        m_contactById.clear();
        for (const plat::JsonObject& o : friends) {
            ContactItem c = ContactFromJson(o);
            m_contactById[c.id] = c;
            m_contacts.push_back(std::move(c));
        }
        if (m_contactsMode == 0) RenderContactsList();
    }
    // Private chats take what the friend list knows and the chat does not.
    for (ConvItem& conv : m_convs) {
        if (conv.isGroup) continue;
        auto it = m_contactById.find(conv.targetId);
        if (it == m_contactById.end()) continue;
        if (conv.accountNo.empty()) conv.accountNo = it->second.accountNo;
        if (conv.signature.empty()) conv.signature = it->second.signature;
        if (conv.nickname.empty()) conv.nickname = it->second.nickname;
    }
}

plat::fire_and_forget MainWindow::LoadFriendRequests()
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await veltra::Api::Instance().GetFriendRequests();
    if (session != m_session || !veltra::IsSuccess(reply)) co_return;
    const plat::JsonObject data = veltra::JsonGetObject(reply, u"data");
    std::vector<FriendRequestItem> requests;
    for (auto [key, incoming] : {std::pair{u"received", true}, std::pair{u"sent", false}}) {
        const plat::JsonValue list = data ? data.TryLookup(key) : plat::JsonValue();
        if (!list || list.ValueType() != plat::JsonValueType::Array) continue;
        for (const plat::JsonValue& v : list.GetArray())
            if (v.ValueType() == plat::JsonValueType::Object)
                requests.push_back(FriendRequestFromJson(v.GetObject(), incoming));
    }
    m_friendRequests = std::move(requests);
    UpdateContactsNav();
}

void MainWindow::StartAddFriend()
{
    m_afMessage.clear();
    m_afRemark.clear();
    m_afGroup = u"同事";
    m_afTarget = AddFriendTarget{};
    m_afKeyword.clear();
    m_afSending = false;
    m_afSentOk = false;
    m_afResultTitle.clear();
    m_afResultText.clear();
    auto box = make<TextBox>();
    box->PlaceholderText(u"账号 / 手机号");
    ShowOverlay(veltra::MakeCard(u"添加好友", {box},
                                 plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.HideOverlay(); })));
}

}  // namespace winrt::VeltraIM::implementation
