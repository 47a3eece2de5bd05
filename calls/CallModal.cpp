// The simulated call screen (a card that connects after a second, counts the
// call's seconds and posts one outgoing record at hang-up) and the new-call
// picker of the friends.
#include "app/MainWindow.h"
#include "common/Format.h"
#include "calls/CallElements.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "platform/async/WeakRef.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// A modal card centred in the overlay.
std::shared_ptr<Border> MakeModalCard(double width, const Thickness& padding)
{
    // Shared by the call screen and the friend picker; both give the width and padding and set the
    // content themselves.
    auto card = make<Border>();
    card->Width(width);
    card->HorizontalAlignment(HorizontalAlignment::Center);
    card->VerticalAlignment(VerticalAlignment::Center);
    card->Background(veltra::BrushRes(u"PanelBgBrush"));
    card->CornerRadius(CornerRadius{16});
    card->BorderThickness(Thickness{1});
    card->BorderBrush(veltra::BrushRes(u"DividerBrush"));
    card->Padding(padding);
    return card;
}

}  // namespace

// Builds the call's state and its card, links them, shows the card and starts the clock. Nothing
// is sent to the service here: the record is posted by HangUpCall through LogCallRecord. Name and
// avatar serve the card alone; the state keeps only the peer's id and the call type, which the
// record needs.
void MainWindow::ShowCallModal(std::int64_t peerId, const std::u16string& name, const std::u16string& avatar,
                               bool video)
{
    // A record without a peer has no one to call.
    if (peerId <= 0) return;
    // This local pointer is the sole owner until the card's Tag takes a share; after the function
    // returns, the Tag is what keeps the state alive.
    auto call = std::make_shared<CallScreen>();
    call->peerId = peerId;
    call->callType = video ? u"video" : u"audio";

    auto picture = make<Grid>();
    picture->HorizontalAlignment(HorizontalAlignment::Center);
    picture->Children().Append(veltra::MakeAvatar(name, avatar, 88, false, false));

    auto who = make<TextBlock>();
    who->Text(veltra::BoundedLine(name));
    who->FontSize(18);
    who->FontWeight(FontWeights::SemiBold);
    who->Foreground(veltra::BrushRes(u"TextPrimaryBrush"));
    who->HorizontalAlignment(HorizontalAlignment::Center);

    auto status = make<TextBlock>();
    status->Text(video ? u"正在发起视频通话…" : u"正在发起语音通话…");
    status->FontSize(13);
    status->Foreground(veltra::BrushRes(u"TextMutedBrush"));
    status->HorizontalAlignment(HorizontalAlignment::Center);
    // Held weakly by the state, so that the tick can rewrite the text without keeping the text
    // block alive after its card.
    call->statusLine = status;

    auto hangUp = make<Button>();
    hangUp->Width(56);
    hangUp->Height(56);
    hangUp->CornerRadius(CornerRadius{28});
    hangUp->Background(make<SolidColorBrush>(Color{255, 239, 68, 68}));
    hangUp->BorderThickness(Thickness{0});
    hangUp->Content(
        std::shared_ptr<UIElement>(MakeCallGlyph(u"\uE778", 20, make<SolidColorBrush>(Color{255, 255, 255, 255}))));
    // The handlers get this weak pointer. A strong one inside the tick would close a circle, with
    // the state owning the clock, the clock its handler and the handler the state, and the screen
    // would never be released.
    const std::weak_ptr<CallScreen> weakCall = call;
    hangUp->Click(
        plat::weak_handler(weak_from_this(), [weakCall](MainWindow& self, const Sender&, const RoutedEventArgs&) {
            // The lock gives a strong pointer for the length of the click, so the state outlasts
            // the card that HangUpCall takes down.
            if (auto c = weakCall.lock()) self.HangUpCall(c);
        }));
    auto buttons = make<StackPanel>();
    buttons->Orientation(Orientation::Horizontal);
    buttons->Spacing(12);
    buttons->HorizontalAlignment(HorizontalAlignment::Center);
    buttons->Margin(Thickness{0, 8, 0, 0});
    buttons->Children().Append(hangUp);

    auto stack = make<StackPanel>();
    stack->Spacing(14);
    stack->HorizontalAlignment(HorizontalAlignment::Center);
    stack->Children().Append(picture);
    stack->Children().Append(who);
    stack->Children().Append(status);
    stack->Children().Append(buttons);

    auto card = MakeModalCard(340, Thickness{28, 32, 28, 28});
    card->Child(stack);
    // The card owns the call: whichever way it leaves the overlay (hang-up,
    // the backdrop, another card, sign-out) the clock stops, and the call ends
    // with the card.
    card->Tag(plat::ui::Object(call));
    // Marks the call as ended without posting a record. After a hang-up this runs on a state that
    // is already ended and changes nothing more.
    card->Unloaded([weakCall](const Sender&, const RoutedEventArgs&) {
        if (auto c = weakCall.lock()) {
            c->ended = true;
            c->clock.Stop();
        }
    });

    // The state starts with a null timer; the real one is created here and must have its interval
    // and handler before Start.
    call->clock = plat::DispatcherTimer();
    call->clock.Interval(std::chrono::seconds(1));
    std::weak_ptr<MainWindow> weakSelf = weak_from_this();
    call->clock.Tick([weakSelf, weakCall] {
        auto self = weakSelf.lock();
        auto c = weakCall.lock();
        // Both the window and the call must still exist; a tick that comes after either is gone
        // does nothing.
        if (self && c) self->CallTimerTick(*c);
    });
    ShowOverlay(card);
    call->clock.Start();
}

