// Jumping to one message of the open chat (from a quote card or a search
// hit): scrolled to and highlighted when loaded; otherwise the chat's newest
// 120, 300, 600 and then 1000 messages are fetched in turn, the older ones
// merged in and the view searched again, until it is found or nothing more
// can be had.
#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "app/MainWindow.h"
#include "chats/MessageMapping.h"
#include "common/JsonHelpers.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/Resume.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Border.h"
#include "platform/ui/StackPanel.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

constexpr std::int32_t kPageSizes[] = {120, 300, 600, 1000};
const Color kHighlight{255, 166, 229, 208};
const Color kRestWhite{255, 255, 255, 255};
constexpr auto kHighlightHold = std::chrono::milliseconds(700);
constexpr auto kHighlightFade = std::chrono::milliseconds(700);
constexpr auto kBlink = std::chrono::milliseconds(180);
constexpr auto kSettle = std::chrono::milliseconds(60);

bool ValidIndex(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// The fetched records (server id ascending) put in their places among the
// loaded messages, which keep their order and their local state. Records
// newer than every loaded server message go after the last of those, ahead
// of messages still being sent.
std::vector<UiMsg> MergeFetched(std::vector<std::pair<std::int64_t, UiMsg>> fetched, const std::vector<UiMsg>& loaded)
{
    std::sort(fetched.begin(), fetched.end(), HistoryOrderLess);
    std::vector<UiMsg> merged;
    merged.reserve(fetched.size() + loaded.size());
    std::size_t next = 0;
    std::size_t afterLastServer = 0;
    for (const UiMsg& m : loaded) {
        if (m.serverId > 0) {
            while (next < fetched.size() && fetched[next].first < m.serverId) merged.push_back(fetched[next++].second);
            merged.push_back(m);
            afterLastServer = merged.size();
        } else {
            merged.push_back(m);
        }
    }
    std::vector<UiMsg> rest;
    for (; next < fetched.size(); ++next) rest.push_back(std::move(fetched[next].second));
    merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(afterLastServer), std::make_move_iterator(rest.begin()),
                  std::make_move_iterator(rest.end()));
    return merged;
}

// Clears m_jumping on every way out of the jump that is still the latest;
// one overtaken by a newer tap leaves the flag to that one.
struct JumpingFlag {
    std::shared_ptr<MainWindow> window;
    std::uint64_t seq;
    ~JumpingFlag()
    {
        if (window->m_jumpSeq == seq) window->m_jumping = false;
    }
};

}  // namespace

plat::fire_and_forget MainWindow::JumpToMessage(std::int64_t messageId)
{
    auto strong = shared_from_this();
    const plat::DispatcherQueue ui = plat::DispatcherQueue::GetForCurrentThread();
    if (messageId < 1 || !ValidIndex(m_activeConv, m_convs.size())) co_return;
    // A new tap overtakes a jump under way, which ends at its next check.
    const JumpingFlag flag{strong, ++m_jumpSeq};
    if (ScrollToMessage(messageId)) co_return;
    const ChatRef chat = OpenChatRef();
    if (chat.targetId < 1) co_return;
    const std::uint64_t session = m_session;
    const std::int64_t myId = veltra::JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id"});
    m_jumping = true;

    // The jump goes on only while it is the latest, in the same sign-in, and
    // its chat (found again by key) is still the open one.
    auto stillHere = [this, &flag, &chat, session]() -> int {
        if (flag.seq != m_jumpSeq || session != m_session) return -1;
        const int at = FindConv(chat.targetId, chat.isGroup);
        return at >= 0 && at == m_activeConv ? at : -1;
    };

    for (const std::int32_t limit : kPageSizes) {
        if (stillHere() < 0) co_return;
        plat::JsonObject reply;
        try {
            reply = co_await veltra::Api::Instance().GetMessages(chat.targetId, chat.isGroup ? u"group" : u"private",
                                                                 limit);
        } catch (...) {
            // A request that could not be made counts as a refused one.
        }
        int at = stillHere();
        if (at < 0 || !veltra::IsSuccess(reply)) co_return;

        std::unordered_set<std::int64_t> known;
        for (const UiMsg& m : m_convs[at].messages) {
            if (m.serverId != 0) known.insert(m.serverId);
            for (const ImageSetItem& item : m.setItems)
                if (item.serverId != 0) known.insert(item.serverId);
        }
        // A reply longer than asked is read only as far as asked.
        const std::vector<plat::JsonObject> records = veltra::ListObjects(reply, static_cast<std::size_t>(limit));
        std::vector<std::pair<std::int64_t, UiMsg>> fresh;
        for (const plat::JsonObject& record : records) {
            UiMsg m = ParseServerMessage(record, myId);
            // Without a server id a record cannot be told from one loaded.
            if (m.serverId == 0 || known.contains(m.serverId)) continue;
            const std::int64_t id = m.serverId;
            fresh.emplace_back(id, std::move(m));
        }
        if (!fresh.empty()) {
            std::vector<UiMsg> merged = MergeFetched(std::move(fresh), m_convs[at].messages);
            MergeImageSets(merged);
            m_convs[at].messages = std::move(merged);
            RenderMessages();
            co_await plat::resume_after(kSettle);
            if (!co_await plat::resume_foreground(ui)) co_return;
            if (stillHere() < 0) co_return;
            if (ScrollToMessage(messageId)) co_return;
        }
        if (records.size() < static_cast<std::size_t>(limit)) co_return;
    }
}

