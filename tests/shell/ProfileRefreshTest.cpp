// The periodic profile refresh: what one round takes from the service's
// profile and conversation list into the rows already shown.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/Config.h"
#include "common/Format.h"
#include "platform/async/TestLoop.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/WindowFixture.h"

using namespace std::chrono_literals;
using veltra::test::RawAction;
using veltra::test::RawHttpServer;
using veltra::test::RawRequest;
using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;

namespace {

ConvItem Conv(std::int64_t targetId, std::u16string title, bool isGroup = false, std::u16string avatar = u"")
{
    ConvItem c;
    c.targetId = targetId;
    c.title = std::move(title);
    c.isGroup = isGroup;
    c.avatar = std::move(avatar);
    return c;
}

class ProfileRefreshTest : public veltra::test::WindowFixture {
protected:
    // One round against a service that answers the profile and the list with
    // these bodies; returns once both were answered and `handled` holds (a
    // round whose replies change nothing is given a moment instead).
    void RunRound(MainWindow& w, std::string profile, std::string list, std::function<bool()> handled = nullptr)
    {
        RawHttpServer server([profile, list](const RawRequest& r) {
            return RawAction::Reply(200, r.target.find("/profile") != std::string::npos ? profile : list);
        });
        const std::u16string baseUrl = veltra::ApiBaseUrl();
        veltra::SetApiBaseUrlForTesting(server.BaseUrl());
        w.m_online = true;
        w.RefreshProfiles();
        EXPECT_TRUE(plat::test::PumpUntil([&] { return server.Requests().size() == 2; }, 5s));
        if (handled) EXPECT_TRUE(plat::test::PumpUntil(handled, 5s));
        else plat::test::PumpUiFor(50ms);
        veltra::SetApiBaseUrlForTesting(baseUrl);
    }
};

}  // namespace

TEST_F(ProfileRefreshTest, TakesNamesAvatarsAndOfficialFlagsOfListedConversationsOnly)
{
    MainWindow& w = Build();
    w.m_convs = {Conv(1, u"李娜", false, u"https://cdn.example/old.png"), Conv(2, u"产品组", true),
                 Conv(3, u"翎澜助手"), Conv(4, u"王强")};
    w.RenderConvList();
    w.OpenConversation(1);
    RunRound(w, R"({"success":true,"data":{"nickname":"林晓","avatar":"https://cdn.example/me.png"}})",
             R"({"success":true,"data":[
                 {"targetId":1,"targetName":"李娜娜","avatar":"https://cdn.example/new.png"},
                 {"targetId":2,"name":"产品二组","avatar":"https://cdn.example/collage.png"},
                 {"targetId":3,"isOfficial":true},
                 {"target":{"id":4,"username":"wangq"}},
                 {"targetId":99,"targetName":"不在列表"},
                 {"targetName":"没有编号"}]})",
             [&] { return w.m_convs[3].title == u"wangq"; });  // the list is handled in one pass

    EXPECT_EQ(w.m_myName, u"林晓");
    EXPECT_EQ(w.m_myAvatarUrl, u"https://cdn.example/me.png");
    ASSERT_EQ(w.m_convs.size(), 4u);  // entries not listed are not added
    EXPECT_EQ(w.m_convs[0].title, u"李娜娜");
    EXPECT_EQ(w.m_convs[0].avatar, u"https://cdn.example/new.png");
    EXPECT_EQ(w.m_convs[1].title, u"产品二组");
    EXPECT_EQ(w.m_convs[1].avatar, u"");  // a group keeps its collage without an uploaded picture
    EXPECT_EQ(w.ChatTitleText()->Text(), u"产品二组");  // the open chat's header as its row
    EXPECT_TRUE(w.m_convs[2].official);
    EXPECT_EQ(w.m_convs[3].title, u"wangq");  // the target's name when the entry has none
}

TEST_F(ProfileRefreshTest, BlankAndFailedRepliesKeepWhatIsShown)
{
    MainWindow& w = Build();
    w.m_myName = u"林";
    w.m_myAvatarUrl = u"https://cdn.example/me.png";
    w.m_convs = {Conv(1, u"李娜", false, u"https://cdn.example/a.png"),
                 Conv(2, u"产品组", true, u"https://x/uploads/g.png"), Conv(3, u"甲")};
    w.RenderConvList();
    // The third entry's new name shows when the list has been handled.
    RunRound(w, R"({"success":true,"data":{"nickname":"","avatar":""}})",
             R"({"success":true,"data":[{"targetId":1,"targetName":"","avatar":""},)"
             R"({"groupId":2,"avatar":"https://cdn.example/plain.png"},{"targetId":3,"targetName":"乙"}]})",
             [&] { return w.m_convs[2].title == u"乙"; });
    EXPECT_EQ(w.m_myName, u"林");
    EXPECT_EQ(w.m_myAvatarUrl, u"https://cdn.example/me.png");
    EXPECT_EQ(w.m_convs[0].title, u"李娜");
    EXPECT_EQ(w.m_convs[0].avatar, u"https://cdn.example/a.png");
    EXPECT_EQ(w.m_convs[1].avatar, u"https://x/uploads/g.png");

    RunRound(w, R"({"success":false,"message":"x"})", R"({"success":false,"data":[{"targetId":1,"targetName":"乙"}]})");
    EXPECT_EQ(w.m_convs[0].title, u"李娜");
}

