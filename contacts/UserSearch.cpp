// The user search of the add-friend card's first step: a pause in typing
// starts a request, a newer search overtakes an older one, one card per user
// found, and a tapped card becomes the chosen user.
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "contacts/ContactsUi.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/Resume.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// The wait after a keystroke: of a burst of keystrokes closer than this, only
// the last one reaches the service.
constexpr auto kSearchPause = std::chrono::milliseconds(300);

// A user of the reply; id 0 for one that cannot be chosen.
AddFriendTarget TargetFromJson(const plat::JsonObject& o)
{
    // Each field is looked up under several key names, since the reply may spell them differently.
    // Only the id decides whether the user can be chosen: ShowAfSearchResults skips any that is
    // not above 0, and every other field may be empty.
    AddFriendTarget t;
    t.id = veltra::JsonGetInt64Any(o, {u"id", u"userId", u"uid"});
    t.name = veltra::JsonGetStringAny(o, {u"nickname", u"name", u"username", u"account"});
    t.account = veltra::JsonGetStringAny(o, {u"username", u"account"});
    t.accountNo = veltra::JsonGetStringAny(o, {u"veltraId", u"veltra_id", u"veltraNo", u"zelId"});
    t.avatar =
        veltra::ResolveAvatarUrl(veltra::JsonGetStringAny(o, {u"avatar", u"avatarUrl", u"avatar_url", u"headImg"}));
    t.signature = veltra::JsonGetStringAny(o, {u"signature", u"sign", u"bio", u"motto"});
    t.region = veltra::JsonGetStringAny(o, {u"region", u"location", u"city", u"area"});
    t.gender = veltra::JsonGetStringAny(o, {u"gender", u"sex"});
    // Makes sure the card has a name to show: the account number if there is one, otherwise the
    // id, so a user with neither and id 57 is called "57".
    if (t.name.empty()) t.name = !t.accountNo.empty() ? t.accountNo : plat::Int64ToText(t.id);
    return t;
}

}  // namespace

// Runs on each edit of the search box. The keyword is kept as typed, spaces included, while the
// results section is judged by the trimmed text, so blanks alone keep it collapsed.
void MainWindow::OnAfSearchChanged(const Sender& sender, const std::shared_ptr<StackPanel>& list,
                                   const std::shared_ptr<TextBlock>& status, const std::shared_ptr<StackPanel>& section)
{
    auto box = std::dynamic_pointer_cast<TextBox>(sender);
    if (!box) return;
    m_afKeyword = box->Text();
    section->Visibility(veltra::Trim(m_afKeyword).empty() ? Visibility::Collapsed : Visibility::Visible);
    // Called for a blank keyword too: that call is what overtakes a search still under way and
    // clears its cards.
    AfSearch(m_afKeyword, list, status);
}

// Waits out the pause, asks the service and hands the reply to ShowAfSearchResults. The parameters
// are taken by value because they must live in the coroutine across its waits, long after the
// caller's references have ended.
plat::fire_and_forget MainWindow::AfSearch(std::u16string keyword, std::shared_ptr<StackPanel> list,
                                           std::shared_ptr<TextBlock> status)
{
    auto strong = shared_from_this();
    // The newest search owns the list and the status line. Typing "li" and then "lin" might give
    // numbers 4 and 5; number 4 then sees 5 after its next wait and leaves without touching
    // either.
    const std::uint64_t search = ++m_afSearchSeq;
    const std::u16string trimmed = veltra::Trim(keyword);
    if (trimmed.empty()) {
        status->Text(u"");
        list->Children().Clear();
        co_return;
    }
    const std::uint64_t session = m_session;
    // Taken before the wait, while still on the UI thread, so that the code after the pause can
    // return there before it touches elements.
    const plat::DispatcherQueue ui = plat::DispatcherQueue::GetForCurrentThread();
    // Like a timer tick, the pause holds the window weakly.
    const std::weak_ptr<MainWindow> weak = strong;
    // From here until the lock below succeeds the window may be destroyed, so no member may be
    // read in between.
    strong.reset();
    co_await plat::resume_after(kSearchPause);
    if (!co_await plat::resume_foreground(ui)) co_return;
    strong = weak.lock();
    // The null check has to come first, since the other two tests read members of the window. From
    // here on, strong keeps it alive through the request.
    if (!strong || search != m_afSearchSeq || session != m_session) co_return;

    status->Text(u"搜索中…");
    plat::JsonObject reply;
    // The failure is only noted in the handler, so that the check for a newer search or session
    // comes first for a thrown error as well as for a reply.
    bool threw = false;
    try {
        reply = co_await veltra::Api::Instance().SearchUsers(trimmed);
    } catch (...) {
        threw = true;
    }
    // Checked again because typing goes on while the service answers; without this, a slow reply
    // to an old keyword would replace the results of a newer one.
    if (search != m_afSearchSeq || session != m_session) co_return;
    if (threw) {
        list->Children().Clear();
        status->Text(u"搜索异常，请稍后再试");
        co_return;
    }
    ShowAfSearchResults(reply, list, status);
}

