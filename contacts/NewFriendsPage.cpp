// The "新的朋友" sub-page: the friend requests in two tabs with counts, a
// search over the tab, a refresh button and one card per request. Every
// change rebuilds the whole page.
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "common/InputFields.h"
#include "contacts/ContactsUi.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/ui/ResourceDictionary.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;
using namespace contacts_ui;

namespace {

// The four numbers are alpha, red, green and blue, so a leading 255 is opaque and a leading 0
// invisible.
const Color kWhite{255, 255, 255, 255};
const Color kGreen{255, 16, 185, 129};
const Color kRed{255, 244, 63, 94};
const Color kAccent{255, 15, 108, 189};

}  // namespace

// Draws the page from m_friendRequests, m_requestTab, m_requestQuery and m_requestsFailed alone,
// so a handler changes one of these and calls this again instead of patching elements. It must run
// on the UI thread and fetches nothing itself.
void MainWindow::RenderNewFriends()
{
    const std::shared_ptr<Grid> pane = ContactsRightPane();
    if (!pane) return;
    // Whatever builds the page again (the search, a load's answer, a tab),
    // typing in its search box goes on in the new one.
    const std::shared_ptr<TextBox> typedIn = m_requestSearchBox.lock();
    // Focus, caret and selection are read before the pane is cleared, because clearing takes the
    // old box out of the tree and its focus with it. A box that is gone or unfocused leaves typing
    // false, and the new page then takes no focus.
    const bool typing = typedIn && typedIn->FocusState() != FocusState::Unfocused;
    const int caret = typing ? typedIn->SelectionStart() : 0;
    const int selected = typing ? typedIn->SelectionLength() : 0;
    pane->Children().Clear();
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto faint = veltra::BrushRes(u"TextFaintBrush");

    // As wide as the pane allows up to 760, centred: sized by its cards
    // instead, the header's titles ran into the search box.
    auto page = make<StackPanel>();
    page->Spacing(0);
    page->MaxWidth(760);
    page->HorizontalAlignment(HorizontalAlignment::Stretch);

    // Header: title and subtitle, the search field and the refresh button.
    auto header = make<Grid>();
    AddColumns(header, {GridLength::Star(), GridLength::Auto()});
    auto titles = make<StackPanel>();
    titles->Spacing(4);
    titles->VerticalAlignment(VerticalAlignment::Bottom);
    titles->Margin(Thickness{0, 0, 16, 0});
    titles->Children().Append(Text(u"新的朋友", 22, primary));
    titles->Children().Append(Text(u"管理你收到和发出的好友请求", 12.5, faint));
    header->Children().Append(titles);

    auto box = make<TextBox>();
    box->PlaceholderText(u"搜索请求");
    box->FontSize(12.5);
    box->MinHeight(0);
    box->BorderThickness(Thickness{0});
    box->Background(veltra::TransparentBrush());
    box->VerticalAlignment(VerticalAlignment::Center);
    box->VerticalContentAlignment(VerticalAlignment::Center);
    box->Padding(Thickness{0, 0, 10, 0});
    box->Text(m_requestQuery);
    veltra::StripTextBoxChrome(box);
    // The template of a text box takes its minimum height and padding from these theme resources,
    // so they are overridden on the box itself, beside the properties, to let it sit inside the 32
    // high field.
    box->Resources().Insert(u"TextControlThemeMinHeight", 0.0);
    box->Resources().Insert(u"TextControlThemePadding", Thickness{0});
    box->TextChanged(
        plat::weak_handler(weak_from_this(), [](MainWindow& self, const Sender& sender, const TextChangedEventArgs&) {
            self.OnFriendRequestSearchChanged(sender);
        }));
    // Held weakly, since the page owns the box. This also marks which box is the current one: a
    // rebuild queued by an earlier box compares itself with it and gives up.
    m_requestSearchBox = box;
    auto glyph = Glyph(0xE721, 12, faint);
    glyph->VerticalAlignment(VerticalAlignment::Center);
    glyph->Margin(Thickness{10, 0, 8, 0});
    auto fieldGrid = make<Grid>();
    AddColumns(fieldGrid, {GridLength::Auto(), GridLength::Star()});
    Grid::SetColumn(box, 1);
    fieldGrid->Children().Append(glyph);
    fieldGrid->Children().Append(box);
    auto field = make<Border>();
    field->Width(176);
    field->Height(32);
    field->Background(veltra::BrushRes(u"FieldFillBrush"));
    field->CornerRadius(CornerRadius{6});
    field->Child(fieldGrid);

    auto refresh = make<Button>();
    refresh->Height(32);
    refresh->Padding(Thickness{12, 0, 12, 0});
    refresh->CornerRadius(CornerRadius{6});
    refresh->Content(std::shared_ptr<UIElement>(Text(u"刷新", 12.5, primary)));
    // The page is not redrawn on the click itself; that happens when the load's answer is applied,
    // and only if the requests are still the page on show.
    refresh->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.LoadFriendRequests(); }));

    auto tools = Stack(8, Orientation::Horizontal);
    tools->VerticalAlignment(VerticalAlignment::Bottom);
    tools->Children().Append(field);
    tools->Children().Append(refresh);
    Grid::SetColumn(tools, 1);
    header->Children().Append(tools);
    page->Children().Append(header);

    // Tabs: the counts never follow the search.
    std::int64_t received = 0, sent = 0;
    // The two counts differ in kind: received takes only what still waits for an answer, sent
    // takes every request whatever its status. With three received, one of them accepted, and two
    // sent, one of them rejected, the tabs show 2 and 2.
    for (const FriendRequestItem& r : m_friendRequests) {
        if (r.incoming && r.status == u"pending") ++received;
        if (!r.incoming) ++sent;
    }
    auto strip = Stack(2, Orientation::Horizontal);
    MakeRequestTab(strip, 0, u"收到的请求", received);
    MakeRequestTab(strip, 1, u"已发出", sent);
    auto tabs = make<Border>();
    tabs->BorderThickness(Thickness{0, 0, 0, 1});
    tabs->BorderBrush(veltra::BrushRes(u"DividerBrush"));
    tabs->Margin(Thickness{0, 24, 0, 0});
    tabs->Child(strip);
    page->Children().Append(tabs);

    // The list of the tab, in stored order, through the search.
    const std::u16string query = plat::AsciiLower(m_requestQuery);
    auto list = make<StackPanel>();
    list->Spacing(3);
    list->Margin(Thickness{0, 16, 0, 0});
    // Tab 0 keeps the incoming requests and tab 1 the others: on tab 1 the right side is false, so
    // only r.incoming == false passes. The query was lowered once before the loop, for ASCII
    // letters only.
    for (const FriendRequestItem& r : m_friendRequests)
        if (r.incoming == (m_requestTab == 0) && FriendRequestMatches(query, r))
            list->Children().Append(MakeFriendRequestCard(r));
    // ApplyFriendRequests raises m_requestsFailed only while no load has succeeded, and a success
    // clears it. A refresh that fails later therefore leaves the known list standing and does not
    // bring up this note.
    if (list->Children().Size() == 0 && m_requestsFailed) {
        list->Children().Append(veltra::MakeLoadFailedNote(
            plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.LoadFriendRequests(); })));
    } else if (list->Children().Size() == 0) {
        auto empty = Text(!m_contactsLoaded   ? u"正在加载…"
                          : m_requestTab == 0 ? u"暂无好友申请"
                                              : u"你还没有发出过好友申请",
                          12.5, faint);
        empty->HorizontalAlignment(HorizontalAlignment::Center);
        empty->Margin(Thickness{0, 40, 0, 0});
        list->Children().Append(empty);
    }
    page->Children().Append(list);

    // The padding belongs to the frame inside the scroll viewer, so it scrolls with the cards and
    // the scroll bar stays at the pane's edge.
    auto frame = make<Grid>();
    frame->Padding(Thickness{32, 40, 32, 40});
    frame->Children().Append(page);
    auto scroll = make<ScrollViewer>();
    scroll->VerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    scroll->Content(frame);
    pane->Children().Append(scroll);
    // Comes last because an element can take focus only once it is in the tree. The offsets still
    // fit, as the new box was filled with the query that the old one stored on its last edit.
    if (typing) {
        box->Focus(FocusState::Programmatic);
        box->Select(caret, selected);
    }
}

