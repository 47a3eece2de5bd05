#pragma once
// Keyed resources (brushes, numbers, thicknesses, ...). A lookup searches the
// dictionary's own entries, then its merged dictionaries from last to first,
// then its theme dictionary for the requested theme ("Light"/"Dark", else "Default").
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DependencyObject.h"

namespace plat::ui {

class ResourceDictionary : public DependencyObject {
public:
    std::u16string_view TypeName() const override { return u"ResourceDictionary"; }

    // Throws std::out_of_range naming the key when it is not found.
    Object Lookup(const std::u16string& key) const;
    Object Lookup(const std::u16string& key, ElementTheme theme) const;
    bool TryLookup(const std::u16string& key, Object& out, ElementTheme theme = ElementTheme::Default) const;
    bool HasKey(const std::u16string& key) const;
    // Inserts or replaces. Tree objects are stored boxed as DependencyObject,
    // plain values (a Thickness, a double, text) as they are.
    template <class T>
    void Insert(const std::u16string& key, T value)
    {
        InsertBoxed(key, box_value(std::move(value)));
    }
    void InsertBoxed(const std::u16string& key, Object value);
    bool Remove(const std::u16string& key);
    std::size_t Size() const { return m_entries.size(); }

    std::vector<std::shared_ptr<ResourceDictionary>>& MergedDictionaries() { return m_merged; }
    // Keyed "Light", "Dark" or "Default".
    std::map<std::u16string, std::shared_ptr<ResourceDictionary>>& ThemeDictionaries() { return m_themes; }

private:
    std::map<std::u16string, Object> m_entries;
    std::vector<std::shared_ptr<ResourceDictionary>> m_merged;
    std::map<std::u16string, std::shared_ptr<ResourceDictionary>> m_themes;
};

}  // namespace plat::ui
