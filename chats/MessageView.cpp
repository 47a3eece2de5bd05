// The message view: one row per message of the open chat, in the order of its
// messages (later code reaches row i as child i of MessagePanel), the width a
// bubble may take, and the view kept at the newest message while the user is
// at the bottom. A long chat builds only the rows near its view, as the
// platform's list controls virtualise their items: the others are stand-ins
// that keep their room, and scrolling builds the rows it brings near.
#include <algorithm>
#include <cassert>
#include <chrono>
#include <functional>
#include <queue>
#include <tuple>
#include <unordered_map>

#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "common/KeptText.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/WeakRef.h"
#include "platform/ui/Border.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Within this many pixels of the end the view counts as at the bottom.
constexpr double kBottomSlack = 80;

// A chat keeps at most this many messages, and the open one as many rows: a
// flood of pushes would otherwise be kept whole. Older ones leave memory and
// the view (a reopened chat shows only its newest page anyway); the history
// load and the jump to a message bring them back.
constexpr std::size_t kKeptMessagesMax = 1000;
// Dropped a batch at a time: a flood moves the kept messages once in so many pushes.
constexpr std::size_t kTrimBatch = 100;
// A chat this short builds every row, when its texts are short too; a longer
// one the rows within a view above and below the one shown. A row of forty
// distinct emoji costs most of a millisecond to lay out the first time.
constexpr std::size_t kRowsAlwaysBuilt = 64;
constexpr std::size_t kUnitsAlwaysBuilt = 2048;
// The room of a row not built yet, before any row was measured.
constexpr double kRowGuess = 72;
// Rows built smaller than their stand-ins bring more rows near the view:
// built again at most this many times in one go.
constexpr int kPlacingPasses = 6;
// The rows around the view are built a few at a time, the nearest first,
// for at most this long a turn.
constexpr std::size_t kBandRowsAPass = 2;
constexpr int kBandPasses = 64;
constexpr auto kBandTurn = std::chrono::milliseconds(5);

// Stands in for a row not built yet: it keeps the row's room and its index.
class RowStandIn final : public Border {};

bool IsStandIn(const std::shared_ptr<UIElement>& row)
{
    return dynamic_cast<const RowStandIn*>(row.get()) != nullptr;
}

bool BuildsEveryRow(const std::vector<UiMsg>& messages)
{
    if (messages.size() > kRowsAlwaysBuilt) return false;
    std::size_t units = 0;
    for (const UiMsg& msg : messages) units += msg.text.size();
    return units <= kUnitsAlwaysBuilt;
}

// The rows whose room meets the band from `top` to `bottom` of the panel, as
// last laid out: [first, second).
std::pair<std::size_t, std::size_t> RowsWithin(UIElementCollection& rows, double top, double bottom)
{
    const auto bottomOf = [&](std::size_t i) {
        const Rect slot = rows.GetAt(static_cast<std::uint32_t>(i))->LayoutSlot();
        return slot.Y + slot.Height;
    };
    std::size_t lo = 0, hi = rows.Size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (bottomOf(mid) <= top) lo = mid + 1;
        else hi = mid;
    }
    std::size_t end = lo;
    while (end < rows.Size() && rows.GetAt(static_cast<std::uint32_t>(end))->LayoutSlot().Y < bottom) ++end;
    return {lo, end};
}

