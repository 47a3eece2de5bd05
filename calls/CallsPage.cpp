// The calls page: the filter chips with the missed badge, the list of records
// and the detail pane of the selected one, and their handlers.
#include "app/MainWindow.h"
#include "common/Format.h"
#include "calls/CallElements.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

constexpr Color kRed{255, 239, 68, 68};
constexpr Color kWhite{255, 255, 255, 255};
constexpr const char16_t* kVideoGlyph = u"\uE714";
constexpr const char16_t* kPhoneGlyph = u"\uE717";

// A null brush leaves the block's default foreground in place, which MakeCallActionButton relies
// on for its secondary buttons.
std::shared_ptr<TextBlock> Text(const std::u16string& text, double size, const std::shared_ptr<Brush>& brush)
{
    auto block = make<TextBlock>();
    block->Text(text);
    block->FontSize(size);
    if (brush) block->Foreground(brush);
    return block;
}

std::shared_ptr<StackPanel> Row(double spacing)
{
    auto row = make<StackPanel>();
    row->Orientation(Orientation::Horizontal);
    row->Spacing(spacing);
    return row;
}

// The radius is half the height, so a one-digit count makes a circle of 16 by 16. A longer number
// widens the badge past its minimum, with 4 on each side, into a pill.
std::shared_ptr<Border> MakeMissedBadge(std::int32_t count)
{
    auto number = Text(plat::Int64ToText(count), 10, make<SolidColorBrush>(kWhite));
    number->FontWeight(FontWeights::SemiBold);
    number->HorizontalAlignment(HorizontalAlignment::Center);
    number->VerticalAlignment(VerticalAlignment::Center);
    auto badge = make<Border>();
    badge->Background(make<SolidColorBrush>(kRed));
    badge->CornerRadius(CornerRadius{8});
    badge->MinWidth(16);
    badge->Height(16);
    badge->Padding(Thickness{4, 0, 4, 0});
    badge->Child(number);
    return badge;
}

// A button of the detail pane's action row; the caller attaches its click.
std::shared_ptr<Button> MakeCallActionButton(const char16_t* glyph, const std::u16string& label, bool primary,
                                             const std::shared_ptr<Brush>& primaryFill,
                                             const std::shared_ptr<Brush>& fill)
{
    // Only the primary button paints its glyph and label white; for the others the null brush
    // keeps the default foreground, which suits the plain fill.
    const std::shared_ptr<Brush> white = primary ? make<SolidColorBrush>(kWhite) : nullptr;
    auto content = Row(6);
    content->Children().Append(MakeCallGlyph(glyph, 14, white));
    content->Children().Append(Text(label, 13, white));
    auto button = make<Button>();
    button->Height(36);
    button->Padding(Thickness{16, 0, 16, 0});
    button->CornerRadius(CornerRadius{8});
    button->Background(primary ? primaryFill : fill);
    if (primary) button->BorderThickness(Thickness{0});
    button->Content(std::shared_ptr<UIElement>(content));
    return button;
}

}  // namespace

// Throws the chips away and builds them again from m_callTab and the records, then writes the
// count. It has to run after a change of the tab, the records or m_callsFailed, since the chips do
// not follow these by themselves. An absent panel or count text is skipped on its own, without
// stopping the other.
void MainWindow::RenderCallTabs()
{
    if (const std::shared_ptr<StackPanel> panel = CallTabsPanel()) {
        panel->Children().Clear();
        // Counted over all records, not the filtered ones, so the badge stays the same while the
        // user searches or changes tabs.
        const std::int32_t missed = CountMissedCalls(m_callRecords);
        const std::shared_ptr<Brush> selected = veltra::BrushRes(u"SelectedBrush");
        const std::shared_ptr<Brush> primary = veltra::BrushRes(u"TextPrimaryBrush");
        const std::shared_ptr<Brush> muted = veltra::BrushRes(u"TextMutedBrush");
        // The position of a label is the tab number FilterCalls tests, 1 for missed and 2 for
        // video. Reordering the labels means changing the filter as well.
        const char16_t* labels[] = {u"全部", u"未接", u"视频"};
        for (std::int32_t i = 0; i < 3; ++i) {
            const bool active = i == m_callTab;
            auto content = Row(5);
            content->Children().Append(Text(labels[i], 12.5, active ? primary : muted));
            // Only the missed chip carries the badge, and only while there is something to count.
            if (i == 1 && missed > 0) content->Children().Append(MakeMissedBadge(missed));
            auto chip = make<Border>();
            chip->CornerRadius(CornerRadius{6});
            chip->Padding(Thickness{12, 4, 12, 4});
            // Unselected chips take taps over their whole area too.
            chip->Background(active ? selected : veltra::TransparentBrush());
            chip->Child(content);
            // The handler keeps the chip's index by value and the window weakly, so a chip does
            // not keep the window alive. Marking the tap as handled stops it from going on to the
            // elements around the chip.
            chip->Tapped(plat::weak_handler(weak_from_this(),
                                            [i](MainWindow& self, const Sender&, const TappedRoutedEventArgs& args) {
                                                args.Handled(true);
                                                self.OnCallTabTapped(i);
                                            }));
            panel->Children().Append(chip);
        }
    }
    // Nothing counted yet when nothing could be loaded.
    if (const std::shared_ptr<TextBlock> count = CallCountText())
        count->Text(m_callsFailed ? std::u16string()
                                  : plat::Int64ToText(static_cast<std::int64_t>(FilterCallRecords().size())) + u" 条");
}

