// Gathering the page's items from the loaded chats.
#include <functional>

#include "tests/favorites/FavFixture.h"

namespace veltra::test {
namespace {

class FavItemsTest : public WindowFixture {};

// kind:title:mediaUrl:sender for images, files and clips; kind:link or kind:text otherwise.
std::vector<std::u16string> Lines(const std::vector<FavItem>& items)
{
    std::vector<std::u16string> out;
    for (const FavItem& i : items) {
        if (i.kind == u"link") out.push_back(u"link:" + i.link);
        else if (i.kind == u"text") out.push_back(u"text:" + i.text);
        else out.push_back(i.kind + u":" + i.title + u":" + i.mediaUrl + u":" + i.sender);
    }
    return out;
}

TEST_F(FavItemsTest, NoChatsOrNoHistoryGiveNothing)
{
    MainWindow& w = Build();
    w.m_convs.clear();
    EXPECT_TRUE(w.BuildFavItems().empty());
    w.m_convs = {Chat(7, false, u"王芳", {})};
    EXPECT_TRUE(w.BuildFavItems().empty());
}

// Items come newest message first, but one message gives its links in reading order and then its
// note, so message 11 yields three lines in a row. Thirteen messages make nine items: the system
// line, the clip at a local path, the two without an address, the image set and the empty text
// give none.
TEST_F(FavItemsTest, EachKindOfMessage)
{
    MainWindow& w = Build();
    // Its text holds an address, yet no link for it is expected below.
    UiMsg system = TextMsg(1, u"林晓 创建了群聊 http://a.example");
    system.isSystem = true;
    UiMsg starredImage = Media(5, u"image", u"https://h/p.png", u"p.png", u"12 KB");
    UiMsg set = Media(9, u"imageset", u"https://h/s.png");
    UiMsg noText = TextMsg(10, u"");
    w.m_convs = {Chat(12, true, u"项目讨论组",
                      {
                          system,
                          Media(2, u"image", u"/tmp/up.png"),  // uploading: opens from its local copy
                          Media(3, u"voice", u"/tmp/up.wav"),  // uploading clip: nothing yet
                          Media(4, u"video", u""),  // no address at all
                          starredImage,
                          Media(6, u"file", u"https://h/f", u"", u"3 KB"),
                          Media(7, u"file", u"/tmp/up.bin"),
                          Media(8, u"video", u"https://h/v.mp4"),
                          set,
                          noText,
                          TextMsg(11, u"见 https://a.example/1 和 http://b.example/2", true),
                          Media(12, u"voice", u"https://h/v.wav"),
                          Media(13, u"image", u""),
                      })};
    // Index 6 is message 7: without a text it gets the placeholder title 未命名文件. Index 5 is message
    // 6, whose empty file name makes the title come from its text, 报告.pdf.
    w.m_convs[0].messages[6].text = u"";
    w.m_convs[0].messages[5].text = u"报告.pdf";
    const ConvItem& c = w.m_convs[0];
    // The image set and the empty text are starred too and still give no item, while the star on
    // index 10 is what makes its text a note. Copies of the messages will do, since a key is made
    // from ids.
    for (const UiMsg& m : {starredImage, set, noText, c.messages[10]}) w.m_favKeys.insert(w.MakeFavKey(c, m));

    const std::vector<FavItem> items = w.BuildFavItems();
    EXPECT_EQ(Lines(items), (std::vector<std::u16string>{
                                u"voice:语音消息:https://h/v.wav:项目讨论组",
                                u"link:https://a.example/1",
                                u"link:http://b.example/2",
                                u"text:见 https://a.example/1 和 http://b.example/2",
                                u"video:视频:https://h/v.mp4:项目讨论组",
                                u"file:未命名文件:/tmp/up.bin:项目讨论组",
                                u"file:报告.pdf:https://h/f:项目讨论组",
                                u"image:p.png:https://h/p.png:项目讨论组",
                                u"image:图片:/tmp/up.png:项目讨论组",
                            }));
    // The system line took a number: the first message after it is 2.
    EXPECT_EQ(items.back().seq, 2);
    // Ids build on the message key: g:12::s11 names the message, and ::note or ::link:: plus the
    // address sets apart the items that came out of it.
    const FavItem& note = items[3];
    EXPECT_EQ(note.sender, u"我");
    EXPECT_EQ(note.id, u"g:12::s11::note");
    EXPECT_EQ(items[1].id, u"g:12::s11::link::https://a.example/1");
    EXPECT_EQ(items[1].msgKey, u"g:12::s11");
    EXPECT_TRUE(items[7].starred);
    EXPECT_EQ(items[7].sizeText, u"12 KB");
    EXPECT_EQ(items[6].sizeText, u"3 KB");
}

// Both messages have id 1, so the chat alone tells them apart. Numbering follows the stored order,
// A's message taking 1 and B's 2, while the items come out from the end; convIndex stays the place
// in m_convs.
TEST_F(FavItemsTest, TheLastChatOfTheListComesFirst)
{
    MainWindow& w = Build();
    w.m_convs = {Chat(1, false, u"A", {Media(1, u"image", u"https://h/a.png")}),
                 Chat(2, false, u"B", {Media(1, u"image", u"https://h/b.png")})};
    const std::vector<FavItem> items = w.BuildFavItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].convName, u"B");
    EXPECT_EQ(items[0].convIndex, 1);
    EXPECT_EQ(items[0].seq, 2);
    EXPECT_EQ(items[1].convName, u"A");
}