bool ValidIndex(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// The bubble of a row's content: the content itself, or the last element of
// the vertical stacks around it (a sender name, a quote card above it). No
// bubble is a stack itself.
std::shared_ptr<FrameworkElement> ContentBubble(const std::shared_ptr<UIElement>& content)
{
    auto stack = std::dynamic_pointer_cast<StackPanel>(content);
    if (!stack) return std::dynamic_pointer_cast<FrameworkElement>(content);
    if (stack->Orientation() != Orientation::Vertical || stack->Children().Size() == 0) return nullptr;
    return ContentBubble(stack->Children().GetAt(stack->Children().Size() - 1));
}

// Gives the bubbles of a built row that width, also one under a sender name
// or a quote card: kept at its old width it would be cut off in a narrowed
// window. True when one had another width (the row is laid out again).
bool FitRowBubbles(const std::shared_ptr<UIElement>& rowElement, double width)
{
    auto row = std::dynamic_pointer_cast<StackPanel>(rowElement);
    if (!row || row->Children().Size() == 0) return false;
    auto line = std::dynamic_pointer_cast<StackPanel>(row->Children().GetAt(0));
    if (!line) return false;
    bool changed = false;
    for (std::size_t j = 0; j < line->Children().Size(); ++j) {
        auto bubble = std::dynamic_pointer_cast<Border>(ContentBubble(line->Children().GetAt(j)));
        if (!bubble || bubble->MaxWidth() == width) continue;
        bubble->MaxWidth(width);
        changed = true;
    }
    return changed;
}

// The brushes every row reads, looked up once per render.
struct RowBrushes {
    std::shared_ptr<Brush> faint = veltra::BrushRes(u"TextFaintBrush");
    std::shared_ptr<Brush> pill = veltra::BrushRes(u"SystemPillBrush");
};

std::shared_ptr<UIElement> MakeSystemRow(const UiMsg& msg, const RowBrushes& brushes)
{
    auto text = make<TextBlock>();
    // A notice may name a peer: "\u202E" in a name would turn the notice around.
    text->Text(veltra::BoundedText(msg.text));
    text->FontSize(11.5);
    text->Foreground(brushes.faint);
    auto pill = make<Border>();
    pill->Background(brushes.pill);
    pill->CornerRadius(CornerRadius{6});
    pill->Padding(Thickness{10, 4, 10, 4});
    pill->HorizontalAlignment(HorizontalAlignment::Center);
    pill->Child(text);
    return pill;
}

// Drops the messages marked gone from the chat at that index, the open
// chat's rows with them, keeping what the user reads where it shows.
void DropKeptMessages(MainWindow& w, int index, const std::vector<bool>& gone)
{
    std::vector<UiMsg>& messages = w.m_convs[index].messages;
    const bool open = index == w.m_activeConv;
    auto panel = w.MessagePanel();
    auto& rows = panel->Children();
    const bool rowsMatch = open && rows.Size() == messages.size();
    assert(gone.size() == messages.size());

    // Pass 1: their rows, the room they took counted.
    double removed = 0;
    if (rowsMatch) {
        for (std::size_t i = messages.size(); i-- > 0;) {
            if (!gone[i]) continue;
            removed += rows.GetAt(i)->RenderSize().Height + panel->Spacing();
            rows.RemoveAt(i);
        }
    }
    // Pass 2: the kept messages close up, in their order. Swapped rather than
    // moved onto the gone ones: a string moved onto keeps its old buffer for
    // the one moved from, and a kept message would hold a dropped text's.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (gone[i]) continue;
        if (kept != i) std::swap(messages[kept], messages[i]);
        ++kept;
    }
    messages.resize(kept);

    if (!open) return;
    // Rows out of step with the messages are drawn again whole.
    if (!rowsMatch) {
        w.RenderMessages();
        return;
    }
    // Scrolled up: what the user reads stays where it shows.
    if (!w.m_atBottom && removed > 0) {
        auto scroll = w.ChatScroll();
        const double offset = std::max(0.0, scroll->VerticalOffset() - removed);
        scroll->UpdateLayout();
        scroll->ChangeView(nullptr, &offset, nullptr, true);
    }
}

// What the chat's kept messages cost in bytes, from its tally when they kept
// their shape: a slice then weighs the messages it appended, not every one kept.
std::size_t KeptBytesOf(ConvItem& conv, std::uint64_t& weighed)
{
    KeptTally& tally = conv.keptTally;
    const std::vector<UiMsg>& messages = conv.messages;
    const bool sameStart = tally.data == messages.data() && tally.count <= messages.size() &&
                           (tally.count == 0 || (messages.front().serverId == tally.firstId &&
                                                 messages[tally.count - 1].serverId == tally.lastId));
    std::size_t from = tally.count;
    if (!sameStart) {
        tally.bytes = 0;
        from = 0;
    }
    for (std::size_t i = from; i < messages.size(); ++i) tally.bytes += veltra::KeptBytes(messages[i]);
    weighed += messages.size() - from;
    tally.data = messages.data();
    tally.count = messages.size();
    tally.firstId = messages.empty() ? 0 : messages.front().serverId;
    tally.lastId = messages.empty() ? 0 : messages.back().serverId;
    return tally.bytes;
}

}  // namespace

