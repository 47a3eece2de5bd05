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

std::vector<LinkSpan> FindLinks(std::u16string_view text)
{
    std::vector<LinkSpan> links;
    std::size_t pos = 0;
    // Every step moves pos forward, past what it looked at: one pass over the text.
    while (text.size() >= 4 && pos <= text.size() - 4) {
        const std::size_t start = text.find(u"http", pos);
        if (start == std::u16string_view::npos) break;
        const std::u16string_view rest = text.substr(start);
        if (!rest.starts_with(u"http://") && !rest.starts_with(u"https://")) {
            pos = start + 4;
            continue;
        }
        std::size_t stop = start;
        while (stop < text.size() && !IsLinkStop(text[stop])) ++stop;
        links.push_back({start, stop - start});
        pos = stop;
    }
    return links;
}

std::vector<std::u16string> ExtractLinks(const UiMsg& msg)
{
    std::vector<std::u16string> links;
    const std::u16string_view text(msg.text);
    for (const LinkSpan& link : FindLinks(text)) links.emplace_back(text.substr(link.start, link.length));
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
