// The message menu and the bubble gestures: the items per message (the
// revocable rule on the test clock), the double tap by type, copying and the
// delete confirmation. A loopback server answers the menu's requests and
// serves the file to download; the player is the fake.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "chats/MessageMapping.h"
#include "common/Cards.h"
#include "common/Config.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/desktop/Launcher.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Image.h"
#include "tests/chats/MessageViewFixture.h"
#include "tests/support/ElementTree.h"
#include "tests/support/RawHttpServer.h"

using namespace plat::ui;
using namespace veltra::test;
using winrt::VeltraIM::implementation::ContactItem;
namespace au = plat::ui::automation;

namespace {

// A wall clock half-way into a second: ages count from the whole second.
constexpr std::int64_t kNowMs = 1'790'000'000'500;
constexpr std::int64_t kWholeSecondMs = 1'790'000'000'000;

UiMsg Own(std::int64_t serverId, std::int64_t createdMs)
{
    UiMsg m;
    m.text = u"早上好";
    m.mine = true;
    m.serverId = serverId;
    m.createdMs = createdMs;
    return m;
}

std::vector<std::u16string> Labels(MenuFlyout& menu)
{
    std::vector<std::u16string> out;
    for (auto& item : menu.Items())
        if (auto i = std::dynamic_pointer_cast<MenuFlyoutItem>(item)) out.push_back(i->Text());
    return out;
}

void WriteFile(const std::filesystem::path& path)
{
    std::ofstream(path) << "%PDF-1.4";
}

bool PumpUntil(const std::function<bool()>& done)
{
    return plat::test::PumpUntil(done, std::chrono::seconds(10));
}

std::shared_ptr<MenuFlyoutItem> Item(MenuFlyout& menu, std::u16string_view label)
{
    for (auto& item : menu.Items())
        if (auto i = std::dynamic_pointer_cast<MenuFlyoutItem>(item); i && i->Text() == label) return i;
    return nullptr;
}

class MessageMenuTest : public MessageViewFixture {
protected:
    void SetUp() override
    {
        MessageViewFixture::SetUp();
        plat::VirtualTime::Install(kNowMs);
        m_server = std::make_unique<RawHttpServer>([](const RawRequest& r) {
            if (r.target.rfind("/uploads/", 0) == 0) return RawAction::Reply(200, "%PDF-1.4", "application/pdf");
            return RawAction::Reply(200, R"({"success":false,"message":"撤回失败"})");
        });
        m_oldBaseUrl = veltra::ApiBaseUrl();
        veltra::SetApiBaseUrlForTesting(m_server->BaseUrl());
        // Downloads land in this test's own temporary folder.
        m_oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", m_root.c_str(), 1);
        plat::desktop::Launcher::SetSinkForTesting([this](plat::desktop::LaunchKind, const std::u16string& target) {
            m_opened.push_back(target);
            return true;
        });
        plat::media::SetMediaPlayerFakeForTesting(true);
    }
    void TearDown() override
    {
        for (auto& d : au::FindAll<ContentDialog>(W())) d->Hide();
        plat::test::PumpUiFor(std::chrono::milliseconds(1));
        MessageViewFixture::TearDown();
        plat::VirtualTime::Uninstall();
        plat::media::SetMediaPlayerFakeForTesting(std::nullopt);
        plat::desktop::Launcher::SetSinkForTesting({});
        if (m_oldTmp.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
        veltra::SetApiBaseUrlForTesting(m_oldBaseUrl);
        m_server.reset();
    }
    // The server's requests of that method whose target starts with `prefix`.
    int Requests(const std::string& method, const std::string& prefix) const
    {
        int n = 0;
        for (const RawRequest& r : m_server->Requests()) n += r.method == method && r.target.rfind(prefix, 0) == 0;
        return n;
    }
    // The window shown live, without the sign-in screen over the chat.
    MainWindow& Live(std::vector<UiMsg> messages)
    {
        MainWindow& w = OpenWith({Chat(10002, false, std::move(messages))});
        w.LoginOverlay()->Visibility(Visibility::Collapsed);
        w.Activate();
        w.UpdateNow();
        return w;
    }
    // The bubble of row i: the first element of its line that is not the avatar.
    std::shared_ptr<UIElement> Bubble(std::size_t i)
    {
        auto line = ChildAt<StackPanel>(Row(i), 0);
        const bool mine = W().m_convs[0].messages[i].mine;
        return line->Children().GetAt(mine ? 0 : 1);
    }

    std::unique_ptr<RawHttpServer> m_server;
    std::u16string m_oldBaseUrl;
    std::string m_oldTmp;
    std::vector<std::u16string> m_opened;
};

TEST_F(MessageMenuTest, ItemsFollowTheMessage)
{
    struct Case {
        const char* name;
        UiMsg msg;
        const char16_t* fifth;
    };
    UiMsg peer = Own(9, kWholeSecondMs);
    peer.mine = false;
    const Case cases[] = {
        {"own, aged 130000 ms", Own(5, kWholeSecondMs - 130000), u"撤回"},
        {"own, aged 131000 ms", Own(5, kWholeSecondMs - 131000), u"删除"},
        {"own, not delivered", Own(0, kWholeSecondMs), u"删除"},
        {"own, time unknown", Own(5, 0), u"撤回"},
        {"the peer's", peer, u"删除"},
    };
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    for (const Case& c : cases) {
        auto menu = w.MakeMessageMenu(c.msg);
        ASSERT_NE(menu, nullptr) << c.name;
        EXPECT_EQ(Labels(*menu), (std::vector<std::u16string>{u"转发", u"复制", u"引用", u"收藏", c.fifth, u"多选"}))
            << c.name;
        // Each step is checked before it is followed: a wrong menu fails the case, never the binary.
        auto fifth = Item(*menu, c.fifth);
        ASSERT_NE(fifth, nullptr) << c.name;
        const bool red = std::u16string_view(c.fifth) == u"删除";
        EXPECT_EQ(fifth->Foreground() != nullptr, red) << c.name;
        if (red) {
            const Color danger{255, 225, 75, 75};
            auto text = std::dynamic_pointer_cast<SolidColorBrush>(fifth->Foreground());
            ASSERT_NE(text, nullptr) << c.name;
            EXPECT_EQ(text->Color(), danger);
            auto icon = std::dynamic_pointer_cast<FontIcon>(fifth->Icon());
            ASSERT_NE(icon, nullptr) << c.name;
            auto glyph = std::dynamic_pointer_cast<SolidColorBrush>(icon->Foreground());
            ASSERT_NE(glyph, nullptr) << c.name;
            EXPECT_EQ(glyph->Color(), danger);
            EXPECT_EQ(icon->Glyph(), u"\uE74D");
        }
    }
}

TEST_F(MessageMenuTest, StarLabelAndActionsReachTheirOperations)
{
    UiMsg msg = Own(5, 0);
    MainWindow& w = OpenWith({Chat(10002, false, {msg})});
    const UiMsg& held = w.m_convs[0].messages[0];
    w.m_favKeys.insert(w.MakeFavKey(w.m_convs[0], held));
    ContactItem friendOne;
    friendOne.id = 10003;
    friendOne.name = u"王芳";
    w.m_contacts = {friendOne};
    auto menu = w.MakeMessageMenu(held);
    EXPECT_EQ(Labels(*menu)[3], u"取消收藏");
    // Forwarding opens the friend picker.
    Item(*menu, u"转发")->RaiseClick();
    auto dialogs = au::FindAll<ContentDialog>(w);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(unbox_value_or<std::u16string>(dialogs[0]->Title()), u"转发给");
    EXPECT_NE(au::FindByText(w, u"王芳"), nullptr);
    dialogs[0]->Hide();
    ASSERT_TRUE(plat::test::PumpUntilPostedRan());
    // The revoke asks the service, which refuses here.
    Item(*menu, u"撤回")->RaiseClick();
    EXPECT_TRUE(PumpUntil([&] { return au::FindByText(w, u"撤回失败") != nullptr; }));
    EXPECT_EQ(Requests("DELETE", "/api/messages/5/revoke"), 1);
    Item(*menu, u"取消收藏")->RaiseClick();
    EXPECT_TRUE(w.m_favKeys.empty());
    Item(*menu, u"引用")->RaiseClick();
    EXPECT_TRUE(w.m_reply.active);
    EXPECT_EQ(w.m_reply.messageId, 5);
}

TEST_F(MessageMenuTest, RightTapOffersRevokeOnceTheRowsMessageWasDelivered)
{
    MainWindow& w = Live({Own(0, kWholeSecondMs)});
    // Delivered after the row was built: the row's copy still has no server id.
    w.m_convs[0].messages[0].serverId = 41;
    au::RightClick(w, *Bubble(0));
    auto revoke = au::FindByText(w, u"撤回");
    ASSERT_NE(revoke, nullptr);
    EXPECT_EQ(au::FindByText(w, u"删除"), nullptr);
    au::Click(w, *revoke);
    // The revoke asks for the id the message has now; the refusal is shown.
    EXPECT_TRUE(PumpUntil([&] { return au::FindByText(w, u"撤回失败") != nullptr; }));
    EXPECT_EQ(Requests("DELETE", "/api/messages/41/revoke"), 1);
}

TEST_F(MessageMenuTest, SystemLineHasNoGestures)
{
    UiMsg line;
    line.isSystem = true;
    line.text = u"你撤回了一条消息";
    MainWindow& w = Live({line});
    au::RightClick(w, *Row(0));
    au::DoubleClick(w, *Row(0));
    EXPECT_EQ(au::FindByText(w, u"转发"), nullptr);
    EXPECT_FALSE(w.m_reply.active);
}

TEST_F(MessageMenuTest, DoubleTapByType)
{
    struct Case {
        const char* name;
        const char16_t* type;
        bool localCopy;
        int downloads;
        int opened;
        int plays;  // playback starts
        bool replies;
    };
    const Case cases[] = {
        {"file", u"file", false, 1, 1, 0, false},   {"file with a local copy", u"file", true, 0, 1, 0, false},
        {"voice", u"voice", false, 0, 0, 1, false}, {"text", u"text", false, 0, 0, 0, true},
        {"untyped", u"", false, 0, 0, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = "/uploads/a" + std::to_string(++n) + ".pdf";
        UiMsg m;
        m.type = c.type;
        m.text = u"周报";
        m.fileName = u"a.pdf";
        m.mediaUrl = m_server->BaseUrl() + plat::Utf8ToUtf16(file);
        m.serverId = 8;
        if (c.localCopy) {
            const auto path = m_root / "a.pdf";
            WriteFile(path);
            m.localPath = plat::Utf8ToUtf16(path.string());
        }
        MainWindow& w = Live({m});
        m_opened.clear();
        const std::size_t playsBefore = plat::media::FakePlaybackStartsForTesting();
        // On a file card, its name: the gap between icon and texts is the bubble's.
        auto target = std::u16string_view(c.type) == u"file" ? au::FindByText(w, u"a.pdf") : Bubble(0);
        au::DoubleClick(w, *target);
        EXPECT_TRUE(PumpUntil([&] { return w.m_downloadsRunning.empty(); })) << c.name;
        EXPECT_EQ(Requests("GET", file), c.downloads) << c.name;
        EXPECT_EQ(static_cast<int>(m_opened.size()), c.opened) << c.name;
        EXPECT_EQ(static_cast<int>(plat::media::FakePlaybackStartsForTesting() - playsBefore), c.plays) << c.name;
        EXPECT_EQ(w.m_reply.active, c.replies) << c.name;
        au::AdvanceTime(w, std::chrono::milliseconds(600));
    }
}

// On a quick network the file is in before the second click of a double
// click, and its card has been built again meanwhile: that click is still
// the double click's, and the file opens once.
TEST_F(MessageMenuTest, AFileFetchedBetweenTheClicksOfADoubleClickOpensOnce)
{
    UiMsg m;
    m.type = u"file";
    m.fileName = u"a.pdf";
    m.mediaUrl = m_server->BaseUrl() + u"/uploads/quick.pdf";
    m.serverId = 8;
    MainWindow& w = Live({m});
    m_opened.clear();
    au::Click(w, *au::FindByText(w, u"a.pdf"));
    ASSERT_TRUE(PumpUntil([&] { return w.m_downloadsRunning.empty() && m_opened.size() == 1; }));
    au::Click(w, *au::FindByText(w, u"a.pdf"));
    plat::test::PumpUntil([&] { return m_opened.size() > 1; }, std::chrono::milliseconds(200));
    EXPECT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(Requests("GET", "/uploads/quick.pdf"), 1);
    // A click of its own, later, opens the copy fetched.
    au::AdvanceTime(w, std::chrono::milliseconds(600));
    au::Click(w, *au::FindByText(w, u"a.pdf"));
    ASSERT_TRUE(PumpUntil([&] { return m_opened.size() == 2; }));
    EXPECT_EQ(Requests("GET", "/uploads/quick.pdf"), 1);
}

TEST_F(MessageMenuTest, DoubleTapOnImageSetReplies)
{
    UiMsg set;
    set.type = u"imageset";
    set.text = u"三张图";
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    w.OnBubbleDoubleTapped(set);
    EXPECT_EQ(w.m_reply.preview, u"三张图");
}

TEST_F(MessageMenuTest, CopyTakesTextOrMediaUrl)
{
    MainWindow& w = OpenWith({Chat(10002, false, {})});
    UiMsg text;
    text.text = u"复制我";
    UiMsg image;
    image.type = u"image";
    image.text = u"不取";
    image.mediaUrl = u"http://h/p.png";
    UiMsg empty;
    au::SetClipboardText(u"之前");
    w.CopyMessageText(empty);
    EXPECT_EQ(au::ClipboardText(), u"之前");
    w.CopyMessageText(text);
    EXPECT_EQ(au::ClipboardText(), u"复制我");
    w.CopyMessageText(image);
    EXPECT_EQ(au::ClipboardText(), u"http://h/p.png");
}

// A bubble shows the start of a million-character text; copy takes it whole.
TEST_F(MessageMenuTest, CopyTakesALongTextWhole)
{
    UiMsg peer;
    peer.text.assign(1'000'000, u'长');
    peer.text += u"尾";
    MainWindow& w = Live({peer});
    // Taller than the view, which shows its end: a point on its last lines of text, above "显示更多".
    auto bubble = Bubble(0);
    const Point origin = bubble->TransformToAncestor({0, 0}, nullptr);
    au::RightClick(w, Point{origin.X + 40, origin.Y + bubble->RenderSize().Height - 60});
    auto copy = au::FindByText(w, u"复制");
    ASSERT_NE(copy, nullptr);
    au::Click(w, *copy);
    EXPECT_TRUE(au::ClipboardText() == peer.text);
}

TEST_F(MessageMenuTest, DeleteAsksFirst)
{
    enum class Answer { Delete, Escape, Cancel, OtherDialogOpen };
    for (Answer answer : {Answer::Delete, Answer::Escape, Answer::Cancel, Answer::OtherDialogOpen}) {
        MainWindow& w = Live({Own(0, 0), Own(0, 0)});
        w.m_convs[0].preview = u"早上好";
        const std::int64_t first = w.m_convs[0].messages[0].rowKey;
        std::shared_ptr<ContentDialog> other;
        if (answer == Answer::OtherDialogOpen) {
            other = make<ContentDialog>();
            other->XamlRoot(w.Content()->XamlRoot());
            other->CloseButtonText(u"知道了");
            other->ShowAsync();
        }
        EXPECT_NO_THROW(w.DeleteMessage(first));
        w.UpdateNow();
        if (answer == Answer::Delete) au::Click(w, *au::FindByText(w, u"删除"));
        if (answer == Answer::Escape) au::PressKey(w, VirtualKey::Escape);
        if (answer == Answer::Cancel) au::Click(w, *au::FindByText(w, u"取消"));
        // The answer reaches the waiting delete through the queue.
        ASSERT_TRUE(plat::test::PumpUntilPostedRan());
        const std::size_t left = answer == Answer::Delete ? 1 : 2;
        EXPECT_EQ(w.m_convs[0].messages.size(), left) << static_cast<int>(answer);
        EXPECT_EQ(w.MessagePanel()->Children().Size(), left);
        EXPECT_EQ(w.m_convs[0].preview, u"早上好");
        if (other) other->Hide();
        au::AdvanceTime(w, std::chrono::milliseconds(600));
    }
}

TEST_F(MessageMenuTest, DeleteFindsItsChatAgainByKey)
{
    MainWindow& w = Live({Own(0, 0)});
    const std::int64_t key = w.m_convs[0].messages[0].rowKey;
    w.DeleteMessage(key);
    w.UpdateNow();
    // A list reload put another chat first, where the open index points, and
    // the deleted one's chat second.
    ConvItem other = Chat(10003, false, {Own(0, 0)});
    other.messages[0].rowKey = key;
    w.m_convs.insert(w.m_convs.begin(), other);
    au::Click(w, *au::FindByText(w, u"删除"));
    ASSERT_TRUE(plat::test::PumpUntilPostedRan());
    EXPECT_EQ(w.m_convs[0].messages.size(), 1u);
    EXPECT_TRUE(w.m_convs[1].messages.empty());
}

}  // namespace

namespace {

std::filesystem::path HostilePicture(const char* name)
{
    const char* root = std::getenv("VELTRA_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "tests/hostile/pictures" / name;
}

}  // namespace

// A picture that cannot be shown (refused for its declared size, or broken)
// says so in its bubble and in its tile of the shared content; the bubble
// keeps its menu and the tile its tap.
TEST_F(MessageMenuTest, APictureThatCannotBeShownSaysSoAndKeepsItsMenuAndTile)
{
    const auto truncated = m_root / "truncated.png";
    {
        std::ifstream whole(HostilePicture("tall-1x2000.png"), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(whole), {});
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    const std::filesystem::path pictures[] = {HostilePicture("png16-rgba-4000.png"),
                                              HostilePicture("progressive-32000.jpg"), truncated};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.filename().string());
        UiMsg m;
        m.type = u"image";
        m.mediaUrl = u"file://" + plat::Utf8ToUtf16(picture.string());
        m.serverId = 8;
        MainWindow& w = Live({m});
        w.RenderDetailPanel();
        const auto notice = [&](UIElement& where) -> TextBlock* {
            for (TextBlock* t : AllIn<TextBlock>(where))
                if (t->Text() == veltra::kPictureFailedText) return t;
            return nullptr;
        };
        ASSERT_TRUE(PumpUntil([&] { return notice(*Bubble(0)) && notice(*w.DetailPanel()); }))
            << "in the bubble and in the tile";
        w.UpdateNow();

        au::RightClick(w, *notice(*Bubble(0)));
        ASSERT_NE(au::FindByText(w, u"转发"), nullptr) << "the menu opens";
        au::PressKey(w, VirtualKey::Escape);
        au::AdvanceTime(w, std::chrono::milliseconds(600));

        au::Click(w, *notice(*w.DetailPanel()));
        EXPECT_FALSE(AllIn<Image>(*w.OverlayHost()).empty()) << "the tile opens the viewer";
        w.HideOverlay();
        au::AdvanceTime(w, std::chrono::milliseconds(600));
    }
}

// A peer's video whose address names another scheme reaches no launcher: it
// is refused where the message is read, never made an address on the service.
TEST_F(MessageMenuTest, AVideoAddressOfAnotherSchemeReachesNoLauncher)
{
    for (const char* address :
         {"file:///etc/passwd", "javascript:alert(1)", "file:///home/u/.local/share/applications/player.desktop"}) {
        SCOPED_TRACE(address);
        const std::string json =
            std::string(R"({"senderId":10002,"messageType":"video","content":"","mediaUrl":")") + address + R"("})";
        const UiMsg m = winrt::VeltraIM::implementation::ParsePushedMessage(plat::JsonObject::Parse(json), 10001);
        EXPECT_EQ(m.mediaUrl, u"");
        // Its bubble says why it plays nothing instead of standing blank.
        EXPECT_EQ(m.text, u"[视频] 无法打开这个地址");
        MainWindow& w = Live({m});
        m_opened.clear();
        au::Click(w, *Bubble(0));
        au::DoubleClick(w, *Bubble(0));
        plat::test::PumpUiFor(std::chrono::milliseconds(20));
        EXPECT_TRUE(m_opened.empty()) << plat::Utf16ToUtf8(m_opened.empty() ? u"" : m_opened[0]);
        au::AdvanceTime(w, std::chrono::milliseconds(600));
    }
}

// A peer's file whose address was refused tells so when tapped, once, and
// fetches or opens nothing.
TEST_F(MessageMenuTest, AFileWhoseAddressWasRefusedSaysSoWhenTapped)
{
    const UiMsg m = winrt::VeltraIM::implementation::ParsePushedMessage(
        plat::JsonObject::Parse(
            R"j({"senderId":10002,"messageType":"file","fileName":"a.pdf","mediaUrl":"javascript:alert(1)"})j"),
        10001);
    ASSERT_EQ(m.mediaUrl, u"");
    MainWindow& w = Live({m});
    m_opened.clear();
    au::Click(w, *au::FindByText(w, u"a.pdf"));
    ASSERT_TRUE(PumpUntil([&] { return au::FindByText(w, u"打开失败：无法打开这个地址。") != nullptr; }));
    EXPECT_TRUE(m_opened.empty());
}