// All chats together within their bound in bytes: the oldest messages of the
// chats not open go first, each chat's from its oldest on. A chat left with
// none loads its history again when it is opened.
void MainWindow::TrimKeptHistory()
{
    MainWindow& w = *this;
    // Pass 1: what each chat keeps.
    std::size_t total = 0;
    for (ConvItem& conv : w.m_convs) total += KeptBytesOf(conv, m_keptMessagesWeighed);
    if (total <= veltra::kKeptBytesMax) return;

    // Pass 2: the next message each chat not open may give up, oldest first
    // across chats (own messages without a service id stay).
    const auto nextDroppable = [&w](int c, std::size_t from) {
        const std::vector<UiMsg>& messages = w.m_convs[c].messages;
        while (from < messages.size() && messages[from].mine && messages[from].serverId == 0) ++from;
        return from;
    };
    using Next = std::tuple<std::int64_t, int, std::size_t>;  // (time, chat, message)
    std::priority_queue<Next, std::vector<Next>, std::greater<>> next;
    for (int c = 0; c < static_cast<int>(w.m_convs.size()); ++c) {
        if (c == w.m_activeConv) continue;
        const std::size_t at = nextDroppable(c, 0);
        if (at < w.m_convs[c].messages.size()) next.emplace(w.m_convs[c].messages[at].createdMs, c, at);
    }
    std::unordered_map<int, std::vector<bool>> gone;
    while (total > veltra::kKeptBytesMax && !next.empty()) {
        const auto [time, c, at] = next.top();
        next.pop();
        const std::vector<UiMsg>& messages = w.m_convs[c].messages;
        auto& marks = gone[c];
        if (marks.empty()) marks.assign(messages.size(), false);
        marks[at] = true;
        total -= veltra::KeptBytes(messages[at]);
        const std::size_t after = nextDroppable(c, at + 1);
        if (after < messages.size()) next.emplace(messages[after].createdMs, c, after);
    }

    // Pass 3: each chat closes up.
    for (const auto& [c, marks] : gone) {
        DropKeptMessages(w, c, marks);
        if (w.m_convs[c].messages.empty()) w.m_convs[c].historyLoaded = false;
    }
}

double MainWindow::BubbleMaxWidth() const
{
    double width = ChatScroll()->ActualWidth();
    if (width <= 0) width = 760;
    return std::max(std::min(width - 98, 420.0), 120.0);
}

bool MainWindow::LookupSenderInfo(std::int64_t groupId, std::int64_t userId, std::u16string_view& name,
                                  std::u16string_view& avatarUrl) const
{
    if (userId <= 0) return false;
    if (auto group = m_groupMemberCache.find(groupId); group != m_groupMemberCache.end()) {
        auto member = std::find_if(group->second.begin(), group->second.end(),
                                   [userId](const GroupMemberItem& m) { return m.userId == userId; });
        if (member != group->second.end()) {
            name = member->name;
            avatarUrl = member->avatar;
            return true;
        }
    }
    if (auto contact = m_contactById.find(userId); contact != m_contactById.end()) {
        name = contact->second.name;
        avatarUrl = contact->second.avatar;
        return !name.empty() || !avatarUrl.empty();
    }
    return false;
}

bool MainWindow::LookupSenderInfo(std::int64_t groupId, std::int64_t userId, std::u16string& name,
                                  std::u16string& avatarUrl) const
{
    std::u16string_view heldName = name, heldAvatar = avatarUrl;
    const bool found = LookupSenderInfo(groupId, userId, heldName, heldAvatar);
    name = std::u16string(heldName);
    avatarUrl = std::u16string(heldAvatar);
    return found;
}

