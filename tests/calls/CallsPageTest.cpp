// The calls page: chips, badge and count, the rows and the detail pane, the
// handlers, and deleting (refusals included).
#include "platform/ui/Border.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/StackPanel.h"
#include "tests/calls/CallsFixture.h"

namespace veltra::test {

using namespace plat::ui;

namespace {

class CallsPageTest : public CallsFixture {
protected:
    // Ten records, three missed (ids 2, 5, 8), two video (ids 3, 8); newest is id 10.
    void LoadTen()
    {
        std::string list = "[";
        for (int id = 1; id <= 10; ++id) {
            const bool missed = id == 2 || id == 5 || id == 8;
            const bool video = id == 3 || id == 8;
            const std::string name = id % 2 ? "Abby " + std::to_string(id) : "王芳 " + std::to_string(id);
            list += std::string(id > 1 ? "," : "") + R"({"id":)" + std::to_string(id) + R"(,"peerId":)" +
                    std::to_string(7000 + id) + R"(,"peer":{"nickname":")" + name + R"("},"direction":")" +
                    (missed ? "in" : "out") + R"(","status":")" + (missed ? "missed" : "answered") +
                    R"(","duration":)" + (missed ? "0" : "75") + R"(,"type":")" + (video ? "video" : "audio") +
                    R"(","createdAt":")" + std::to_string(1700000000 + id) + R"("})";
        }
        ServeCalls(list + "]");
        Load();
    }
    std::u16string Count() const { return m_window->CallCountText()->Text(); }
    // The badge's number on the "未接" chip; empty without a badge.
    std::u16string Badge() const
    {
        auto chip = std::dynamic_pointer_cast<Border>(m_window->CallTabsPanel()->Children().GetAt(1));
        auto content = std::dynamic_pointer_cast<StackPanel>(chip->Child());
        if (content->Children().Size() < 2) return u"";
        return Texts(*content->Children().GetAt(1)).at(0);
    }
    // The list's row of that record, found by its name.
    std::shared_ptr<UIElement> RowOf(std::int64_t id) const
    {
        const std::u16string name = Record(id)->peerName;
        for (std::uint32_t i = 0; i < m_window->CallListPanel()->Children().Size(); ++i) {
            auto row = m_window->CallListPanel()->Children().GetAt(i);
            if (HasText(*row, name)) return row;
        }
        return nullptr;
    }
    void Search(const std::u16string& text) { m_window->CallSearchBox()->Text(text); }
    // Deletes the selected record from the detail pane.
    // Presses the detail's delete button; false, and a failure, when it shows none.
    bool DeleteSelected()
    {
        Button* button = FindButton(*m_window->CallDetailHost(), u"删除此记录");
        if (!button) {
            ADD_FAILURE() << "no delete button";
            return false;
        }
        button->RaiseClick();
        return true;
    }
};

TextBlock* TextIn(UIElement& root, const std::u16string& text)
{
    for (TextBlock* t : All<TextBlock>(root))
        if (t->Text() == text) return t;
    ADD_FAILURE() << "no text " << plat::Utf16ToUtf8(text);
    return nullptr;
}

Color ColourOf(const std::shared_ptr<Brush>& brush)
{
    auto solid = std::dynamic_pointer_cast<SolidColorBrush>(brush);
    return solid ? solid->Color() : Color{};
}

}  // namespace

TEST_F(CallsPageTest, BadgeCountAndEmptyStatesFollowTabAndSearch)
{
    SignedIn();
    LoadTen();
    struct Case {
        std::int32_t tab;
        const char16_t* query;
        const char16_t* count;
    };
    const Case cases[] = {
        {0, u"", u"10 条"},  {1, u"", u"3 条"},   {2, u"", u"2 条"},      {0, u"aB", u"5 条"},
        {1, u"aB", u"1 条"}, {2, u"王", u"1 条"}, {0, u" Abby", u"0 条"}, {0, u"y 1", u"1 条"},
    };
    for (const Case& c : cases) {
        W().OnCallTabTapped(c.tab);
        Search(c.query);
        EXPECT_EQ(Count(), c.count) << c.tab << " " << plat::Utf16ToUtf8(c.query);
        EXPECT_EQ(Badge(), u"3");
        EXPECT_EQ(W().CallListPanel()->Children().Size(),
                  std::u16string(c.count) == u"0 条" ? 1u : std::stoul(plat::Utf16ToUtf8(c.count)));
    }
    // Nothing matches: the list says so, the detail pane keeps its record.
    W().OnCallTabTapped(0);
    Search(u"没有这个人");
    EXPECT_EQ(Count(), u"0 条");
    EXPECT_TRUE(HasText(*W().CallListPanel(), u"没有匹配的记录"));
    EXPECT_TRUE(HasText(*W().CallDetailHost(), Record(10)->peerName));

    // Tapping a row selects it and touches neither the tab, the search nor the badge.
    Search(u"");
    W().OnCallTabTapped(1);
    Tap(RowOf(5));
    EXPECT_EQ(W().m_selectedCallId, 5);
    EXPECT_EQ(W().m_callTab, 1);
    EXPECT_EQ(Count(), u"3 条");
    EXPECT_EQ(Badge(), u"3");
    EXPECT_TRUE(HasText(*W().CallDetailHost(), Record(5)->peerName));

    // No missed call, no badge.
    ServeCalls(R"([{"id":1,"peerId":7,"status":"answered","duration":3}])");
    Load();
    EXPECT_EQ(Badge(), u"");
}

