#pragma once
// Favorites are gathered from the loaded chats each time the page is drawn,
// what each message gives kept between visits: the records of the page, and
// the free helpers that need no window.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/ChatRecords.h"

namespace plat::ui {
class Grid;
class StackPanel;
class TextBlock;
class UIElement;
}  // namespace plat::ui

namespace winrt::VeltraIM::implementation {

// One item of the favorites page; every card keeps its own copy.
struct FavItem {
    std::u16string kind;  // "image", "file", "voice", "video", "link", or "text" for a starred note
    std::u16string id;
    std::u16string msgKey;  // the FavKey of the message the item comes from
    std::u16string title;
    std::u16string text;
    std::u16string link;
    std::u16string mediaUrl;  // what opens the item: the URL, or an image's or file's local path
    // mediaUrl is the local path of a file the user sent (picked by the user, not yet uploaded).
    bool ownLocalFile = false;
    std::u16string sizeText;
    std::u16string sender;  // "我", or the conversation's title
    std::u16string convName;
    std::int64_t seq = 0;  // running number of the message over all chats: the order key
    bool starred = false;
    std::int32_t convIndex = -1;  // only as it was when gathered
    std::int64_t serverId = 0;
    std::int64_t rowKey = 0;
    // The chat by what survives a reordering of the list: a note's star finds its message again by it.
    ChatRef chat;
};

// The key of a starred message: ChatKey, "::", then "s" and the server id
// when it is 1 or more, else "c" and the row key.
std::u16string FavKey(std::int64_t targetId, bool isGroup, std::int64_t serverId, std::int64_t rowKey);

// The http and https links of a text message, in text order. Case-sensitive,
// no word boundary needed; a link runs to the next stop character.
std::vector<std::u16string> ExtractLinks(const UiMsg& msg);
// The same links as places in the text.
struct LinkSpan {
    std::size_t start = 0;
    std::size_t length = 0;
};
std::vector<LinkSpan> FindLinks(std::u16string_view text);

// What the page took from each loaded message, kept from one visit to the
// next so that a visit gathers again only the messages that are new or
// changed; the messages gone since are dropped at the visit.
struct FavGathered {
    std::u16string key;  // the message's FavKey
    // An image's, file's or clip's item; the chat, the place and the star
    // are filled in at each visit.
    std::optional<FavItem> media;
    // A text's links, as places in its text: the text is not kept twice.
    std::vector<LinkSpan> links;
    bool noteable = false;  // a text that becomes a note when starred
    std::int64_t serverId = 0;
    std::int64_t rowKey = 0;
    std::uint64_t visit = 0;  // the last visit that found the message
};
struct FavMemo {
    // By the fingerprint of the chat and of what the page reads of the message.
    std::unordered_map<std::uint64_t, FavGathered> byMessage;
    std::uint64_t visit = 0;
};

// Folds A to Z only (the search of the page).
std::u16string LowerText(std::u16string_view text);
// query is already lower-cased; the empty query matches every item.
bool FavMatchesQuery(const std::u16string& query, const FavItem& item);

std::shared_ptr<plat::ui::TextBlock> MakeFavSectionHeader(const std::u16string& title);
// Cards in rows of `columns` equal columns, in order.
std::shared_ptr<plat::ui::Grid> MakeFavCardGrid(const std::vector<std::shared_ptr<plat::ui::UIElement>>& cards,
                                                std::int32_t columns);
std::shared_ptr<plat::ui::StackPanel> MakeFavCardList(const std::vector<std::shared_ptr<plat::ui::UIElement>>& cards);

}  // namespace winrt::VeltraIM::implementation
