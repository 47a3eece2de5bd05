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