// Appends one tab to the strip; index is the value m_requestTab takes when it is tapped, so it has
// to agree with the filter in RenderNewFriends, where 0 means received.
void MainWindow::MakeRequestTab(const std::shared_ptr<StackPanel>& strip, int index, const std::u16string& label,
                                std::int64_t count)
{
    const bool active = m_requestTab == index;
    auto line = Stack(6, Orientation::Horizontal);
    line->Padding(Thickness{12, 8, 12, 8});
    line->VerticalAlignment(VerticalAlignment::Center);
    auto text = Text(label, 13, active ? make<SolidColorBrush>(kAccent) : veltra::BrushRes(u"TextMutedBrush"));
    text->VerticalAlignment(VerticalAlignment::Center);
    line->Children().Append(text);
    // A count of zero gets no badge at all, so a tab without requests shows just its label.
    if (count > 0) {
        auto badge = make<Border>();
        badge->Background(veltra::BrushRes(u"FieldFillBrush"));
        badge->CornerRadius(CornerRadius{8});
        badge->Padding(Thickness{6, 1, 6, 1});
        badge->VerticalAlignment(VerticalAlignment::Center);
        badge->Child(Text(plat::Int64ToText(count), 10.5, veltra::BrushRes(u"TextMutedBrush")));
        line->Children().Append(badge);
    }
    // Both tabs have the line, and the inactive one paints it fully transparent. Leaving it out
    // there would make that tab 2 shorter and shift the labels when the tab changes.
    auto underline = make<Border>();
    underline->Height(2);
    underline->CornerRadius(CornerRadius{1});
    underline->Margin(Thickness{8, 0, 8, 0});
    underline->Background(active ? make<SolidColorBrush>(kAccent) : make<SolidColorBrush>(Color{0, 0, 0, 0}));
    auto stack = make<StackPanel>();
    stack->Spacing(0);
    stack->Children().Append(line);
    stack->Children().Append(underline);
    auto tab = make<Border>();
    tab->Padding(Thickness{0});
    tab->Child(stack);
    // The index is copied into the handler, which outlives this call. Only the tab changes: the
    // query stays, so a search goes on over the other tab's requests, and no load is started.
    tab->Tapped(
        plat::weak_handler(weak_from_this(), [index](MainWindow& self, const Sender&, const TappedRoutedEventArgs&) {
            self.m_requestTab = index;
            self.RenderNewFriends();
        }));
    strip->Children().Append(tab);
}

