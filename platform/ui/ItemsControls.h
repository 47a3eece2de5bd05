/*
 * Keeps the items and the selection of a list apart from the way they are shown. ItemCollection
 * reports a change through one callback, which ItemsControl binds to RebuildItems, and a selection
 * change takes the same path before its event goes out. ComboBox implements RebuildItems itself;
 * ListViewBase does so for its two subclasses and asks them only whether to wrap. The first build
 * has to come from the constructor of a concrete class, because the virtual methods it needs are
 * still pure in the bases.
 */
#pragma once
// The item lists: ComboBox, ListView and GridView over one ItemsControl that
// keeps the items and the selection.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace plat::ui {

// Items of a list: elements or boxed strings, in order.
class ItemCollection {
public:
    // The callback must not be empty: the mutators call it untested, and an empty std::function
    // throws std::bad_function_call.
    explicit ItemCollection(std::function<void()> changed) : m_changed(std::move(changed)) {}
    void Append(Object item)
    {
        m_items.push_back(Normalise(std::move(item)));
        m_changed();
    }
    void InsertAt(std::size_t i, Object item)
    {
        // An index past the end is cut to the size, so InsertAt(9, x) on three items appends.
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(std::min(i, m_items.size())),
                       Normalise(std::move(item)));
        m_changed();
    }
    void RemoveAt(std::size_t i)
    {
        // The index must be below Size(): erase does not check it, unlike GetAt.
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
        m_changed();
    }
    void Clear()
    {
        m_items.clear();
        m_changed();
    }
    std::size_t Size() const { return m_items.size(); }
    // Throws std::out_of_range for a bad index. The reference holds only until the collection
    // changes.
    const Object& GetAt(std::size_t i) const { return m_items.at(i); }
    // Changing the collection inside a loop over it makes these iterators invalid.
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    static Object Normalise(Object o);
    std::vector<Object> m_items;
    std::function<void()> m_changed;
};

struct SelectionChangedEventArgs {};
struct ItemClickEventArgs {
    Object ClickedItem;
};
enum class ListViewSelectionMode { None, Single, Multiple, Extended };

class ItemsControl : public Control {
public:
    ItemsControl();
    ItemCollection& Items() { return m_items; }
    int SelectedIndex() const { return m_selectedIndex; }
    void SelectedIndex(int v);
    Object SelectedItem() const;
    using SelectionChangedHandler =
        std::function<void(const std::shared_ptr<DependencyObject>&, const SelectionChangedEventArgs&)>;
    event_token SelectionChanged(SelectionChangedHandler h) { return m_selectionChanged.Add(std::move(h)); }
    void SelectionChanged(event_token t) { m_selectionChanged.Remove(t); }

protected:
    // Runs after a change of the items, the selection or, in ComboBox, the placeholder. An
    // override must cope with an empty list, since the constructors call it before there are
    // items.
    virtual void RebuildItems() = 0;
    std::shared_ptr<UIElement> ElementFor(const Object& item) const;

private:
    ItemCollection m_items;
    // -1 stands for no selection; the setter stores an index only if it is in range at that
    // moment.
    int m_selectedIndex = -1;
    Event<const std::shared_ptr<DependencyObject>&, const SelectionChangedEventArgs&> m_selectionChanged;
};

// An entry of a ComboBox: its content is what the box shows, its Tag what the
// entry stands for.
class ComboBoxItem : public ContentControl {
public:
    std::u16string_view TypeName() const override { return u"ComboBoxItem"; }
};

// The text a list shows for an item: a string, a TextBlock's text or an
// entry's text content; nothing for other items.
std::optional<std::u16string> ItemText(const Object& item);

class ComboBox : public ItemsControl {
public:
    ComboBox();
    std::u16string_view TypeName() const override { return u"ComboBox"; }
    const std::u16string& PlaceholderText() const { return m_placeholder; }
    void PlaceholderText(std::u16string v)
    {
        m_placeholder = std::move(v);
        // The placeholder may be the text on show, so the presenter is built again.
        RebuildItems();
    }
    const Object& Header() const { return m_header; }
    void Header(Object v) { m_header = std::move(v); }

protected:
    void RebuildItems() override;
    void OnRenderOverlay(RenderContext& context) override;

private:
    std::u16string m_placeholder;
    Object m_header;
};

// ListView stacks its items vertically; GridView wraps them in rows.
class ListViewBase : public ItemsControl {
public:
    ListViewSelectionMode SelectionMode() const { return m_selectionMode; }
    void SelectionMode(ListViewSelectionMode v) { m_selectionMode = v; }
    bool IsItemClickEnabled() const { return m_itemClick; }
    void IsItemClickEnabled(bool v) { m_itemClick = v; }
    using ItemClickHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const ItemClickEventArgs&)>;
    event_token ItemClick(ItemClickHandler h) { return m_itemClickEvent.Add(std::move(h)); }
    void ItemClick(event_token t) { m_itemClickEvent.Remove(t); }
    // Raises the event whatever IsItemClickEnabled says; a caller that honours the flag has to
    // test it first.
    void RaiseItemClick(const Object& item) { m_itemClickEvent.Raise(shared_from_this(), ItemClickEventArgs{item}); }

protected:
    void RebuildItems() override;
    // Read by RebuildItems at each rebuild, so a subclass decides the panel without building it.
    virtual bool Wraps() const = 0;

private:
    ListViewSelectionMode m_selectionMode = ListViewSelectionMode::Single;
    bool m_itemClick = false;
    Event<const std::shared_ptr<DependencyObject>&, const ItemClickEventArgs&> m_itemClickEvent;
};

class ListView : public ListViewBase {
public:
    // Not possible one level up: in a ListViewBase constructor Wraps() would still be pure.
    ListView() { RebuildItems(); }
    std::u16string_view TypeName() const override { return u"ListView"; }

protected:
    bool Wraps() const override { return false; }
};

class GridView : public ListViewBase {
public:
    GridView() { RebuildItems(); }
    std::u16string_view TypeName() const override { return u"GridView"; }

protected:
    bool Wraps() const override { return true; }
};

}  // namespace plat::ui