std::shared_ptr<UIElement> MainWindow::MakeMessageRow(UiMsg& msg, double bubbleWidth)
{
    if (msg.rowKey == 0) msg.rowKey = m_nextRowKey++;
    const RowBrushes brushes;
    if (msg.isSystem) return MakeSystemRow(msg, brushes);

    const ConvItem& conv = m_convs[m_activeConv];
    const HorizontalAlignment side = msg.mine ? HorizontalAlignment::Right : HorizontalAlignment::Left;

    // Names are read where they are held, never copied per row: a peer's
    // name or a group's title may run to megabytes.
    std::u16string_view name = msg.mine ? m_myName : conv.title;
    std::u16string avatarUrl = msg.mine ? m_myAvatarUrl : conv.avatar;
    std::vector<std::u16string> memberAvatars = msg.mine ? std::vector<std::u16string>{} : conv.memberAvatars;
    std::u16string numbered;
    if (!msg.mine && conv.isGroup) {
        // A member is never shown as the group, known to the members or not.
        std::u16string_view senderAvatar;
        GroupSenderOf(conv.targetId, msg, numbered, name, senderAvatar);
        avatarUrl = senderAvatar;
        memberAvatars.clear();
    }

    auto bubble = MakeBubbleInner(msg, bubbleWidth);
    std::shared_ptr<UIElement> content = bubble;
    if (msg.replyToId > 0 || !msg.replySenderName.empty()) {
        auto quoted = make<StackPanel>();
        quoted->Spacing(3);
        quoted->HorizontalAlignment(side);
        quoted->Children().Append(MakeQuoteCard(msg));
        if (auto element = std::dynamic_pointer_cast<FrameworkElement>(bubble)) element->HorizontalAlignment(side);
        quoted->Children().Append(bubble);
        content = quoted;
    }
    if (!msg.mine && conv.isGroup && !name.empty()) {
        auto label = make<TextBlock>();
        label->Text(veltra::BoundedLine(name));
        label->FontSize(11.5);
        label->Foreground(brushes.faint);
        label->Margin(Thickness{4, 0, 0, 0});
        auto named = make<StackPanel>();
        named->Spacing(2);
        named->HorizontalAlignment(HorizontalAlignment::Left);
        named->Children().Append(label);
        named->Children().Append(content);
        content = named;
    }

    auto avatar = veltra::MakeAvatar(name, avatarUrl, 34, false, false, memberAvatars);
    avatar->VerticalAlignment(VerticalAlignment::Top);
    auto line = make<StackPanel>();
    line->Orientation(Orientation::Horizontal);
    line->Spacing(8);
    line->HorizontalAlignment(side);
    if (msg.mine) {
        line->Children().Append(content);
        line->Children().Append(avatar);
    } else {
        line->Children().Append(avatar);
        line->Children().Append(content);
    }

    auto row = make<StackPanel>();
    row->Spacing(3);
    row->HorizontalAlignment(side);
    row->Children().Append(line);
    if (!msg.meta.empty()) {
        auto status = make<TextBlock>();
        status->Text(msg.meta);
        status->FontSize(10.5);
        status->Foreground(brushes.faint);
        status->HorizontalAlignment(side);
        status->Margin(msg.mine ? Thickness{0, 0, 42, 0} : Thickness{42, 0, 0, 0});
        row->Children().Append(status);
    }
    return row;
}

void MainWindow::RenderMessages()
{
    auto panel = MessagePanel();
    panel->Children().Clear();
    if (!ValidIndex(m_activeConv, m_convs.size())) return;
    std::vector<UiMsg>& messages = m_convs[m_activeConv].messages;
    const double width = BubbleMaxWidth();
    if (BuildsEveryRow(messages)) {
        for (UiMsg& msg : messages) panel->Children().Append(MakeMessageRow(msg, width));
        if (!m_jumping) ScrollToBottom();
        return;
    }
    for (UiMsg& msg : messages) panel->Children().Append(MakeMessageRowStandIn(msg));
    if (!m_jumping) ScrollToBottom();
    PlaceMessageRows();
}

std::shared_ptr<UIElement> MainWindow::MakeMessageRowStandIn(UiMsg& msg)
{
    if (msg.rowKey == 0) msg.rowKey = m_nextRowKey++;
    auto standIn = make<RowStandIn>();
    standIn->Height(m_messageRowGuess > 0 ? m_messageRowGuess : kRowGuess);
    return standIn;
}

void MainWindow::PlaceNewMessageRows()
{
    if (!ValidIndex(m_activeConv, m_convs.size())) return;
    const std::size_t count = m_convs[m_activeConv].messages.size();
    if (MessagePanel()->Children().Size() != count) return;
    if (BuildsEveryRow(m_convs[m_activeConv].messages)) {
        std::vector<std::size_t> built;
        BuildMessageRows(0, count, built);
    }
    // One layout of the panel places them all; scrolling to the end builds those it brings near.
    if (m_atBottom) ScrollToBottom();
    PlaceMessageRows();
}