// Runs once a second. The first tick only connects the call and shows "通话中 00:00"; each later one
// adds a second. After 66 ticks seconds is 65 and the line reads "通话中 01:05".
void MainWindow::CallTimerTick(CallScreen& call)
{
    if (!call.connected) call.connected = true;
    else ++call.seconds;
    if (auto line = call.statusLine.lock()) line->Text(FormatCallClock(call.seconds));
}

// Ends the call from the hang-up button and posts its record. The ended flag is set before the
// overlay is hidden, so a second click, or a click after the card has left, returns at once and no
// second record is posted.
void MainWindow::HangUpCall(const std::shared_ptr<CallScreen>& call)
{
    if (call->ended) return;
    call->ended = true;
    call->clock.Stop();
    // A hang-up before the first tick gives "canceled" with 0 seconds. One right after it gives
    // "answered", also with 0, and after 66 ticks it is "answered" with 65.
    const std::u16string status = call->connected ? u"answered" : u"canceled";
    const std::int32_t seconds = call->connected ? call->seconds : 0;
    HideOverlay();
    LogCallRecord(call->peerId, call->callType, status, seconds);
}

// Takes its strings by value because the coroutine goes on after the caller has returned and the
// call's state may be gone; references would dangle across the co_await.
plat::fire_and_forget MainWindow::LogCallRecord(std::int64_t peerId, std::u16string callType, std::u16string status,
                                                std::int32_t seconds)
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    // An exception from the request must not leave the coroutine, and must not skip the reload
    // that follows.
    try {
        co_await veltra::Api::Instance().AddCallRecord(peerId, callType, u"out", status, seconds);
    } catch (...) {
        // The reply is not read: the reload below shows what the service kept.
    }
    // Reloads only for the user who made the call; after a change of session the list belongs to
    // someone else.
    if (session == m_session) LoadCallRecords();
}