// Every field of every item, one line each.
std::vector<std::u16string> Whole(const std::vector<FavItem>& items)
{
    std::vector<std::u16string> out;
    for (const FavItem& i : items) {
        const auto n = [](std::int64_t v) { return plat::Int64ToText(v); };
        // The bars keep empty fields in place, so a value that slips into the neighbouring field
        // changes the line.
        out.push_back(i.kind + u"|" + i.id + u"|" + i.msgKey + u"|" + i.title + u"|" + i.text + u"|" + i.link + u"|" +
                      i.mediaUrl + u"|" + (i.ownLocalFile ? u"own" : u"") + u"|" + i.sizeText + u"|" + i.sender +
                      u"|" + i.convName + u"|" + n(i.seq) + u"|" + (i.starred ? u"*" : u"") + u"|" + n(i.convIndex) +
                      u"|" + n(i.serverId) + u"|" + n(i.rowKey) + u"|" +
                      winrt::VeltraIM::implementation::ChatKey(i.chat.targetId, i.chat.isGroup));
    }
    return out;
}

// Each visit after a change shows what a first visit would, the memo of
// the earlier visits notwithstanding.
TEST_F(FavItemsTest, AVisitAfterAChangeGathersWhatAFirstVisitWould)
{
    MainWindow& w = Build();
    // Makes new chats at each call, so a change made by one case can't reach the next. The second
    // chat opens with the user's own picture, still at a local path.
    auto fixture = [] {
        UiMsg uploading = Media(3, u"image", u"/tmp/up.png");
        uploading.mine = true;
        return std::vector<ConvItem>{
            Chat(1, false, u"王芳", {TextMsg(1, u"见 https://a.example/1"), Media(2, u"file", u"https://h/f", u"a.pdf")}),
            Chat(2, true, u"项目讨论组", {uploading, TextMsg(4, u"明天见", true), Media(5, u"voice", u"https://h/v")}),
        };
    };
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> change;
    };
    // Each change touches something a remembered result could keep wrongly: a text, an address, a
    // key, a star, a name, or just a position. When the oldest message goes, for instance, the
    // file after it moves from number 2 to number 1 though nothing in it changed.
    const Case cases[] = {
        {"a text arrives", [](MainWindow& w) { w.m_convs[0].messages.push_back(TextMsg(9, u"http://n.example/9")); }},
        {"a picture arrives",
         [](MainWindow& w) { w.m_convs[1].messages.push_back(Media(9, u"image", u"https://h/new.png")); }},
        {"the upload ends", [](MainWindow& w) { w.m_convs[1].messages[0].mediaUrl = u"https://h/up.png"; }},
        {"the service gives an id", [](MainWindow& w) { w.m_convs[1].messages[1].serverId = 40; }},
        {"a text is starred",
         [](MainWindow& w) { w.m_favKeys.insert(w.MakeFavKey(w.m_convs[1], w.m_convs[1].messages[1])); }},
        {"a text changes", [](MainWindow& w) { w.m_convs[1].messages[1].text = u"改为 https://b.example/2"; }},
        {"a message turns into a system line", [](MainWindow& w) { w.m_convs[0].messages[0].isSystem = true; }},
        {"the oldest goes", [](MainWindow& w) { w.m_convs[0].messages.erase(w.m_convs[0].messages.begin()); }},
        {"a chat is renamed", [](MainWindow& w) { w.m_convs[1].title = u"周末羽毛球"; }},
        {"the chats change places", [](MainWindow& w) { std::swap(w.m_convs[0], w.m_convs[1]); }},
        {"a chat goes", [](MainWindow& w) { w.m_convs.pop_back(); }},
    };
    for (const Case& c : cases) {
        // One case adds a star and the window serves all cases, so the stars are dropped along
        // with the chats.
        w.m_favKeys.clear();
        w.m_convs = fixture();
        w.BuildFavItems();
        c.change(w);
        const std::vector<std::u16string> visited = Whole(w.BuildFavItems());
        // An empty memo turns the next call into a first visit, which supplies the expected value.
        w.m_favMemo = {};
        EXPECT_EQ(visited, Whole(w.BuildFavItems())) << c.name;
    }
}

// What the memo holds is what the chats hold now: one entry a message
// (system lines have none), however many came and went.
TEST_F(FavItemsTest, TheMemoHoldsOnlyTheLoadedMessages)
{
    MainWindow& w = Build();
    w.m_convs = {Chat(1, false, u"王芳", {})};
    std::vector<UiMsg>& messages = w.m_convs[0].messages;
    for (int round = 0; round < 5; ++round) {
        // Ids never repeat: round 0 uses 1 to 50, round 4 uses 201 to 250. With 50 new messages a
        // round and the newest 30 kept, none survives into the next round, so a memo that forgot
        // nothing would end with 145 entries.
        for (int i = 0; i < 50; ++i) messages.push_back(TextMsg(round * 50 + i + 1, u"第 " + plat::Int64ToText(i) + u" 条"));
        messages.erase(messages.begin(), messages.end() - 30);
        // One of the 30 becomes a system line, hence 29 entries.
        messages.front().isSystem = true;
        w.BuildFavItems();
        EXPECT_EQ(w.m_favMemo.byMessage.size(), 29u) << round;
    }
    // Signing out forgets it with the stars.
    w.ClearFavorites();
    EXPECT_TRUE(w.m_favMemo.byMessage.empty());
    // Filled again first, so that the last check rests on the visit without chats and not on
    // ClearFavorites.
    w.BuildFavItems();
    w.m_convs.clear();
    w.BuildFavItems();
    EXPECT_TRUE(w.m_favMemo.byMessage.empty());
}

}  // namespace
}  // namespace veltra::test
