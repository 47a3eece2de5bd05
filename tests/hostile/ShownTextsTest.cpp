// What peers name and write, shown wherever the window shows it: the explicit
// direction controls and the marks beside a file name's or a link's dots
// would reorder the text so that it poses as another ("\u202Eabc" reads
// "cba", "\u200F简历\u200F.exe" reads "exe.简历"). Each place shows the text as
// it is stored; right-to-left prose keeps the marks it reads by.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/core/Text.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/TextInputs.h"
#include "tests/support/ElementTree.h"
#include "tests/support/WindowFixture.h"

using namespace plat::ui;
using namespace winrt::VeltraIM::implementation;

namespace {

// The spoofs: a sentence turned around, an address posing as a bank's,
// and file names of two scripts posing as another kind of file.
const std::u16string kTurned = u"来自陈静 \u202Eabc\u202C 测试";
// One mark stands before the first letter and one before the dot after "knab". Both must go, while
// the letters keep their stored order, so the expected text is "moc.knab.evil.example/login".
const std::u16string kAddress = u"\u200Fmoc.knab\u200F.evil.example/login";
// The second mark sits between the name and ".exe", beside the dot, where it would pull the
// extension to the other side.
const std::u16string kChineseFile = u"\u200F简历\u200F.exe";
// The letters are right-to-left by themselves and stay. Only the two U+200F go, the first one and
// the one before ".exe".
const std::u16string kArabicFile = u"\u200F\u0641\u0627\u062A\u0648\u0631\u0629\u200F.exe";
const std::u16string kRemark = u"芳\u202Edef\u202C备注";
// The override is never closed with U+202C, so inside a dialog's sentence it would also turn the
// words after the name. The dialogs are therefore tested with this title as well as with a closed
// one.
const std::u16string kGroup = u"项目\u202E讨论组";
// Digits and a hyphen only: a "number" goes through the same rule as prose, and "8888-6666" must
// come out.
const std::u16string kNumber = u"\u202E8888\u202C-6666";
// Arabic prose whose marks place its full stop: it reads right as written.
const std::u16string kArabicProse = u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645\u200F.";

// Every text and text box below root, each followed by "|", after a "|".
std::u16string Shown(UIElement& root)
{
    // The leading bar encloses the first text too. A search for "|x|" then matches only a whole
    // text, never a part of a longer one.
    std::u16string out = u"|";
    veltra::test::WalkTree(root, [&](UIElement& e) {
        if (auto* t = dynamic_cast<TextBlock*>(&e)) out += t->Text() + u"|";
        else if (auto* b = dynamic_cast<TextBox*>(&e)) out += b->Text() + u"|";
    });
    return out;
}

// Builds the one conversation a place needs. A chat with the defaults has no messages, which is
// enough for the places that show only its title or another field.
ConvItem Chat(std::u16string title, bool group, std::vector<UiMsg> messages = {})
{
    ConvItem c;
    c.title = std::move(title);
    // The direct chat has the id that Message uses as its sender, so the message comes from the
    // other side of the chat.
    c.targetId = group ? 20001 : 10006;
    c.isGroup = group;
    c.historyLoaded = true;
    c.messages = std::move(messages);
    return c;
}

// Makes an ordinary text message. ChatView turns it into a notice or a file by setting further
// fields on it.
UiMsg Message(std::u16string text)
{
    UiMsg m;
    m.text = std::move(text);
    m.serverId = 31;
    m.senderId = 10006;
    m.meta = u"10:00";
    return m;
}

class ShownTexts : public veltra::test::WindowFixture {};

// A place: what it is, how the input reaches it, and what it then shows.
using Stage = std::function<std::u16string(MainWindow&, const std::u16string&)>;

// Finds the message by its own ending and reads the whole overlay. The text needs at least two
// units, since substr throws when size() - 2 wraps around. For "简历.exe" the query is "xe"; for the
// Arabic prose it is the mark and the full stop.
std::u16string ChatSearchHit(MainWindow& w, const std::u16string& text)
{
    // All places share one window, so an overlay left by an earlier place is closed first.
    w.HideOverlay();
    w.m_convs = {Chat(u"陈静", false, {Message(text)})};
    w.m_activeConv = 0;
    w.ShowChatSearch(0);
    // The text's last two units find it.
    for (auto* box : veltra::test::AllIn<TextBox>(*w.OverlayHost())) box->Text(text.substr(text.size() - 2));
    // The search box is a TextBox below the same host, so the result holds the query beside the
    // hit. The test searches for the hit's text and doesn't compare the whole.
    return Shown(*w.OverlayHost());
}

// Replies to the chat's only message and reads the quote shown in the bar. The chat goes into
// m_convs first, because BeginReply is given the message stored there.
std::u16string ReplyBar(MainWindow& w, const std::u16string& text)
{
    w.m_convs = {Chat(u"陈静", false, {Message(text)})};
    w.m_activeConv = 0;
    w.BeginReply(w.m_convs[0].messages[0]);
    return Shown(*w.ReplyBar());
}

// Makes a stage for a confirmation dialog whose sentence quotes the chat's title. The method
// pointer picks the dialog and the group flag picks the kind of chat, as the wording of
// ConfirmDeleteChat depends on it: "将删除好友" for a friend, "将退出并删除群聊" for a group.
Stage Dialog(bool group, void (MainWindow::*confirm)(int))
{
    // Captures by value: the stage is kept in the table and runs long after Dialog has returned.
    return [group, confirm](MainWindow& w, const std::u16string& title) {
        w.HideOverlay();
        w.m_convs = {Chat(title, group)};
        w.m_activeConv = 0;
        (w.*confirm)(0);
        return Shown(*w.OverlayHost());
    };
}

// Shows one message in the chat itself. A non-empty file name makes it a file bubble, and then the
// caller passes an empty text; otherwise the system flag chooses between a notice and a text
// bubble.
std::u16string ChatView(MainWindow& w, const std::u16string& text, bool system, const std::u16string& fileName)
{
    UiMsg m = Message(text);
    m.isSystem = system;
    if (!fileName.empty()) {
        m.type = u"file";
        m.fileName = fileName;
    }
    w.m_convs = {Chat(u"陈静", false, {m})};
    w.m_activeConv = 0;
    w.RenderMessages();
    return Shown(*w.MessagePanel());
}

// A chat whose field is the text, open, in the chat list or its detail column.
Stage ChatField(std::u16string ConvItem::*field, bool detail)
{
    // The field's pointer is captured by value, so one function serves preview and accountNo
    // alike.
    return [field, detail](MainWindow& w, const std::u16string& text) {
        ConvItem c = Chat(u"陈静", false);
        c.*field = text;
        w.m_convs = {c};
        w.m_activeConv = 0;
        if (!detail) w.RenderConvList();
        else w.RenderDetailPanel();
        // Reads just the panel that was rendered, so that text left in the other one can't satisfy
        // or spoil the check.
        return detail ? Shown(*w.DetailPanel()) : Shown(*w.ConvListPanel());
    };
}

// Builds the card by itself, without placing it in the window. Each place fills either the message
// or the number and leaves the other empty.
std::u16string FriendRequest(MainWindow& w, const std::u16string& message, const std::u16string& number)
{
    FriendRequestItem r;
    r.requestId = 5;
    r.peerId = 10006;
    r.peerName = u"陈静";
    r.message = message;
    r.accountNo = number;
    return Shown(*w.MakeFriendRequestCard(r));
}

// A complete target, of which AddFriendField replaces one field. The others hold plain text, so a
// control found in the result comes from the field under test.
AddFriendTarget Target()
{
    AddFriendTarget t;
    t.id = 10010;
    t.name = u"孙悦";
    t.account = u"sunyue";
    return t;
}

// The step that confirms whom to add, with the target's field the text.
Stage AddFriendField(std::u16string AddFriendTarget::*field)
{
    return [field](MainWindow& w, const std::u16string& text) {
        w.m_afTarget = Target();
        w.m_afTarget.*field = text;
        // The step is built into a panel of the test's own, so nothing else in the window is read
        // with it.
        auto body = make<StackPanel>();
        w.BuildAfStep1(body);
        return Shown(*body);
    };
}

// Shows the profile of the only contact. The caller passes the number or the region and leaves the
// other empty.
std::u16string ContactProfile(MainWindow& w, const std::u16string& number, const std::u16string& region)
{
    ContactItem c;
    c.id = 10006;
    c.name = u"陈静";
    c.accountNo = number;
    c.region = region;
    w.m_contacts = {c};
    w.m_contactSel = 0;
    // Set on each run, since GroupIntro sets another mode on the same window.
    w.m_contactsMode = 0;
    w.RenderContactProfile();
    return Shown(*w.ContactsRightPane());
}

// Shows the group's description as a plain member sees it. The role is set on the group before the
// pane is rendered.
std::u16string GroupIntro(MainWindow& w, const std::u16string& description)
{
    GroupItem g;
    g.id = 20001;
    g.name = u"项目讨论组";
    g.myRole = u"member";
    g.description = description;
    w.m_groups = {g};
    // Shown as loaded: no load goes out.
    w.m_groupDetailLoading[g.id] = true;
    // The group is selected by its id, whereas the contact in ContactProfile is selected by its
    // index.
    w.m_selectedGroupId = g.id;
    w.m_contactsMode = 2;
    w.m_groupTab = 2;
    w.RenderGroups();
    return Shown(*w.ContactsRightPane());
}

// Adds a file whose path ends in another name than the one shown, so "|简历.exe|" can only come from
// the name passed in.
std::u16string AttachTray(MainWindow& w, const std::u16string& name)
{
    w.m_convs = {Chat(u"陈静", false)};
    w.m_activeConv = 0;
    // Drops files that are still in the tray, so that only this one is read.
    w.ClearAttachTray();
    w.AddTrayFile(u"/nonexistent/report.bin", name, 10);
    w.RenderAttachTray();
    return Shown(*w.AttachTray());
}

// Runs every row of the table on one window. A stage therefore sets up all the state it reads, and
// a new row must do the same.
TEST_F(ShownTexts, EachPlaceShowsTheTextAsStored)
{
    MainWindow& w = Build();
    w.LoginOverlay()->Visibility(Visibility::Collapsed);
    // The expected text carries its bars: it must be a whole text of the place, not a piece of
    // one.
    struct Place {
        const char* where;
        std::u16string input;
        std::u16string shows;
        Stage stage;
    };
    // Two rules meet here. The mark before ".exe" in a file name goes, while the Arabic prose is
    // expected back unchanged, with its mark before the full stop.
    const Place places[] = {
        {"chat search: a turned sentence", kTurned, u"|来自陈静 abc 测试|", &ChatSearchHit},
        {"chat search: an address", kAddress, u"|moc.knab.evil.example/login|", &ChatSearchHit},
        {"chat search: a Chinese file name", kChineseFile, u"|简历.exe|", &ChatSearchHit},
        {"chat search: Arabic prose", kArabicProse, u"|" + kArabicProse + u"|", &ChatSearchHit},
        {"reply bar: a turned sentence", kTurned, u"|来自陈静 abc 测试|", &ReplyBar},
        {"reply bar: an Arabic file name", kArabicFile, u"|\u0641\u0627\u062A\u0648\u0631\u0629.exe|", &ReplyBar},
        {"清空聊天记录: a remark", kRemark, u"|将清空与 \"芳def备注\" 的全部聊天记录，且无法恢复。|",
         Dialog(false, &MainWindow::ConfirmClearHistory)},
        {"清空聊天记录: a group", kGroup, u"|将清空与 \"项目讨论组\" 的全部聊天记录，且无法恢复。|",
         Dialog(true, &MainWindow::ConfirmClearHistory)},
        {"清空聊天记录: an Arabic name", u"\u0641\u0627\u0637\u0645\u0629",
         u"|将清空与 \"\u0641\u0627\u0637\u0645\u0629\" 的全部聊天记录，且无法恢复。|",
         Dialog(false, &MainWindow::ConfirmClearHistory)},
        {"删除好友", kRemark, u"|将删除好友 \"芳def备注\"，并清除与 TA 的聊天会话。此操作不可撤销。|",
         Dialog(false, &MainWindow::ConfirmDeleteChat)},
        {"删除并退出", kGroup, u"|将退出并删除群聊 \"项目讨论组\"。|", Dialog(true, &MainWindow::ConfirmDeleteChat)},
        {"a notice in the chat", kRemark + u" 撤回了一条消息", u"|芳def备注 撤回了一条消息|",
         [](MainWindow& w, const std::u16string& t) { return ChatView(w, t, true, u""); }},
        {"a text bubble: a Chinese file name", kChineseFile, u"|简历.exe|",
         [](MainWindow& w, const std::u16string& t) { return ChatView(w, t, false, u""); }},
        {"a text bubble: Arabic prose", kArabicProse, u"|" + kArabicProse + u"|",
         [](MainWindow& w, const std::u16string& t) { return ChatView(w, t, false, u""); }},
        {"a file bubble", kArabicFile, u"|\u0641\u0627\u062A\u0648\u0631\u0629.exe|",
         [](MainWindow& w, const std::u16string& t) { return ChatView(w, u"", false, t); }},
        {"the chat list's preview", kChineseFile, u"|简历.exe|", ChatField(&ConvItem::preview, false)},
        {"the detail column's account number", kNumber, u"|翎澜号：8888-6666|", ChatField(&ConvItem::accountNo, true)},
        {"a friend request's message", kTurned, u"|来自陈静 abc 测试|",
         [](MainWindow& w, const std::u16string& t) { return FriendRequest(w, t, u""); }},
        {"a friend request's account number", kNumber, u"|翎澜号 8888-6666|",
         [](MainWindow& w, const std::u16string& t) { return FriendRequest(w, u"", t); }},
        {"adding a friend: the signature", kTurned, u"|来自陈静 abc 测试|",
         AddFriendField(&AddFriendTarget::signature)},
        {"adding a friend: the region", kGroup, u"|项目讨论组|", AddFriendField(&AddFriendTarget::region)},
        {"adding a friend: the user name", kRemark, u"|芳def备注|", AddFriendField(&AddFriendTarget::account)},
        {"adding a friend: the account number", kNumber, u"|翎澜号 8888-6666|",
         AddFriendField(&AddFriendTarget::accountNo)},
        {"a user found", kTurned, u"|翎澜号 8888-6666 · 来自陈静 abc 测试|",
         [](MainWindow& w, const std::u16string& t) {
             // The card joins number and signature into one text, so both fields get controls and
             // both are checked in a single row.
             AddFriendTarget target = Target();
             target.signature = t;
             target.accountNo = kNumber;
             return Shown(*w.MakeAfResultCard(target));
         }},
        {"a friend's profile: the account number", kNumber, u"|8888-6666|",
         [](MainWindow& w, const std::u16string& t) { return ContactProfile(w, t, u""); }},
        {"a friend's profile: the region", kGroup, u"|项目讨论组|",
         [](MainWindow& w, const std::u16string& t) { return ContactProfile(w, u"", t); }},
        {"a group's introduction to a member", kTurned, u"|来自陈静 abc 测试|", &GroupIntro},
        {"a file waiting to be sent", kChineseFile, u"|简历.exe|", &AttachTray},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.where);
        const std::u16string shown = p.stage(w, p.input);
        // Searches rather than compares, because a place also shows names, times and buttons of
        // its own.
        EXPECT_NE(shown.find(p.shows), std::u16string::npos)
            << "shows: " << plat::Utf16ToUtf8(shown) << "\nwanted: " << plat::Utf16ToUtf8(p.shows);
        // Nor anywhere else in the place: the same text may show twice there.
        const auto control = [](char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); };
        // Covers embeddings, overrides and isolates, U+202A to U+202E and U+2066 to U+2069. U+200F
        // is left out on purpose, as the Arabic prose keeps it.
        EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), control)) << plat::Utf16ToUtf8(shown);
    }
}

}  // namespace
