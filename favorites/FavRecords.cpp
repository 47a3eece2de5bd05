// The favorites helpers that need no window: keys, links and the search match.
#include "favorites/FavRecords.h"

#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

namespace {

bool IsLinkStop(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'"':
    case u'\'':
    case u')':
    case u'<':
    case u'>':
    case u'`':
    case u']': return true;
    default: return false;
    }
}

bool Contains(const std::u16string& field, const std::u16string& query)
{
    return !field.empty() && LowerText(field).find(query) != std::u16string::npos;
}

}  // namespace

std::u16string FavKey(std::int64_t targetId, bool isGroup, std::int64_t serverId, std::int64_t rowKey)
{
    return ChatKey(targetId, isGroup) + u"::" +
           (serverId >= 1 ? u"s" + plat::Int64ToText(serverId) : u"c" + plat::Int64ToText(rowKey));
}

std::vector<std::u16string> ExtractLinks(const UiMsg& msg)
{
    std::vector<std::u16string> links;
    const std::u16string& text = msg.text;
    const std::u16string_view view(text);
    std::size_t pos = 0;
    // Every step moves pos forward, past what it looked at: one pass over the text.
    while (text.size() >= 4 && pos <= text.size() - 4) {
        const std::size_t start = text.find(u"http", pos);
        if (start == std::u16string::npos) break;
        const std::u16string_view rest = view.substr(start);
        if (!rest.starts_with(u"http://") && !rest.starts_with(u"https://")) {
            pos = start + 4;
            continue;
        }
        std::size_t stop = start;
        while (stop < text.size() && !IsLinkStop(text[stop])) ++stop;
        links.emplace_back(view.substr(start, stop - start));
        pos = stop;
    }
    return links;
}

std::u16string LowerText(std::u16string_view text)
{
    // Not towlower: it follows the locale, which the UI layer changes at start.
    return plat::AsciiLower(text);
}

bool FavMatchesQuery(const std::u16string& query, const FavItem& item)
{
    if (query.empty()) return true;
    return Contains(item.title, query) || Contains(item.text, query) || Contains(item.link, query) ||
           Contains(item.convName, query) || Contains(item.sender, query);
}

}  // namespace winrt::VeltraIM::implementation