// Rebuilds the list for one of three states: a failed load, nothing to show, or the filtered
// records. Each state also writes the count, so the text is right even when RenderCallTabs was not
// called before.
void MainWindow::RenderCallList()
{
    const std::shared_ptr<StackPanel> panel = CallListPanel();
    if (!panel) return;
    panel->Children().Clear();
    // FilterCallRecords returns copies, which live until this function ends; whatever a row's
    // handler needs later must be captured by value.
    const std::vector<CallItem> records = FilterCallRecords();
    const std::shared_ptr<TextBlock> count = CallCountText();
    const std::shared_ptr<Brush> faint = veltra::BrushRes(u"TextFaintBrush");
    // Has to come before the test for an empty list: after a failed first load the records are
    // empty too, and the page would claim that there are no calls. The note's handler starts the
    // load again.
    if (m_callsFailed) {
        panel->Children().Append(veltra::MakeLoadFailedNote(
            plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.LoadCallRecords(); })));
        if (count) count->Text(u"");
        return;
    }
    if (records.empty()) {
        // Tells an empty history from a filter that lets nothing through: with three records and a
        // search that matches none, the second text is shown.
        auto empty = Text(m_callRecords.empty() ? u"还没有通话记录" : u"没有匹配的记录", 12.5, faint);
        empty->HorizontalAlignment(HorizontalAlignment::Center);
        auto box = make<StackPanel>();
        box->HorizontalAlignment(HorizontalAlignment::Center);
        box->Margin(Thickness{0, 40, 0, 0});
        box->Spacing(6);
        box->Children().Append(empty);
        panel->Children().Append(box);
        if (count) count->Text(u"0 条");
        return;
    }
    const std::shared_ptr<Brush> selected = veltra::BrushRes(u"SelectedBrush");
    const std::shared_ptr<Brush> primary = veltra::BrushRes(u"TextPrimaryBrush");
    const std::shared_ptr<Brush> red = make<SolidColorBrush>(kRed);
    for (const CallItem& c : records) {
        const bool video = c.type == u"video";
        // The colour goes with the text and paints the status glyph too, so a missed call has its
        // name, glyph and status in red.
        const auto [statusText, statusColour] = CallStatusText(c.direction, c.status, c.duration);
        const std::shared_ptr<Brush> statusBrush = make<SolidColorBrush>(statusColour);

        auto name = Text(veltra::BoundedLine(c.peerName), 14, c.status == u"missed" ? red : primary);
        name->FontWeight(FontWeights::SemiBold);
        // The trimming cuts a name that does not fit with an ellipsis and the wrapping setting
        // keeps it on one line, so that rows stay of equal height.
        name->TextTrimming(TextTrimming::CharacterEllipsis);
        name->TextWrapping(TextWrapping::NoWrap);
        auto nameLine = Row(4);
        nameLine->Children().Append(name);
        if (video) {
            auto mark = MakeCallGlyph(kVideoGlyph, 11, faint);
            mark->VerticalAlignment(VerticalAlignment::Center);
            nameLine->Children().Append(mark);
        }
        auto statusGlyph = MakeCallGlyph(video ? kVideoGlyph : kPhoneGlyph, 11, statusBrush);
        statusGlyph->VerticalAlignment(VerticalAlignment::Center);
        auto statusLine = Row(5);
        statusLine->Children().Append(statusGlyph);
        statusLine->Children().Append(Text(statusText, 12.5, statusBrush));

        auto lines = make<StackPanel>();
        lines->Margin(Thickness{10, 0, 8, 0});
        lines->VerticalAlignment(VerticalAlignment::Center);
        lines->Spacing(2);
        lines->Children().Append(nameLine);
        lines->Children().Append(statusLine);
        // The star column: the two lines take the width between the avatar and the time.
        Grid::SetColumn(lines, 1);

        auto time = Text(FormatCallListTime(c.time), 11, faint);
        time->VerticalAlignment(VerticalAlignment::Top);
        Grid::SetColumn(time, 2);

        auto grid = MakeCallRowGrid();
        auto avatar = veltra::MakeAvatar(c.peerName, c.avatar, 42, c.online, true);
        // Every redraw makes new avatars, so each is registered again under its peer's id; the
        // detail pane does the same with its picture.
        m_presenceDots.Add(c.peerId, avatar);
        grid->Children().Append(avatar);
        grid->Children().Append(lines);
        grid->Children().Append(time);

        auto row = make<Border>();
        row->CornerRadius(CornerRadius{10});
        row->Padding(Thickness{10, 8, 10, 8});
        // Unselected rows take taps between their texts too.
        row->Background(c.id == m_selectedCallId ? selected : veltra::TransparentBrush());
        row->Child(grid);
        // Captures the id, not the record. The tap then selects by id, and RenderCallDetail looks
        // up the record as it is at that time, even if a load has replaced the list since this row
        // was drawn.
        row->Tapped(plat::weak_handler(weak_from_this(),
                                       [id = c.id](MainWindow& self, const Sender&, const TappedRoutedEventArgs& args) {
                                           args.Handled(true);
                                           self.OnCallRowTapped(id);
                                       }));
        panel->Children().Append(row);
    }
    if (count) count->Text(plat::Int64ToText(static_cast<std::int64_t>(records.size())) + u" 条");
}

