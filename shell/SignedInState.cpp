// Entering and leaving the signed-in state, and the own avatar in the rail.
#include <chrono>

#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/AvatarBitmapCache.h"
#include "common/Dialogs.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/WeakRef.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::EnterApp()
{
    ++m_session;
    // A load or resynchronisation of the previous session may still be in
    // flight; it no longer counts, so it no longer blocks the next one.
    m_convsLoading = false;
    m_resyncRunning = false;
    m_requestLoads.Reset();
    HookSignInLost();
    LoginOverlay()->Visibility(Visibility::Collapsed);
    m_convs.clear();
    m_activeConv = -1;
    m_convsLoaded = false;
    m_reloadDelayMs = 2000;
    RenderConvList();
    MessagePanel()->Children().Clear();
    ChatArea()->Visibility(Visibility::Collapsed);
    DetailPanelScroll()->Visibility(Visibility::Collapsed);
    RenderHistoryNote();
    // This account's blocked flags, before any push can arrive.
    LoadChatPrefs();
    RefreshMeAvatar();
    // A page left open at the last sign-out shows this account's.
    if (SettingsPage()->Visibility() == Visibility::Visible) RenderSettingsPage();
    LoadFavorites();
    if (FavoritesPage()->Visibility() == Visibility::Visible) RenderFavorites();
    InitNotifications();
    LoadConversations();
    StartRealtime();
    StartTimer(m_refreshTimer, std::chrono::seconds(60), [](MainWindow& self) { self.RefreshProfiles(); });
}

void MainWindow::HookSignInLost()
{
    std::weak_ptr<MainWindow> weak = weak_from_this();
    plat::DispatcherQueue queue = plat::DispatcherQueue::GetForCurrentThread();
    const std::uint64_t session = m_session;
    // Runs on whichever thread saw the reply: it only posts to the UI thread,
    // and what it posts does nothing once this session has ended.
    veltra::Api::Instance().OnSignInLost([weak, queue, session] {
        queue.TryEnqueue([weak, session] {
            auto self = weak.lock();
            if (self && self->m_session == session) self->OnSignInLost();
        });
    });
}

void MainWindow::OnSignInLost()
{
    ResetToSignIn();
    SetLoginError(u"登录已过期，请重新登录");
}

void MainWindow::ResetToSignIn()
{
    ++m_session;
    m_convsLoading = false;
    m_resyncRunning = false;
    m_requestLoads.Reset();
    if (m_refreshTimer) m_refreshTimer.Stop();
    // A reload armed for the session that ends would report it expired.
    if (m_reloadTimer) m_reloadTimer.Stop();
    m_socketClient.Stop();
    StopMediaPlayback();
    veltra::Api::Instance().ClearSignIn();
    m_online = false;
    m_convs.clear();
    // The blocked flags and backgrounds of the account that leaves are not the next one's.
    m_chatBlocked.clear();
    m_chatBlockedOthers.clear();
    m_chatBg.clear();
    m_chatBgOthers.clear();
    m_chatPrefsRead = false;
    // The dots of the pages of the account that leaves.
    m_presenceDots.Clear();
    ClearContacts();
    ClearCalls();
    ClearFavorites();
    ClearGroups();
    // The rail, the taskbar and the window icon drop the count of the account that leaves.
    UpdateUnreadBadge();
    veltra::ClearAvatarBitmapCache();
    RenderConvList();
    MessagePanel()->Children().Clear();
    // A card or dialog left open (the own profile with its numbers, a notice)
    // must not greet the next account.
    HideOverlay();
    veltra::CloseDialogs(Content());
    // The sign-in screen lets what lies under it show through.
    ClearSignedInPages();
    ClearLoginSecrets();
    SetLoginMode(false);
    LoginOverlay()->Visibility(Visibility::Visible);
}

void MainWindow::ClearSignedInPages()
{
    // The chat and its panel: header, draft, reply, attachments, the history note.
    ChatArea()->Visibility(Visibility::Collapsed);
    DetailPanelScroll()->Visibility(Visibility::Collapsed);
    DetailPanel()->Children().Clear();
    ComposerBox()->Text(u"");
    ClearReply();
    ClearAttachTray();
    RenderHistoryNote();
    // The searches typed; each box's handler draws its list again, now empty.
    for (const auto& box : {ConvSearchBox(), ContactSearchBox(), CallSearchBox(), FavSearchBox()})
        if (!box->Text().empty()) box->Text(u"");
    // The other pages, drawn from their emptied records; the contacts badges go with the requests.
    UpdateContactsNav();
    RenderContactsList();
    RenderContactsPane();
    RenderFavorites();
    SettingsContent()->Children().Clear();
    // The own avatar in the rail.
    m_myName = u"我";
    m_myAvatarUrl.clear();
    NavAvatarHost()->Children().Clear();
}

void MainWindow::RefreshMeAvatar()
{
    const plat::JsonObject user = veltra::Api::Instance().CurrentUser();
    m_myName = veltra::JsonGetStringAny(user, {u"nickname", u"username", u"name"});
    if (m_myName.empty()) m_myName = u"我";
    m_myAvatarUrl = veltra::ResolveAvatarUrl(veltra::JsonGetStringAny(
        user, {u"avatar", u"avatarUrl", u"avatar_url", u"headImg", u"head_img", u"headImgUrl", u"head_img_url"}));
    NavAvatarHost()->Children().Clear();
    NavAvatarHost()->Children().Append(veltra::MakeAvatar(m_myName, m_myAvatarUrl, 38, false, false));
    if (!m_avatarTapHooked) {
        NavAvatarHost()->Tapped(plat::weak_handler(
            weak_from_this(),
            [](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) { self.ShowMyProfile(); }));
        ToolTipService::SetToolTip(NavAvatarHost(), box_value(u"我的资料"));
        m_avatarTapHooked = true;
    }
}

void MainWindow::OnLogoutClick(const Sender&, const RoutedEventArgs&)
{
    ResetToSignIn();
}

}  // namespace winrt::VeltraIM::implementation
