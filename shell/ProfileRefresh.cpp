// The periodic profile refresh: the own name and avatar, and the titles,
// avatars and official flags (the badge's and the service's) of the
// conversations already listed.
#include <algorithm>
#include <vector>

#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/AvatarBitmapCache.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// The conversation's target id as the list entry gives it; 0 when there is none.
std::int64_t EntryTargetId(const plat::JsonObject& o, const plat::JsonObject& target, const plat::JsonObject& friendObj,
                           const plat::JsonObject& group)
{
    std::int64_t id =
        veltra::JsonGetInt64Any(o, {u"targetId", u"target_id", u"peerId", u"friendId", u"userId", u"groupId"});
    if (id != 0) return id;
    for (const plat::JsonObject* sub : {&target, &friendObj, &group})
        if (*sub) return veltra::JsonGetInt64Any(*sub, {u"id"});
    return 0;
}

}  // namespace

plat::fire_and_forget MainWindow::RefreshProfiles()
{
    auto strong = shared_from_this();
    if (!m_online) co_return;
    const std::uint64_t session = m_session;
    veltra::PurgeAvatarBitmapCache();

    const plat::JsonObject profile = co_await veltra::Api::Instance().GetProfile();
    // A reply for a session that has ended changes nothing.
    if (session != m_session) co_return;
    const plat::JsonObject data = veltra::JsonGetObject(profile, u"data");
    if (veltra::IsSuccess(profile) && data) {
        const std::u16string url = veltra::ResolveAvatarUrl(
            veltra::JsonGetStringAny(data, {u"avatar", u"avatarUrl", u"avatar_url", u"headImg"}));
        if (!url.empty() && url != m_myAvatarUrl) {
            veltra::EvictAvatarBitmap(m_myAvatarUrl);
            m_myAvatarUrl = url;
        }
        const std::u16string name = veltra::JsonGetStringAny(data, {u"nickname", u"username", u"name"});
        if (!name.empty()) m_myName = name;
        NavAvatarHost()->Children().Clear();
        NavAvatarHost()->Children().Append(veltra::MakeAvatar(m_myName, m_myAvatarUrl, 38, false, false));
    }

    // A name given here meanwhile (a remark saved) may not be in the list yet.
    const std::uint64_t namesBefore = m_convNameChanges;
    const plat::JsonObject reply = co_await veltra::Api::Instance().GetConversations();
    if (!veltra::IsSuccess(reply) || !m_online || session != m_session) co_return;
    const bool namesSettled = namesBefore == m_convNameChanges;

    std::vector<int> changedRows;
    bool listChanged = false;
    for (const plat::JsonObject& o : veltra::ListObjects(reply)) {
        const plat::JsonObject target = veltra::JsonGetObject(o, u"target");
        const plat::JsonObject friendObj = veltra::JsonGetObject(o, u"friend");
        const plat::JsonObject user = veltra::JsonGetObject(o, u"user");
        const plat::JsonObject group = veltra::JsonGetObject(o, u"group");
        const std::int64_t id = EntryTargetId(o, target, friendObj, group);
        if (id == 0) continue;
        int index = -1;
        for (std::size_t k = 0; k < m_convs.size(); ++k)
            if (m_convs[k].targetId == id) {
                index = static_cast<int>(k);
                break;
            }
        if (index < 0) continue;
        ConvItem& conv = m_convs[index];
        bool rowChanged = false;

        std::u16string avatar = veltra::PickAvatarUrl(o, target, friendObj, user, group);
        // A group keeps its collage unless the service has an uploaded picture.
        if (conv.isGroup && avatar.find(u"/uploads/") == std::u16string::npos) avatar.clear();
        if (!avatar.empty() && avatar != conv.avatar) {
            veltra::EvictAvatarBitmap(conv.avatar);
            conv.avatar = avatar;
            rowChanged = true;
        }
        std::u16string title = veltra::JsonGetStringAny(o, {u"targetName", u"name", u"title", u"nickname"});
        if (title.empty() && target) title = veltra::JsonGetStringAny(target, {u"nickname", u"username", u"name"});
        // The badge reads the name as sent; the record keeps it as the list load does.
        const bool official = veltra::IsOfficialAccount(o, title.empty() ? conv.title : title);
        title = veltra::KeptName(std::move(title));
        if (namesSettled && !title.empty() && title != conv.title) {
            conv.title = std::move(title);
            rowChanged = listChanged = true;
        }
        if (!conv.isGroup) {
            if (official != conv.official) {
                conv.official = official;
                rowChanged = listChanged = true;
            }
            conv.serviceOfficial = veltra::IsServiceOfficial(o);
        }
        if (rowChanged) changedRows.push_back(index);
    }
    for (int index : changedRows) UpdateConvRowAvatar(index);
    if (listChanged) RenderConvList();
    // The open chat's header names it as its row does.
    if (std::find(changedRows.begin(), changedRows.end(), m_activeConv) != changedRows.end())
        ShowChatHeader(m_convs[m_activeConv]);
}

}  // namespace winrt::VeltraIM::implementation