// Replaces the cards with those of the reply. Until then the earlier cards stay visible under the
// searching text, so the list does not blink empty at every keystroke.
void MainWindow::ShowAfSearchResults(const plat::JsonObject& reply, const std::shared_ptr<StackPanel>& list,
                                     const std::shared_ptr<TextBlock>& status)
{
    list->Children().Clear();
    // A success without its list is a failed search, not a search that found no one.
    if (!veltra::AnswersList(reply)) {
        status->Text(veltra::IsSuccess(reply) ? u"搜索失败" : veltra::ReplyText(reply, {u"message"}, u"搜索失败"));
        return;
    }
    // An id of 0 means the user's own id is not known, and then nobody is left out as oneself.
    const std::int64_t ownId = veltra::JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id"});
    int shown = 0;
    for (const plat::JsonValue& v : veltra::ExtractListArray(reply)) {
        if (v.ValueType() != plat::JsonValueType::Object) continue;
        const AddFriendTarget target = TargetFromJson(v.GetObject());
        if (target.id <= 0 || (ownId != 0 && target.id == ownId)) continue;
        list->Children().Append(MakeAfResultCard(target));
        ++shown;
    }
    // Counts the cards made, not the entries received: a reply that holds only the signed-in user
    // says that no one was found.
    status->Text(shown == 0 ? u"没有找到相关用户" : u"");
}

std::shared_ptr<Border> MainWindow::MakeAfResultCard(const AddFriendTarget& target)
{
    auto name = contacts_ui::Text(veltra::BoundedLine(target.name), 13.5, veltra::BrushRes(u"TextPrimaryBrush"));
    // The account number is preferred and the user name stands in for it. Number 100 with the
    // signature "hi" reads "翎澜号 100 · hi".
    std::u16string subtitle = !target.accountNo.empty() ? u"翎澜号 " + veltra::BoundedLine(target.accountNo)
                                                        : u"用户名 " + veltra::BoundedLine(target.account);
    if (!target.signature.empty()) subtitle += u" · " + veltra::BoundedText(target.signature);
    auto sub = contacts_ui::Text(subtitle, 11.5, veltra::BrushRes(u"TextMutedBrush"));
    for (const auto& block : {name, sub}) {
        block->TextWrapping(TextWrapping::NoWrap);
        block->TextTrimming(TextTrimming::CharacterEllipsis);
    }
    auto texts = contacts_ui::Stack(2);
    texts->VerticalAlignment(VerticalAlignment::Center);
    texts->Children().Append(name);
    texts->Children().Append(sub);
    Grid::SetColumn(texts, 1);

    auto chevron = contacts_ui::Glyph(0xE76C, 12, veltra::BrushRes(u"TextFaintBrush"));
    chevron->VerticalAlignment(VerticalAlignment::Center);
    Grid::SetColumn(chevron, 2);

    auto grid = make<Grid>();
    grid->ColumnSpacing(12);
    contacts_ui::AddColumns(grid, {GridLength::Auto(), GridLength::Star(), GridLength::Auto()});
    grid->Children().Append(veltra::MakeAvatar(target.name, target.avatar, 40, false, false));
    grid->Children().Append(texts);
    grid->Children().Append(chevron);

    auto card = make<Border>();
    card->CornerRadius(CornerRadius{8});
    card->Padding(Thickness{8});
    // Transparent rather than unset, because an element without a background brush gets no pointer
    // input in its empty areas, and the gaps between the texts should react too.
    card->Background(make<SolidColorBrush>(Color{0, 0, 0, 0}));
    card->HorizontalAlignment(HorizontalAlignment::Stretch);
    // The card is taken from the sender; capturing its shared pointer in its own handler would
    // make it keep itself alive.
    card->PointerEntered([](const auto& sender, const auto&) {
        if (auto b = std::dynamic_pointer_cast<Border>(sender))
            b->Background(make<SolidColorBrush>(Color{18, 128, 128, 128}));
    });
    card->PointerExited([](const auto& sender, const auto&) {
        if (auto b = std::dynamic_pointer_cast<Border>(sender)) b->Background(make<SolidColorBrush>(Color{0, 0, 0, 0}));
    });
    // The target is copied into the handler, as the caller's one is a local of its loop.
    card->Tapped(plat::weak_handler(
        weak_from_this(),
        [target](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) { self.OnAfResultTapped(target); }));
    card->Child(grid);
    return card;
}

void MainWindow::OnAfResultTapped(const AddFriendTarget& target)
{
    // The parameter belongs to the tapped card's handler, so the window keeps its own copy for the
    // next step, which outlasts the card.
    m_afTarget = target;
    RenderAddFriend(1);
}

}  // namespace winrt::VeltraIM::implementation