TEST_F(CallsPageTest, RowsAndDetailShowStatusGlyphsAndColours)
{
    SignedIn();
    LoadTen();
    // A missed call's name is red; a video call has the camera after its name and in its status.
    auto missed = RowOf(5);
    EXPECT_EQ(ColourOf(TextIn(*missed, Record(5)->peerName)->Foreground()), (Color{255, 239, 68, 68}));
    EXPECT_EQ(ColourOf(TextIn(*RowOf(4), Record(4)->peerName)->Foreground()),
              ColourOf(veltra::BrushRes(u"TextPrimaryBrush")));
    EXPECT_EQ(ColourOf(TextIn(*missed, u"未接来电")->Foreground()), (Color{255, 239, 68, 68}));
    auto glyphs = All<FontIcon>(*RowOf(8));
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0]->Glyph(), u"\uE714");
    EXPECT_EQ(glyphs[1]->Glyph(), u"\uE714");
    glyphs = All<FontIcon>(*RowOf(4));
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0]->Glyph(), u"\uE717");

    // An answered outgoing call of 75 seconds: green in the list, muted in full in the detail pane.
    EXPECT_EQ(ColourOf(TextIn(*RowOf(4), u"去电 · 1:15")->Foreground()), (Color{255, 16, 185, 129}));
    W().OnCallRowTapped(4);
    bool found = false;
    for (TextBlock* t : All<TextBlock>(*W().CallDetailHost()))
        if (t->Text() == u"去电 · 时长 1:15") {
            found = true;
            EXPECT_EQ(t->Foreground(), veltra::BrushRes(u"TextMutedBrush"));
        }
    EXPECT_TRUE(found);
    for (const char16_t* label : {u"语音呼叫", u"视频呼叫", u"发消息", u"删除此记录"})
        EXPECT_NE(FindButton(*W().CallDetailHost(), label), nullptr) << plat::Utf16ToUtf8(label);
}

TEST_F(CallsPageTest, DeletingMovesTheSelectionAndAsksTheService)
{
    SignedIn();
    W().NavCallsButton()->RaiseClick();
    ASSERT_TRUE(PumpUntil([&] { return W().m_callsLoaded; }));
    std::vector<std::int64_t> ids;
    for (const CallItem& c : W().m_callRecords) ids.push_back(c.id);
    ASSERT_GE(ids.size(), 3u);

    // The selected record: the newest remaining one is selected.
    ASSERT_TRUE(DeleteSelected());
    EXPECT_EQ(Record(ids[0]), nullptr);
    EXPECT_EQ(W().m_selectedCallId, ids[1]);
    // Another record: the selection stays.
    W().DoDeleteCallRecord(ids[2]);
    EXPECT_EQ(W().m_selectedCallId, ids[1]);
    EXPECT_EQ(Record(ids[2]), nullptr);
    // Down to the last one, one press per record: a delete that takes nothing away fails here.
    for (std::size_t presses = W().m_callRecords.size(); presses > 0 && !W().m_callRecords.empty(); --presses)
        ASSERT_TRUE(DeleteSelected());
    ASSERT_TRUE(W().m_callRecords.empty());
    EXPECT_EQ(W().m_selectedCallId, 0);
    EXPECT_TRUE(HasText(*W().CallListPanel(), u"还没有通话记录"));
    EXPECT_TRUE(HasText(*W().CallDetailHost(), u"还没有通话记录"));
    ASSERT_TRUE(PumpUntil([&] {
        int n = 0;
        for (const auto& r : Logged("DELETE", "/api/calls/" + std::to_string(ids[2]))) n += r ? 1 : 0;
        return n == 1;
    }));
    // The service agreed to each: a reload brings none back.
    plat::test::PumpUiFor(std::chrono::milliseconds(100));
    Load();
    EXPECT_TRUE(W().m_callRecords.empty());
    EXPECT_TRUE(m_dialogs.empty());
}