bool MainWindow::IsMessageRowBuilt(std::size_t index)
{
    auto& rows = MessagePanel()->Children();
    return index < rows.Size() && !IsStandIn(rows.GetAt(static_cast<std::uint32_t>(index)));
}

// Builds the stand-ins among rows [begin, end); true when there were any.
bool MainWindow::BuildMessageRows(std::size_t begin, std::size_t end, std::vector<std::size_t>& built)
{
    std::vector<UiMsg>& messages = m_convs[m_activeConv].messages;
    auto& rows = MessagePanel()->Children();
    const double width = BubbleMaxWidth();
    const std::size_t before = built.size();
    for (std::size_t i = begin; i < end; ++i) {
        if (!IsStandIn(rows.GetAt(static_cast<std::uint32_t>(i)))) continue;
        rows.SetAt(static_cast<std::uint32_t>(i), MakeMessageRow(messages[i], width));
        built.push_back(i);
    }
    return built.size() > before;
}

bool MainWindow::FitMessageRows(std::size_t begin, std::size_t end)
{
    auto& rows = MessagePanel()->Children();
    const double width = BubbleMaxWidth();
    bool changed = false;
    for (std::size_t i = begin; i < end && i < rows.Size(); ++i)
        changed = FitRowBubbles(rows.GetAt(static_cast<std::uint32_t>(i)), width) || changed;
    return changed;
}

void MainWindow::NoteBuiltRowHeights(const std::vector<std::size_t>& built)
{
    auto& rows = MessagePanel()->Children();
    for (std::size_t i : built) {
        const double height = rows.GetAt(static_cast<std::uint32_t>(i))->RenderSize().Height;
        m_messageRowGuess = m_messageRowGuess > 0 ? (m_messageRowGuess * 15 + height) / 16 : height;
    }
}

void MainWindow::PlaceMessageRows()
{
    if (m_placingMessageRows || !ValidIndex(m_activeConv, m_convs.size())) return;
    auto& rows = MessagePanel()->Children();
    const std::size_t count = m_convs[m_activeConv].messages.size();
    if (rows.Size() != count || BuildsEveryRow(m_convs[m_activeConv].messages)) return;
    m_placingMessageRows = true;
    // The rows in view are built in this turn, those a view above and below
    // them in later ones, the nearest first, a few milliseconds' worth a
    // turn: a chat opened on rows of many distinct emoji would lay out three
    // views of them in one turn.
    const bool band = m_placingMessageBand;
    const auto start = std::chrono::steady_clock::now();
    bool bandLeft = !band;  // the rows around the view to build in a later turn
    auto scroll = ChatScroll();
    std::vector<std::size_t> built;
    for (int pass = 0; pass < (band ? kBandPasses : kPlacingPasses); ++pass) {
        scroll->UpdateLayout();
        const double view = scroll->ViewportHeight();
        // Never laid out (a window not shown): the newest rows, by count.
        if (view <= 0) {
            BuildMessageRows(count - std::min(count, kRowsAlwaysBuilt), count, built);
            break;
        }
        const double offset = scroll->VerticalOffset();
        const auto [begin, end] =
            band ? RowsWithin(rows, offset - view, offset + 2 * view) : RowsWithin(rows, offset, offset + view);
        // The first row in view stays where it shows on the screen.
        const std::size_t anchor = RowsWithin(rows, offset, offset).first;
        const double anchorTop = anchor < count ? rows.GetAt(static_cast<std::uint32_t>(anchor))->LayoutSlot().Y : 0;
        const std::size_t before = built.size();
        // Rows built at another width take this one as they come near.
        const bool fitted = FitMessageRows(begin, end);
        if (band) {
            const auto [first, last] = RowsWithin(rows, offset, offset + view);
            for (std::size_t i = 0, taken = 0; taken < kBandRowsAPass && (first > begin + i || last + i < end); ++i) {
                if (last + i < end && BuildMessageRows(last + i, last + i + 1, built)) ++taken;
                if (first > begin + i && BuildMessageRows(first - i - 1, first - i, built)) ++taken;
            }
        } else {
            BuildMessageRows(begin, end, built);
        }
        if (built.size() == before && !fitted) break;
        scroll->UpdateLayout();
        NoteBuiltRowHeights({built.begin() + static_cast<std::ptrdiff_t>(before), built.end()});
        if (m_atBottom) {
            ScrollToBottom();
        } else if (anchor < count) {
            const double moved = rows.GetAt(static_cast<std::uint32_t>(anchor))->LayoutSlot().Y - anchorTop;
            const double to = scroll->VerticalOffset() + moved;
            if (moved != 0) scroll->ChangeView(nullptr, &to, nullptr, true);
        }
        if (band && std::chrono::steady_clock::now() - start >= kBandTurn) {
            bandLeft = true;
            break;
        }
    }
    m_placingMessageRows = false;
    if (!bandLeft || m_messageBandQueued) return;
    m_messageBandQueued = true;
    plat::DispatcherQueue::GetForCurrentThread().TryEnqueue(plat::weak_handler(weak_from_this(), [](MainWindow& self) {
        self.m_messageBandQueued = false;
        self.m_placingMessageBand = true;
        self.PlaceMessageRows();
        self.m_placingMessageBand = false;
    }));
}

