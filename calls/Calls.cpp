// Call records, in their least form: the list from the service with a count,
// the search, and the detail placeholder.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Finds the query anywhere in the peer's name, with case as typed; an empty query matches every
// record.
bool CallMatches(const CallItem& c, const std::u16string& query)
{
    return query.empty() || c.peerName.find(query) != std::u16string::npos;
}

}  // namespace

// Refills the list from the service. A reply that reports no success, or one that arrives after
// the session changed, leaves the records and the page as they were.
plat::fire_and_forget MainWindow::LoadCallRecords()
{
    auto strong = shared_from_this();
    if (!m_online) co_return;
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await veltra::Api::Instance().GetCallRecords(50);
    if (session != m_session || !veltra::IsSuccess(reply)) co_return;
    // Cleared only after the reply has been accepted, so the old records stay on the page while
    // the request is under way.
    m_callRecords.clear();
    for (const plat::JsonObject& o : veltra::ListObjects(reply)) m_callRecords.push_back(CallFromJson(o));
    m_callsLoaded = true;
    RenderCallTabs();
    RenderCallList();
    RenderCallDetail();
}

// The card's handler holds the window weakly and only hides the overlay.
void MainWindow::OnCallNew(const Sender&, const RoutedEventArgs&)
{
    ShowOverlay(veltra::MakeCard(u"发起通话", {veltra::MakePaneText(u"选择一位好友开始语音或视频通话")},
                                 plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.HideOverlay(); })));
}

void MainWindow::OnCallSearchChanged(const Sender& sender, const TextChangedEventArgs&)
{
    // A sender that is not a text box leaves the query unchanged; the redraw still runs.
    if (auto box = std::dynamic_pointer_cast<TextBox>(sender)) m_callQuery = box->Text();
    RenderCallTabs();
    RenderCallList();
}

// Draws the four labels, the one at m_callTab highlighted, then writes the count of records that
// match the search.
void MainWindow::RenderCallTabs()
{
    CallTabsPanel()->Children().Clear();
    const char16_t* labels[] = {u"全部", u"未接", u"呼出", u"呼入"};
    for (int i = 0; i < 4; ++i) {
        auto label = veltra::MakeText(labels[i], 12.5, i == m_callTab ? u"TextPrimaryBrush" : u"TextMutedBrush");
        auto tab = make<Border>();
        tab->CornerRadius(CornerRadius{12});
        tab->Padding(Thickness{10, 3, 10, 3});
        if (i == m_callTab) tab->Background(veltra::BrushRes(u"SelectedBrush"));
        tab->Child(label);
        CallTabsPanel()->Children().Append(tab);
    }
    // Trimmed for the comparison only, while m_callQuery keeps the text as typed: " li " searches
    // for "li".
    const std::u16string query = veltra::Trim(m_callQuery);
    std::int64_t count = 0;
    for (const CallItem& c : m_callRecords)
        if (CallMatches(c, query)) ++count;
    CallCountText()->Text(plat::Int64ToText(count) + u" 条");
}

// Uses the same trimmed query and the same CallMatches as the count in RenderCallTabs, so the
// number of rows and the number shown agree. Both have to change together.
void MainWindow::RenderCallList()
{
    CallListPanel()->Children().Clear();
    const std::u16string query = veltra::Trim(m_callQuery);
    for (const CallItem& c : m_callRecords) {
        if (!CallMatches(c, query)) continue;
        const std::u16string kind = c.callType == u"video" ? u"视频通话" : u"语音通话";
        CallListPanel()->Children().Append(
            veltra::MakeListRow(c.peerName, c.peerAvatar, kind + u" · " + veltra::FormatDuration(c.durationSec)));
    }
}

// Shows the same placeholder whatever the records are; clearing first keeps repeated calls from
// stacking it.
void MainWindow::RenderCallDetail()
{
    CallDetailHost()->Children().Clear();
    CallDetailHost()->Children().Append(veltra::MakePaneText(u"选择一条通话记录查看详情"));
}

}  // namespace winrt::VeltraIM::implementation