// Shows the friends, each with a voice and a video button that open the call screen. The contacts
// are read after RefreshContactsPage has returned, and the card is a snapshot: later changes of
// m_contacts do not reach its rows.
void MainWindow::OnCallNew(const Sender&, const RoutedEventArgs&)
{
    RefreshContactsPage();
    const std::shared_ptr<Brush> primary = veltra::BrushRes(u"TextPrimaryBrush");
    const std::shared_ptr<Brush> faint = veltra::BrushRes(u"TextFaintBrush");
    const std::shared_ptr<Brush> accent = veltra::BrushRes(u"NavActiveBrush");

    auto title = make<TextBlock>();
    title->Text(u"发起新通话");
    title->FontSize(16);
    title->FontWeight(FontWeights::SemiBold);
    title->Foreground(primary);
    title->Margin(Thickness{2, 0, 0, 12});

    auto list = make<StackPanel>();
    list->Spacing(2);
    if (m_contacts.empty()) {
        auto none = make<TextBlock>();
        none->Text(u"暂无联系人");
        none->FontSize(13);
        none->Foreground(faint);
        none->Margin(Thickness{2, 8, 0, 0});
        list->Children().Append(none);
    }
    for (const ContactItem& c : m_contacts) {
        // The service's flag alone leaves a friend out: a name cannot.
        if (c.serviceOfficial) continue;
        auto name = make<TextBlock>();
        name->Text(veltra::BoundedLine(c.name));
        name->FontSize(13.5);
        name->Foreground(primary);
        name->VerticalAlignment(VerticalAlignment::Center);
        name->Margin(Thickness{10, 0, 8, 0});
        name->TextTrimming(TextTrimming::CharacterEllipsis);
        name->TextWrapping(TextWrapping::NoWrap);
        // Column 1 is the star column, so the name takes the width left by the avatar and the
        // buttons, and a long one is cut with an ellipsis.
        Grid::SetColumn(name, 1);

        auto buttons = make<StackPanel>();
        buttons->Orientation(Orientation::Horizontal);
        buttons->Spacing(6);
        buttons->VerticalAlignment(VerticalAlignment::Center);
        Grid::SetColumn(buttons, 2);
        // Voice comes first, then video; the flag picks the glyph and is passed on to
        // ShowCallModal.
        for (const bool video : {false, true}) {
            auto button = make<Button>();
            button->Width(30);
            button->Height(30);
            button->CornerRadius(CornerRadius{8});
            button->Padding(Thickness{0});
            button->Content(std::shared_ptr<UIElement>(MakeCallGlyph(video ? u"\uE714" : u"\uE717", 14, accent)));
            // The contact is copied into the handler, since c refers to an element of m_contacts,
            // which may change while the card is open.
            button->Click(plat::weak_handler(weak_from_this(),
                                             [c, video](MainWindow& self, const Sender&, const RoutedEventArgs&) {
                                                 // The picker must go before the call screen is
                                                 // shown; hiding the overlay afterwards would take
                                                 // the call's card down and end the call.
                                                 self.HideOverlay();
                                                 self.ShowCallModal(c.id, c.name, c.avatar, video);
                                             }));
            buttons->Children().Append(button);
        }

        auto grid = MakeCallRowGrid();
        grid->Children().Append(veltra::MakeAvatar(c.name, c.avatar, 36, c.online, true));
        grid->Children().Append(name);
        grid->Children().Append(buttons);
        auto row = make<Border>();
        row->CornerRadius(CornerRadius{8});
        row->Padding(Thickness{8, 6, 8, 6});
        row->Child(grid);
        list->Children().Append(row);
    }

    auto scroll = make<ScrollViewer>();
    scroll->VerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    scroll->Content(list);
    // The title stays in the Auto row 0 and the list takes the star row, so only the list scrolls.
    Grid::SetRow(scroll, 1);

    auto body = make<Grid>();
    for (const GridLength height : {GridLength::Auto(), GridLength::Star()}) {
        auto definition = make<RowDefinition>();
        definition->Height(height);
        body->RowDefinitions().Append(definition);
    }
    body->Children().Append(title);
    body->Children().Append(scroll);

    auto card = MakeModalCard(360, Thickness{16});
    // Caps the height for a long list of friends; beyond it the star row stops growing and the
    // scroll viewer shows its bar.
    card->MaxHeight(520);
    card->Child(body);
    ShowOverlay(card);
}

}  // namespace winrt::VeltraIM::implementation