void MainWindow::BuildMessageRowsNear(std::size_t index)
{
    if (!ValidIndex(m_activeConv, m_convs.size())) return;
    auto& rows = MessagePanel()->Children();
    const std::size_t count = m_convs[m_activeConv].messages.size();
    if (rows.Size() != count || index >= count) return;
    const bool placing = m_placingMessageRows;
    m_placingMessageRows = true;
    auto scroll = ChatScroll();
    std::vector<std::size_t> built;
    BuildMessageRows(index, index + 1, built);
    for (int pass = 0; pass < kPlacingPasses; ++pass) {
        scroll->UpdateLayout();
        const double view = scroll->ViewportHeight() > 0 ? scroll->ViewportHeight() : kRowGuess * 8;
        const Rect slot = rows.GetAt(static_cast<std::uint32_t>(index))->LayoutSlot();
        const auto [begin, end] = RowsWithin(rows, slot.Y - view, slot.Y + slot.Height + view);
        const bool fitted = FitMessageRows(begin, end);
        if (!BuildMessageRows(begin, end, built) && !fitted) break;
    }
    scroll->UpdateLayout();
    NoteBuiltRowHeights(built);
    m_placingMessageRows = placing;
}

void MainWindow::TrimKeptMessages(int index)
{
    TrimKeptChat(index);
    TrimKeptHistory();
}

void MainWindow::TrimKeptChat(int index)
{
    if (!ValidIndex(index, m_convs.size())) return;
    std::vector<UiMsg>& messages = m_convs[index].messages;
    std::size_t bytes = KeptBytesOf(m_convs[index], m_keptMessagesWeighed);
    if (messages.size() > kKeptMessagesMax || bytes > veltra::kKeptChatBytesMax) {
        // The oldest go until the chat is within both bounds, the count with a
        // batch to spare; own messages the service has given no id stay (still
        // sending, or failed): nothing else holds them; so does the newest.
        std::vector<bool> gone(messages.size(), false);
        std::size_t drop = messages.size() > kKeptMessagesMax ? messages.size() - (kKeptMessagesMax - kTrimBatch) : 0;
        for (std::size_t i = 0; i + 1 < messages.size() && (drop > 0 || bytes > veltra::kKeptChatBytesMax); ++i) {
            if (messages[i].mine && messages[i].serverId == 0) continue;
            gone[i] = true;
            bytes -= veltra::KeptBytes(messages[i]);
            if (drop > 0) --drop;
        }
        DropKeptMessages(*this, index, gone);
    }
}

void MainWindow::AppendMessageRow(int index)
{
    if (!ValidIndex(m_activeConv, m_convs.size())) return;
    auto& messages = m_convs[m_activeConv].messages;
    if (!ValidIndex(index, messages.size())) return;
    m_atBottom = true;
    MessagePanel()->Children().Append(MakeMessageRow(messages[index], BubbleMaxWidth()));
    ScrollToBottom();
}

