// Gathering the favorites page's items from the loaded chats: what each
// message has to open (images, files, clips), its links, and a note when it
// was starred.
#include <algorithm>

#include "app/MainWindow.h"

namespace winrt::VeltraIM::implementation {

namespace {

// The fields every item of a message shares.
FavItem ItemOf(const ConvItem& conv, std::int32_t convIndex, const UiMsg& msg, const std::u16string& key,
               std::int64_t seq, bool starred)
{
    FavItem item;
    item.msgKey = key;
    item.id = key;
    item.sender = msg.mine ? u"我" : conv.title;
    item.convName = conv.title;
    item.seq = seq;
    item.starred = starred;
    item.convIndex = convIndex;
    item.serverId = msg.serverId;
    item.rowKey = msg.rowKey;
    item.chat = ChatRef{conv.targetId, conv.isGroup};
    return item;
}

// An image or a file opens from its URL, or while uploading from its local copy.
const std::u16string& OpenTarget(const UiMsg& msg)
{
    return msg.mediaUrl.empty() ? msg.localPath : msg.mediaUrl;
}

}  // namespace

std::vector<FavItem> MainWindow::BuildFavItems() const
{
    std::vector<FavItem> items;
    std::int64_t seq = 0;
    for (std::size_t c = 0; c < m_convs.size(); ++c) {
        const ConvItem& conv = m_convs[c];
        const auto convIndex = static_cast<std::int32_t>(c);
        for (const UiMsg& msg : conv.messages) {
            ++seq;
            if (msg.isSystem) continue;
            const std::u16string key = MakeFavKey(conv, msg);
            const bool starred = m_favKeys.contains(key);
            auto add = [&](const char16_t* kind) -> FavItem& {
                FavItem& item = items.emplace_back(ItemOf(conv, convIndex, msg, key, seq, starred));
                item.kind = kind;
                return item;
            };
            const std::u16string& type = msg.type;
            if (type == u"image") {
                if (OpenTarget(msg).empty()) continue;
                FavItem& item = add(u"image");
                item.title = msg.fileName.empty() ? u"图片" : msg.fileName;
                item.mediaUrl = OpenTarget(msg);
                item.sizeText = msg.sizeText;
            } else if (type == u"file") {
                if (OpenTarget(msg).empty()) continue;
                FavItem& item = add(u"file");
                item.title = !msg.fileName.empty() ? msg.fileName : !msg.text.empty() ? msg.text : u"未命名文件";
                item.mediaUrl = OpenTarget(msg);
                item.ownLocalFile = msg.mine && msg.mediaUrl.empty();
                item.sizeText = msg.sizeText;
            } else if (type == u"voice") {
                if (msg.mediaUrl.empty()) continue;
                FavItem& item = add(u"voice");
                item.title = u"语音消息";
                item.mediaUrl = msg.mediaUrl;
            } else if (type == u"video") {
                if (msg.mediaUrl.empty()) continue;
                FavItem& item = add(u"video");
                item.title = msg.fileName.empty() ? u"视频" : msg.fileName;
                item.mediaUrl = msg.mediaUrl;
            } else if (type == u"text" || type.empty()) {
                for (std::u16string& link : ExtractLinks(msg)) {
                    FavItem& item = add(u"link");
                    item.id = key + u"::link::" + link;
                    item.text = msg.text;
                    item.link = std::move(link);
                }
                if (starred && !msg.text.empty()) {
                    FavItem& item = add(u"text");
                    item.id = key + u"::note";
                    item.text = msg.text;
                }
            }
        }
    }
    // The newest first: the last chat of the list, its last message first;
    // the items of one message keep their order.
    std::stable_sort(items.begin(), items.end(), [](const FavItem& a, const FavItem& b) { return a.seq > b.seq; });
    return items;
}

}  // namespace winrt::VeltraIM::implementation