bool MainWindow::ScrollToMessage(std::int64_t messageId)
{
    if (messageId <= 0 || !ValidIndex(m_activeConv, m_convs.size())) return false;
    const auto& messages = m_convs[m_activeConv].messages;
    auto match = std::find_if(messages.begin(), messages.end(), [messageId](const UiMsg& m) {
        if (m.serverId != 0 && m.serverId == messageId) return true;
        return std::any_of(m.setItems.begin(), m.setItems.end(),
                           [messageId](const ImageSetItem& item) { return item.serverId == messageId; });
    });
    if (match == messages.end()) return false;
    const auto i = static_cast<std::size_t>(match - messages.begin());
    auto& rows = MessagePanel()->Children();
    if (i >= rows.Size()) return false;
    BuildMessageRowsNear(i);
    auto row = rows.GetAt(i);
    row->StartBringIntoView();

    // Rows with a quote or a sender line light up their bubble; others the whole row.
    std::shared_ptr<UIElement> target = row;
    auto rowPanel = std::dynamic_pointer_cast<StackPanel>(row);
    auto line = rowPanel && rowPanel->Children().Size() > 0
                    ? std::dynamic_pointer_cast<StackPanel>(rowPanel->Children().GetAt(0))
                    : nullptr;
    if (line && line->Children().Size() > 0) {
        const std::size_t pick = match->mine ? 0 : (line->Children().Size() > 1 ? 1 : 0);
        auto content = std::dynamic_pointer_cast<StackPanel>(line->Children().GetAt(pick));
        if (content && content->Children().Size() > 0)
            target = content->Children().GetAt(content->Children().Size() - 1);
    }
    HighlightMessageRow(std::dynamic_pointer_cast<FrameworkElement>(target));
    return true;
}

void MainWindow::HighlightMessageRow(const std::shared_ptr<FrameworkElement>& element)
{
    if (!element) return;
    auto storyboard = make<Storyboard>();
    if (auto border = std::dynamic_pointer_cast<Border>(element)) {
        std::shared_ptr<Brush> own = border->Background();
        auto solid = std::dynamic_pointer_cast<SolidColorBrush>(own);
        const Color rest = solid ? solid->Color() : kRestWhite;
        auto lit = make<SolidColorBrush>(kHighlight);
        border->Background(lit);
        auto fade = make<ColorAnimation>();
        fade->From(kHighlight);
        fade->To(rest);
        fade->BeginTime(kHighlightHold);
        fade->Duration(kHighlightFade);
        fade->EnableDependentAnimation(true);
        Storyboard::SetTarget(fade, lit);
        Storyboard::SetTargetProperty(fade, u"Color");
        storyboard->Children().push_back(fade);
        std::weak_ptr<Border> weakBorder = border;
        storyboard->Completed([weakBorder, own](const auto&, const auto&) {
            if (auto b = weakBorder.lock()) b->Background(own);
        });
    } else {
        auto blink = make<DoubleAnimation>();
        blink->From(1.0);
        blink->To(0.45);
        blink->Duration(kBlink);
        blink->AutoReverse(true);
        blink->RepeatBehavior(RepeatBehavior{2});
        Storyboard::SetTarget(blink, element);
        Storyboard::SetTargetProperty(blink, u"Opacity");
        storyboard->Children().push_back(blink);
    }
    storyboard->Begin();
}

}  // namespace winrt::VeltraIM::implementation