// Shows the record whose id is m_selectedCallId, or a placeholder when there is none. It searches
// all the records, not the filtered ones, so the pane keeps its record when a tab or the search
// hides that row in the list.
void MainWindow::RenderCallDetail()
{
    const std::shared_ptr<Grid> host = CallDetailHost();
    if (!host) return;
    host->Children().Clear();
    // Points into m_callRecords and is good only until that vector changes, so the record is
    // copied below before any handler is attached.
    const CallItem* found = nullptr;
    for (const CallItem& c : m_callRecords)
        if (c.id == m_selectedCallId) {
            found = &c;
            break;
        }
    const std::shared_ptr<Brush> muted = veltra::BrushRes(u"TextMutedBrush");
    if (!found) {
        auto badge = make<Border>();
        badge->Width(80);
        badge->Height(80);
        badge->CornerRadius(CornerRadius{40});
        badge->Background(make<SolidColorBrush>(Color{40, 15, 108, 189}));
        badge->HorizontalAlignment(HorizontalAlignment::Center);
        auto glyph = MakeCallGlyph(kPhoneGlyph, 34, veltra::BrushRes(u"NavActiveBrush"));
        glyph->HorizontalAlignment(HorizontalAlignment::Center);
        glyph->VerticalAlignment(VerticalAlignment::Center);
        badge->Child(glyph);
        // The failure is tested first, because the list is empty then as well. The last text is
        // for a list that has records of which none is selected.
        auto text = Text(m_callsFailed           ? u"加载失败"
                         : m_callRecords.empty() ? u"还没有通话记录"
                                                 : u"选择一条通话记录",
                         14, muted);
        text->HorizontalAlignment(HorizontalAlignment::Center);
        auto box = make<StackPanel>();
        box->HorizontalAlignment(HorizontalAlignment::Center);
        box->VerticalAlignment(VerticalAlignment::Center);
        box->Spacing(14);
        box->Children().Append(badge);
        box->Children().Append(text);
        host->Children().Append(box);
        return;
    }
    // The buttons act on the record as it is now, whatever later loads bring.
    const CallItem c = *found;
    const bool video = c.type == u"video";

    auto avatar = make<Grid>();
    avatar->HorizontalAlignment(HorizontalAlignment::Center);
    auto picture = veltra::MakeAvatar(c.peerName, c.avatar, 110, c.online, true);
    m_presenceDots.Add(c.peerId, picture);
    avatar->Children().Append(picture);

    auto name = Text(veltra::BoundedLine(c.peerName), 22, veltra::BrushRes(u"TextPrimaryBrush"));
    name->HorizontalAlignment(HorizontalAlignment::Center);

    auto status = Row(6);
    status->HorizontalAlignment(HorizontalAlignment::Center);
    // Only the colour is taken from CallStatusText. The words beside the glyph come from
    // CallDetailStatusText, which gives an answered call its length, and they stay muted.
    status->Children().Append(
        MakeCallGlyph(video ? kVideoGlyph : kPhoneGlyph, 13,
                      make<SolidColorBrush>(CallStatusText(c.direction, c.status, c.duration).second)));
    status->Children().Append(Text(CallDetailStatusText(c), 13, muted));

    auto time = Text(FormatCallDetailTime(c.time), 12.5, veltra::BrushRes(u"TextFaintBrush"));
    time->HorizontalAlignment(HorizontalAlignment::Center);

    const std::shared_ptr<Brush> primaryFill = veltra::BrushRes(u"NavActiveBrush");
    const std::shared_ptr<Brush> fill = veltra::BrushRes(u"FieldFillBrush");
    auto voiceCall = MakeCallActionButton(kPhoneGlyph, u"语音呼叫", true, primaryFill, fill);
    // Each handler owns a copy of the record, so it calls the peer shown in the pane. For a record
    // without a peer, ShowCallModal returns without opening a card.
    voiceCall->Click(plat::weak_handler(weak_from_this(), [c](MainWindow& self, const Sender&, const RoutedEventArgs&) {
        self.ShowCallModal(c.peerId, c.peerName, c.avatar, false);
    }));
    auto videoCall = MakeCallActionButton(kVideoGlyph, u"视频呼叫", false, primaryFill, fill);
    videoCall->Click(plat::weak_handler(weak_from_this(), [c](MainWindow& self, const Sender&, const RoutedEventArgs&) {
        self.ShowCallModal(c.peerId, c.peerName, c.avatar, true);
    }));
    auto message = MakeCallActionButton(u"\uE8BD", u"发消息", false, primaryFill, fill);
    // The account number and signature go along too; FillCallPeerInfo has filled them from the
    // chats and contacts where it could, and they may still be empty.
    message->Click(plat::weak_handler(weak_from_this(), [c](MainWindow& self, const Sender&, const RoutedEventArgs&) {
        self.OpenOrCreateChat(c.peerId, c.peerName, c.avatar, false, c.accountNo, c.signature);
    }));
    auto actions = Row(10);
    actions->HorizontalAlignment(HorizontalAlignment::Center);
    actions->Margin(Thickness{0, 8, 0, 0});
    actions->Children().Append(voiceCall);
    actions->Children().Append(videoCall);
    actions->Children().Append(message);

    const std::shared_ptr<Brush> red = make<SolidColorBrush>(kRed);
    auto deleteContent = Row(5);
    deleteContent->Children().Append(MakeCallGlyph(u"\uE74D", 13, red));
    deleteContent->Children().Append(Text(u"删除此记录", 12.5, red));
    auto remove = make<Button>();
    remove->Background(make<SolidColorBrush>(Color{0, 0, 0, 0}));
    remove->BorderThickness(Thickness{0});
    remove->Margin(Thickness{0, 4, 0, 0});
    remove->HorizontalAlignment(HorizontalAlignment::Center);
    remove->Content(std::shared_ptr<UIElement>(deleteContent));
    // The id is enough here. DoDeleteCallRecord takes the record out, moves the selection to the
    // first one left and redraws this pane, all before the service has answered.
    remove->Click(plat::weak_handler(
        weak_from_this(),
        [id = c.id](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.DoDeleteCallRecord(id); }));

    auto pane = make<StackPanel>();
    pane->HorizontalAlignment(HorizontalAlignment::Center);
    pane->VerticalAlignment(VerticalAlignment::Center);
    pane->Spacing(16);
    // The elements have different types; the list converts each to the base pointer that Append is
    // given here. Their order is the order from top to bottom.
    for (const std::shared_ptr<UIElement>& e :
         std::initializer_list<std::shared_ptr<UIElement>>{avatar, name, status, time, actions, remove})
        pane->Children().Append(e);
    host->Children().Append(pane);
}

// The tab is stored first, since both redraws read it. The selection does not change, so the
// detail pane needs no redraw.
void MainWindow::OnCallTabTapped(std::int32_t tab)
{
    m_callTab = tab;
    RenderCallTabs();
    RenderCallList();
}

// The list is redrawn to move the highlight and the pane to show the record. The chips and the
// count do not depend on the selection and are left alone.
void MainWindow::OnCallRowTapped(std::int64_t id)
{
    m_selectedCallId = id;
    RenderCallList();
    RenderCallDetail();
}

// Runs at each change of the text and filters the records already loaded, with no request to the
// service. The text is kept as typed, spaces included, and FilterCalls lowers its case at each
// use.
void MainWindow::OnCallSearchChanged(const Sender& sender, const TextChangedEventArgs&)
{
    if (auto box = std::dynamic_pointer_cast<TextBox>(sender)) m_callQuery = box->Text();
    RenderCallTabs();
    RenderCallList();
}

}  // namespace winrt::VeltraIM::implementation