void MainWindow::UpdateMessageRowStatus(int index)
{
    if (!ValidIndex(m_activeConv, m_convs.size())) return;
    const auto& messages = m_convs[m_activeConv].messages;
    auto& rows = MessagePanel()->Children();
    if (!ValidIndex(index, messages.size()) || !ValidIndex(index, rows.Size())) return;
    // A row built without a status line keeps its look until it is rebuilt.
    auto row = std::dynamic_pointer_cast<StackPanel>(rows.GetAt(index));
    if (!row || row->Children().Size() == 0) return;
    if (auto status = std::dynamic_pointer_cast<TextBlock>(row->Children().GetAt(row->Children().Size() - 1)))
        status->Text(messages[index].meta);
}

void MainWindow::RebuildMessageRow(int index)
{
    if (!ValidIndex(m_activeConv, m_convs.size())) return;
    auto& messages = m_convs[m_activeConv].messages;
    auto& rows = MessagePanel()->Children();
    if (!ValidIndex(index, messages.size()) || !ValidIndex(index, rows.Size())) return;
    // A row not built yet is built as the message is when it comes near.
    if (IsStandIn(rows.GetAt(index))) return;
    rows.SetAt(index, MakeMessageRow(messages[index], BubbleMaxWidth()));
}

void MainWindow::ScrollToBottom()
{
    auto scroll = ChatScroll();
    scroll->UpdateLayout();
    const double end = scroll->ScrollableHeight();
    scroll->ChangeView(nullptr, &end, nullptr, true);
}

void MainWindow::OnChatViewChanged(const Sender&, const ScrollViewerViewChangedEventArgs& args)
{
    auto scroll = ChatScroll();
    m_atBottom = scroll->ScrollableHeight() - scroll->VerticalOffset() <= kBottomSlack;
    // A glide is followed to its end: rows built on its way would move its target.
    if (!args.IsIntermediate) PlaceMessageRows();
}

void MainWindow::OnMessagesSizeChanged(const Sender&, const SizeChangedEventArgs&)
{
    if (m_atBottom) ScrollToBottom();
}

std::shared_ptr<FrameworkElement> MainWindow::TappedBubble(const GestureRoutedEventArgs& args, int& index)
{
    auto source = std::dynamic_pointer_cast<UIElement>(args.OriginalSource());
    auto panel = MessagePanel();
    if (!source || !ValidIndex(m_activeConv, m_convs.size())) return nullptr;
    const auto& messages = m_convs[m_activeConv].messages;
    auto& rows = panel->Children();
    // Rows out of step with the messages name no message.
    if (rows.Size() != messages.size()) return nullptr;
    UIElement* row = source.get();
    while (row && row->Parent() != panel.get()) row = row->Parent();
    std::uint32_t at = 0;
    if (!row || !rows.IndexOf(row->SharedFromThis(), at) || messages[at].isSystem) return nullptr;
    // The line of avatar and content leads the row; the content is on the avatar's inner side.
    auto* rowPanel = dynamic_cast<StackPanel*>(row);
    if (!rowPanel || rowPanel->Children().Size() == 0) return nullptr;
    auto line = std::dynamic_pointer_cast<StackPanel>(rowPanel->Children().GetAt(0));
    if (!line || line->Children().Size() < 2) return nullptr;
    auto bubble = ContentBubble(line->Children().GetAt(messages[at].mine ? 0 : 1));
    // A tap beside the bubble (on the avatar, the name, the status) is none of its.
    for (UIElement* e = source.get(); e != row; e = e->Parent()) {
        if (e != bubble.get()) continue;
        index = static_cast<int>(at);
        return bubble;
    }
    return nullptr;
}

// A new width lays out what shows: a short chat's rows all take it, a long
// chat's the rows near the view, and the others when they come near
// (PlaceMessageRows), so a resize costs a screen of rows, not every row built.
void MainWindow::OnChatSizeChanged(const Sender&, const SizeChangedEventArgs&)
{
    auto& rows = MessagePanel()->Children();
    const bool placed = ValidIndex(m_activeConv, m_convs.size()) &&
                        rows.Size() == m_convs[m_activeConv].messages.size() &&
                        !BuildsEveryRow(m_convs[m_activeConv].messages);
    if (!placed) FitMessageRows(0, rows.Size());
    // A taller view reaches more rows.
    PlaceMessageRows();
}

}  // namespace winrt::VeltraIM::implementation
