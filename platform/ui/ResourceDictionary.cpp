/*
 * Finds resources by key through a dictionary's own entries and the dictionaries nested in it,
 * recursing with TryLookup. The other lookups are built on it, while insertion and removal touch
 * only the dictionary's own entries.
 */
#include "platform/ui/ResourceDictionary.h"

#include <stdexcept>

#include "platform/qt/QtText.h"
#include "platform/ui/Application.h"

namespace plat::ui {

Object ResourceDictionary::Lookup(const std::u16string& key) const
{
    return Lookup(key, Application::Current().RequestedTheme());
}

Object ResourceDictionary::Lookup(const std::u16string& key, ElementTheme theme) const
{
    Object out;
    if (!TryLookup(key, out, theme)) throw std::out_of_range("resource not found: " + qt::ToUtf8(key));
    return out;
}

// On a miss, out is left as it was.
bool ResourceDictionary::TryLookup(const std::u16string& key, Object& out, ElementTheme theme) const
{
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        out = it->second;
        return true;
    }
    for (auto it = m_merged.rbegin(); it != m_merged.rend(); ++it)
        if (*it && (*it)->TryLookup(key, out, theme)) return true;
    if (!m_themes.empty()) {
        // Default is resolved only here, so merged dictionaries above receive it unresolved.
        if (theme == ElementTheme::Default) theme = Application::Current().RequestedTheme();
        const std::u16string name = theme == ElementTheme::Dark ? u"Dark" : u"Light";
        auto it = m_themes.find(name);
        // "Default" stands in only for a missing theme dictionary, not for a key missing from one
        // that exists.
        if (it == m_themes.end()) it = m_themes.find(u"Default");
        if (it != m_themes.end() && it->second && it->second->TryLookup(key, out, theme)) return true;
    }
    return false;
}

bool ResourceDictionary::HasKey(const std::u16string& key) const
{
    Object ignored;
    return TryLookup(key, ignored);
}

void ResourceDictionary::InsertBoxed(const std::u16string& key, Object value)
{
    m_entries[key] = std::move(value);
}

bool ResourceDictionary::Remove(const std::u16string& key)
{
    // The key may still be found afterwards in a merged or theme dictionary.
    return m_entries.erase(key) > 0;
}

}  // namespace plat::ui