// The badge may come from a name; the service's own mark comes from its flag
// alone, and a refresh keeps it so (block and delete read it).
TEST_F(ProfileRefreshTest, ServiceOfficialFlagFollowsTheFlagOnly)
{
    MainWindow& w = Build();
    w.m_convs = {winrt::VeltraIM::implementation::ConvFromJson(
                     plat::JsonObject::Parse(std::string_view(R"({"targetId":1,"targetName":"官方客服"})"))),
                 winrt::VeltraIM::implementation::ConvFromJson(plat::JsonObject::Parse(
                     std::string_view(R"({"targetId":2,"targetName":"翎澜团队","isOfficial":true})"))),
                 Conv(3, u"王强"), Conv(4, u"产品组", true)};
    ASSERT_TRUE(w.m_convs[0].official);
    ASSERT_FALSE(w.m_convs[0].serviceOfficial);
    ASSERT_TRUE(w.m_convs[1].serviceOfficial);
    w.RenderConvList();
    RunRound(w, R"({"success":true,"data":{}})",
             R"({"success":true,"data":[
                 {"targetId":1,"targetName":"官方客服"},
                 {"targetId":2,"target":{"userType":"official"}},
                 {"targetId":3,"targetName":"王强二","friend":{"is_official":true}},
                 {"groupId":4,"isOfficial":true}]})",
             [&] { return w.m_convs[2].title == u"王强二"; });
    EXPECT_TRUE(w.m_convs[0].official);
    EXPECT_FALSE(w.m_convs[0].serviceOfficial);
    EXPECT_TRUE(w.m_convs[1].serviceOfficial);
    EXPECT_TRUE(w.m_convs[2].serviceOfficial);
    EXPECT_FALSE(w.m_convs[3].official || w.m_convs[3].serviceOfficial);
}

// A peer renamed to half a million letters is kept as the list load keeps
// it, its start and "…"; the "官方" badge still reads the name as it came.
TEST_F(ProfileRefreshTest, AHugeNameIsKeptAsTheListKeepsIt)
{
    MainWindow& w = Build();
    w.m_convs = {Conv(1, u"李娜")};
    w.RenderConvList();
    const std::string huge = std::string(500'000, 'x') + " official";
    const std::u16string kept = std::u16string(veltra::kNameUnits - 1, u'x') + u"…";
    RunRound(w, R"({"success":true,"data":{"nickname":"林晓"}})",
             R"({"success":true,"data":[{"targetId":1,"targetName":")" + huge + R"("}]})",
             [&] { return w.m_convs[0].title != u"李娜"; });
    EXPECT_TRUE(w.m_convs[0].title == kept) << w.m_convs[0].title.size() << " units kept";
    EXPECT_TRUE(w.m_convs[0].official);
}

// A list asked before a remark was saved, and answered after, still names
// the peer as before: the remark stays until a list asked later.
TEST_F(ProfileRefreshTest, ARemarkSavedWhileTheListIsOnItsWayKeepsItsName)
{
    MainWindow& w = Build();
    w.m_convs = {Conv(1, u"李娜")};
    w.RenderConvList();
    std::atomic<bool> listAsked{false}, listReleased{false};
    RawHttpServer server([&](const RawRequest& r) {
        if (r.target.find("/conversations") == std::string::npos) return RawAction::Reply(200, R"({"success":true})");
        listAsked = true;
        for (int i = 0; i < 2000 && !listReleased; ++i) std::this_thread::sleep_for(5ms);
        return RawAction::Reply(
            200,
            R"({"success":true,"data":[{"targetId":1,"targetName":"李娜","avatar":"https://cdn.example/new.png"}]})");
    });
    const std::u16string baseUrl = veltra::ApiBaseUrl();
    veltra::SetApiBaseUrlForTesting(server.BaseUrl());
    w.m_online = true;
    w.RefreshProfiles();
    ASSERT_TRUE(plat::test::PumpUntil([&] { return listAsked.load(); }, 5s));
    w.SaveContactRemark(0, u"娜姐", {});
    EXPECT_TRUE(plat::test::PumpUntil([&] { return w.m_convs[0].title == u"娜姐"; }, 5s));
    listReleased = true;
    // The avatar, taken in the same pass as the name, says the list was handled.
    EXPECT_TRUE(plat::test::PumpUntil([&] { return w.m_convs[0].avatar == u"https://cdn.example/new.png"; }, 5s));
    EXPECT_EQ(w.m_convs[0].title, u"娜姐");
    veltra::SetApiBaseUrlForTesting(baseUrl);
}
