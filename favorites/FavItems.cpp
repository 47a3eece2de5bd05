// Gathering the favorites page's items from the loaded chats: what each
// message has to open (images, files, clips), its links, and a note when it
// was starred. What each message gives is kept between visits: a visit
// gathers again only the messages that are new or changed.
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Format.h"

namespace winrt::VeltraIM::implementation {

namespace {

// Places the chat's and the message's shared fields on an item.
void PlaceItem(FavItem& item, const ConvItem& conv, std::int32_t convIndex, const UiMsg& msg, std::int64_t seq,
               bool starred)
{
    item.sender = msg.mine ? u"我" : conv.title;
    item.convName = conv.title;
    item.seq = seq;
    item.starred = starred;
    item.convIndex = convIndex;
    item.chat = ChatRef{conv.targetId, conv.isGroup};
}

FavItem KeyedItem(const UiMsg& msg, const std::u16string& key, const char16_t* kind)
{
    FavItem item;
    item.kind = kind;
    item.msgKey = key;
    item.id = key;
    item.serverId = msg.serverId;
    item.rowKey = msg.rowKey;
    return item;
}

// An image or a file opens from its URL, or while uploading from its local copy.
const std::u16string& OpenTarget(const UiMsg& msg)
{
    return msg.mediaUrl.empty() ? msg.localPath : msg.mediaUrl;
}

// What the page takes from one message, whatever its chat's place and stars.
FavGathered Gather(const UiMsg& msg, std::u16string key)
{
    FavGathered g;
    g.serverId = msg.serverId;
    g.rowKey = msg.rowKey;
    const std::u16string& type = msg.type;
    if (type == u"image") {
        if (!OpenTarget(msg).empty()) {
            FavItem& item = g.media.emplace(KeyedItem(msg, key, u"image"));
            item.title = msg.fileName.empty() ? u"图片" : msg.fileName;
            item.mediaUrl = OpenTarget(msg);
            item.sizeText = msg.sizeText;
        }
    } else if (type == u"file") {
        if (!OpenTarget(msg).empty()) {
            FavItem& item = g.media.emplace(KeyedItem(msg, key, u"file"));
            item.title = !msg.fileName.empty() ? msg.fileName : !msg.text.empty() ? msg.text : u"未命名文件";
            item.mediaUrl = OpenTarget(msg);
            item.ownLocalFile = msg.mine && msg.mediaUrl.empty();
            item.sizeText = msg.sizeText;
        }
    } else if (type == u"voice") {
        if (!msg.mediaUrl.empty()) {
            FavItem& item = g.media.emplace(KeyedItem(msg, key, u"voice"));
            item.title = u"语音消息";
            item.mediaUrl = msg.mediaUrl;
        }
    } else if (type == u"video") {
        if (!msg.mediaUrl.empty()) {
            FavItem& item = g.media.emplace(KeyedItem(msg, key, u"video"));
            item.title = msg.fileName.empty() ? u"视频" : msg.fileName;
            item.mediaUrl = msg.mediaUrl;
        }
    } else if (type == u"text" || type.empty()) {
        g.links = FindLinks(msg.text);
        g.noteable = !msg.text.empty();
    }
    g.key = std::move(key);
    return g;
}

// Every field Gather reads, and the chat: a message whose fingerprint is
// unchanged gives the same items.
std::uint64_t Fingerprint(const ConvItem& conv, const UiMsg& msg)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull ^ (h >> 29); };
    const auto text = [&mix](const std::u16string& s) { mix(std::hash<std::u16string_view>{}(s)); };
    mix(static_cast<std::uint64_t>(conv.targetId));
    mix(static_cast<std::uint64_t>(msg.serverId));
    mix(static_cast<std::uint64_t>(msg.rowKey));
    mix((conv.isGroup ? 1u : 0u) | (msg.mine ? 2u : 0u));
    for (const std::u16string* field : {&msg.type, &msg.text, &msg.mediaUrl, &msg.localPath, &msg.fileName,
                                        &msg.sizeText})
        text(*field);
    return h;
}

}  // namespace

const FavGathered& MainWindow::GatheredFavOf(const ConvItem& conv, const UiMsg& msg) const
{
    auto [it, fresh] = m_favMemo.byMessage.try_emplace(Fingerprint(conv, msg));
    FavGathered& gathered = it->second;
    if (fresh || gathered.serverId != msg.serverId || gathered.rowKey != msg.rowKey)
        gathered = Gather(msg, MakeFavKey(conv, msg));
    gathered.visit = m_favMemo.visit;
    return gathered;
}

std::vector<FavItem> MainWindow::BuildFavItems() const
{
    ++m_favMemo.visit;
    std::vector<FavItem> items;
    // Every message takes a running number over all chats, system lines too.
    std::int64_t seq = 0;
    for (const ConvItem& conv : m_convs) seq += static_cast<std::int64_t>(conv.messages.size());
    // The newest first: the last chat of the list, its last message first;
    // the items of one message keep their order.
    for (std::size_t c = m_convs.size(); c-- > 0;) {
        const ConvItem& conv = m_convs[c];
        const auto convIndex = static_cast<std::int32_t>(c);
        for (std::size_t m = conv.messages.size(); m-- > 0; --seq) {
            const UiMsg& msg = conv.messages[m];
            if (msg.isSystem) continue;
            const FavGathered& gathered = GatheredFavOf(conv, msg);
            const bool starred = m_favKeys.contains(gathered.key);
            if (gathered.media) PlaceItem(items.emplace_back(*gathered.media), conv, convIndex, msg, seq, starred);
            const std::u16string_view text(msg.text);
            for (const LinkSpan& span : gathered.links) {
                // Opened, searched and shown as it reads: a direction control
                // or mark inside would show it as another address.
                std::u16string link = veltra::WithoutDirectionControls(text.substr(span.start, span.length));
                FavItem& item = items.emplace_back(KeyedItem(msg, gathered.key, u"link"));
                item.id = gathered.key + u"::link::" + link;
                item.text = msg.text;
                item.link = std::move(link);
                PlaceItem(item, conv, convIndex, msg, seq, starred);
            }
            if (starred && gathered.noteable) {
                FavItem& item = items.emplace_back(KeyedItem(msg, gathered.key, u"text"));
                item.id = gathered.key + u"::note";
                item.text = msg.text;
                PlaceItem(item, conv, convIndex, msg, seq, starred);
            }
        }
    }
    // The messages gone since the last visit leave the memo with their items.
    std::erase_if(m_favMemo.byMessage, [visit = m_favMemo.visit](const auto& entry) {
        return entry.second.visit != visit;
    });
    return items;
}

}  // namespace winrt::VeltraIM::implementation
