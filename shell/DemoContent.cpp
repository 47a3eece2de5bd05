/*
 * Builds a fixed set of sample conversations in memory, without asking any service.
 * MakeDemoConversations calls Conv once for each chat and hands it the messages made by Msg. Both
 * helpers fill a fresh record from their arguments, and each call returns a new list that the
 * caller owns.
 */
#include "shell/DemoContent.h"

namespace winrt::VeltraIM::implementation {

namespace {

enum class From { Peer, Own, System };

UiMsg Msg(From from, std::u16string text, std::u16string meta = {})
{
    UiMsg m;
    m.text = std::move(text);
    // The sender becomes two flags, and a peer's message is the one with neither set.
    m.mine = from == From::Own;
    m.isSystem = from == From::System;
    m.meta = std::move(meta);
    return m;
}

// Nothing is worked out from the messages, so preview, time and unread count must be kept fitting
// by hand: the last chat previews "[表情]" for a message that is "😂".
ConvItem Conv(std::u16string title, std::u16string preview, std::u16string timeText, int unread, bool online,
              std::u16string accountNo, std::u16string signature, std::vector<UiMsg> messages)
{
    ConvItem c;
    c.title = std::move(title);
    c.preview = std::move(preview);
    c.timeText = std::move(timeText);
    c.unread = unread;
    c.online = online;
    c.accountNo = std::move(accountNo);
    c.signature = std::move(signature);
    c.messages = std::move(messages);
    return c;
}

}  // namespace

std::vector<ConvItem> MakeDemoConversations()
{
    using enum From;
    std::vector<ConvItem> convs;
    convs.push_back(Conv(u"K", u"你好", u"刚刚", 0, false, u"2048176", u"保持热爱，奔赴山海",
                         {Msg(System, u"你撤回了一条消息"), Msg(Peer, u"我去"), Msg(Own, u"?"),
                          Msg(Peer, u"那几天你发那个888"), Msg(Peer, u"我领了 现在还能领吗"), Msg(Peer, u"笑死哈哈哈"),
                          Msg(Own, u"正常 没设过期", u"4/29 · 已送达"), Msg(Own, u"你好")}));
    convs.push_back(Conv(u"周一鸣", u"zhou.yiming@example.com", u"昨天", 2, true, u"3581902",
                         u"山中何事？松花酿酒，春水煎茶。",
                         {Msg(Peer, u"在吗？项目文档我发你了"), Msg(Own, u"收到，我看一下"), Msg(Peer, u"好的，辛苦"),
                          Msg(Own, u"没问题👍", u"昨天 · 已读")}));
    convs.push_back(Conv(u"苏晚", u"很高兴与你相识，愿往后相处，温柔且…", u"4/22", 0, false, u"7265314", u"温柔且坚定",
                         {Msg(Peer, u"很高兴与你相识"), Msg(Peer, u"愿往后相处，温柔且坚定"), Msg(Own, u"一起加油💪")}));
    // A group has no number of its own here, so the account field carries the word "群聊" instead.
    convs.push_back(Conv(u"周末读书会", u"群聊已创建", u"5/27", 0, false, u"群聊", u"群聊已创建",
                         {Msg(System, u"群聊已创建"), Msg(Peer, u"欢迎大家")}));
    convs.push_back(Conv(u"阿哲", u"[表情]", u"18:30", 0, true, u"9130457", u"慢慢来，比较快",
                         {Msg(Peer, u"哈哈哈哈哈"), Msg(Own, u"😂")}));
    return convs;
}

}  // namespace winrt::VeltraIM::implementation