TEST_F(CallsPageTest, ARefusedOrDroppedDeleteBringsTheRecordBackWithOneNotice)
{
    SignedIn();
    LoadTen();
    struct Case {
        const char* name;
        std::string fault;
        const char16_t* text;  // null: any reason after the prefix
    };
    const Case cases[] = {
        {"refused", R"("status":404,"body":{"success":false,"message":"通话记录不存在"})", u"删除失败：通话记录不存在"},
        {"refused without a reason", R"("status":400,"body":{"success":false})", u"删除失败：请稍后重试"},
        // Up to five: the network layer sends an idempotent request again once its connection drops.
        {"connection dropped", R"("drop":true,"times":5)", nullptr},
    };
    for (const Case& c : cases) {
        m_dialogs.clear();
        W().OnCallRowTapped(7);
        const std::vector<CallItem> before = W().m_callRecords;
        // Held until the page has been looked at: a reply that came at once
        // would put the record back within the press.
        Fault(R"({"method":"DELETE","path":"/api/calls/7","hold":true,)" + c.fault + "}");
        DeleteSelected();
        // The page changes at once.
        EXPECT_EQ(Record(7), nullptr) << c.name;
        EXPECT_EQ(W().m_selectedCallId, 10) << c.name;
        // A dropped request sent again is held again.
        ASSERT_TRUE(PumpUntil([&] {
            m_svc->Control("POST", "/_control/release");
            return !m_dialogs.empty();
        })) << c.name;
        plat::test::PumpUiFor(std::chrono::milliseconds(50));
        ASSERT_EQ(m_dialogs.size(), 1u) << c.name;
        if (c.text) EXPECT_EQ(m_dialogs[0], c.text) << c.name;
        else EXPECT_GT(m_dialogs[0].size(), std::u16string(u"删除失败：").size()) << c.name;
        EXPECT_EQ(m_dialogs[0].rfind(u"删除失败：", 0), 0u) << c.name;
        // Back in its place, selected again, and drawn.
        ASSERT_EQ(W().m_callRecords.size(), before.size()) << c.name;
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(W().m_callRecords[i].id, before[i].id) << c.name;
        EXPECT_EQ(W().m_selectedCallId, 7) << c.name;
        EXPECT_NE(RowOf(7), nullptr) << c.name;
        EXPECT_EQ(Count(), u"10 条") << c.name;
        m_svc->Control("DELETE", "/_control/faults");
    }

    // A load that replaced the list meanwhile keeps its own list; the notice still shows.
    m_dialogs.clear();
    Fault(R"({"method":"DELETE","path":"/api/calls/7","hold":true,"status":404,"body":{"success":false,"message":"不行"}})");
    W().DoDeleteCallRecord(7);
    ServeCalls(R"([{"id":1,"peerId":7}])");
    Load();
    ASSERT_TRUE(PumpUntil([&] {
        return !veltra::ListObjects(plat::JsonObject::Parse(m_svc->Control("GET", "/_control/held").body)).empty();
    }));
    m_svc->Control("POST", "/_control/release");
    ASSERT_TRUE(PumpUntil([&] { return !m_dialogs.empty(); }));
    EXPECT_EQ(m_dialogs[0], u"删除失败：不行");
    ASSERT_EQ(W().m_callRecords.size(), 1u);
    EXPECT_EQ(W().m_callRecords[0].id, 1);
}

TEST_F(CallsPageTest, SendMessageOpensTheChatWithThePeer)
{
    SignedIn();
    ServeCalls(R"([{"id":1,"peerId":10002,"status":"answered","duration":3},
                   {"id":2,"peerId":7100,"peer":{"nickname":"陌生人"}}])");
    Load();
    W().OnCallRowTapped(2);
    FindButton(*W().CallDetailHost(), u"发消息")->RaiseClick();
    EXPECT_EQ(W().ChatsPage()->Visibility(), Visibility::Visible);
    ASSERT_GE(W().m_activeConv, 0);
    EXPECT_EQ(W().m_convs[W().m_activeConv].targetId, 7100);
    EXPECT_EQ(W().m_convs[W().m_activeConv].title, u"陌生人");
    EXPECT_FALSE(W().m_convs[W().m_activeConv].isGroup);
}

}  // namespace veltra::test