// Builds the card in three columns: avatar, details, and either buttons or a word on the outcome.
// Which side the request is on is read from m_requestTab, not from r.incoming, so it must be
// called only for requests of the tab on show, as the filter in RenderNewFriends ensures.
std::shared_ptr<Border> MainWindow::MakeFriendRequestCard(const FriendRequestItem& r)
{
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");
    const auto faint = veltra::BrushRes(u"TextFaintBrush");

    auto avatar = veltra::MakeAvatar(r.peerName, r.avatar, 44, false, false);
    avatar->Margin(Thickness{0, 0, 12, 0});
    avatar->VerticalAlignment(VerticalAlignment::Center);

    auto nameLine = Stack(6, Orientation::Horizontal);
    auto name = Text(veltra::BoundedLine(r.peerName), 14, primary);
    name->VerticalAlignment(VerticalAlignment::Center);
    nameLine->Children().Append(name);
    // The account number is optional; without one the name stands alone rather than beside a bare
    // label.
    if (!r.accountNo.empty()) {
        auto account = Text(u"翎澜号 " + veltra::BoundedLine(r.accountNo), 11, faint);
        account->VerticalAlignment(VerticalAlignment::Center);
        nameLine->Children().Append(account);
    }
    auto message = Text(!r.message.empty()  ? veltra::BoundedText(r.message)
                        : m_requestTab == 0 ? u"请求添加你为好友"
                                            : u"—",
                        12, muted);
    // The message stays on one line and ends in an ellipsis where the star column runs out, so a
    // long one cannot push the buttons away or make the card taller.
    message->TextWrapping(TextWrapping::NoWrap);
    message->TextTrimming(TextTrimming::CharacterEllipsis);
    std::u16string origin = u"来自 · " + FriendSourceLabel(r.source);
    // The time is joined on with its own separator, so a request without one ends after the source
    // and leaves no trailing dot.
    if (!r.createdAt.empty()) origin += u" · " + veltra::FormatIsoDateTime(r.createdAt);
    auto details = make<StackPanel>();
    details->Spacing(1);
    details->VerticalAlignment(VerticalAlignment::Center);
    details->Children().Append(nameLine);
    details->Children().Append(message);
    details->Children().Append(Text(origin, 11, faint));
    Grid::SetColumn(details, 1);

    auto action = Stack(8, Orientation::Horizontal);
    action->VerticalAlignment(VerticalAlignment::Center);
    // Puts the outcome in words where the buttons would be. It captures locals by reference, so it
    // may be used only within this call and must not be stored in a handler.
    auto says = [&](const std::u16string& text, bool tick, std::shared_ptr<Brush> brush) {
        if (tick) {
            // The glyph gets a copy of the brush pointer, because the text below moves it away;
            // with the two swapped, the tick would be given an empty brush.
            auto check = Glyph(0xE73E, 12, brush);
            check->VerticalAlignment(VerticalAlignment::Center);
            action->Children().Append(check);
        }
        auto block = Text(text, 12, std::move(brush));
        block->VerticalAlignment(VerticalAlignment::Center);
        action->Children().Append(block);
    };
    // Only a received request that is still pending can be answered, so only it gets buttons.
    if (m_requestTab == 0 && r.status == u"pending") {
        // Copied out because the handlers live as long as the card, while r refers to an item of
        // m_friendRequests, which each applied load replaces as a whole.
        const std::int64_t id = r.requestId;
        auto reject = make<Button>();
        reject->Content(box_value(std::u16string(u"拒绝")));
        auto accept = make<Button>();
        accept->Background(veltra::BrushRes(u"NavActiveBrush"));
        accept->BorderThickness(Thickness{0});
        accept->Content(std::shared_ptr<UIElement>(Text(u"接受", 12.5, make<SolidColorBrush>(kWhite))));
        // One loop styles both buttons and derives the answer from which one it holds. For request
        // 42 the first sends (42, false) and the second (42, true); the order in the braces is
        // also their order on screen.
        for (const auto& button : {reject, accept}) {
            button->Height(32);
            button->Padding(Thickness{12, 0, 12, 0});
            button->CornerRadius(CornerRadius{6});
            const bool yes = button == accept;
            // RespondFriendRequest redraws the page once the service has agreed, and the card then
            // comes back with words in place of buttons. After a refusal the status is still
            // pending, so the buttons remain.
            button->Click(plat::weak_handler(weak_from_this(),
                                             [id, yes](MainWindow& self, const Sender&, const RoutedEventArgs&) {
                                                 self.RespondFriendRequest(id, yes);
                                             }));
            action->Children().Append(button);
        }
    } else if (m_requestTab == 0) {
        if (r.status == u"accepted") says(u"已添加", true, make<SolidColorBrush>(kGreen));
        else says(u"已拒绝", false, faint);
    } else if (r.status == u"accepted") {
        says(u"对方已通过", true, make<SolidColorBrush>(kGreen));
    } else if (r.status == u"rejected") {
        says(u"对方已拒绝", false, make<SolidColorBrush>(kRed));
    } else {
        // A sent request with any status other than accepted or rejected counts as still waiting.
        says(u"等待验证", false, faint);
    }
    Grid::SetColumn(action, 2);

    auto grid = make<Grid>();
    // The middle column takes the spare width, which keeps the actions at the right edge whatever
    // the length of the name.
    AddColumns(grid, {GridLength::Auto(), GridLength::Star(), GridLength::Auto()});
    grid->Children().Append(avatar);
    grid->Children().Append(details);
    grid->Children().Append(action);
    auto card = make<Border>();
    card->CornerRadius(CornerRadius{10});
    card->Padding(Thickness{14, 18, 14, 18});
    card->BorderBrush(veltra::BrushRes(u"DividerBrush"));
    card->BorderThickness(Thickness{1});
    card->Child(grid);
    return card;
}

// The page is rebuilt whole, search box included, and focus and caret go on
// in the new box, so typing (and an input method's next word) goes on there.
// The rebuild runs once the box has finished its edit and placed its caret;
// edits that come before it are taken in by the same rebuild.
void MainWindow::OnFriendRequestSearchChanged(const Sender& sender)
{
    auto old = std::dynamic_pointer_cast<TextBox>(sender);
    if (!old) return;
    // Stored at once, not in the queued rebuild, so that a rebuild from another cause in between,
    // such as a load's answer, fills its new box with the latest text.
    m_requestQuery = old->Text();
    const std::weak_ptr<TextBox> weakOld = old;
    // The queued work holds both the window and the box weakly, so waiting in the queue keeps
    // neither alive.
    plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([weak = weak_from_this(), weakOld] {
        auto self = weak.lock();
        auto old = weakOld.lock();
        // Two quick edits queue two rebuilds. The first puts a new box into m_requestSearchBox, so
        // the second finds that its own box is no longer the current one and stops, which avoids
        // building the page twice.
        if (!self || !old || self->m_requestSearchBox.lock() != old) return;
        // The user may have gone to another contacts page before this runs; drawing then would
        // replace that page in the shared pane.
        if (self->m_contactsMode == 1) self->RenderNewFriends();
    });
}

}  // namespace winrt::VeltraIM::implementation
