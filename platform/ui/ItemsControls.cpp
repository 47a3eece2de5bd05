/*
 * Turns a list's items into the elements that show them. A change of the items or the selection
 * ends in the virtual RebuildItems, which builds a new presenter from the whole list instead of
 * patching the old one. ComboBox reduces the selected item to one line of text, while the list
 * views put an element for each item into a fresh panel and move reused elements over from the old
 * one.
 */
#include "platform/ui/ItemsControls.h"

#include <QPen>
#include <cstdint>

#include "platform/ui/Panel.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/VariableSizedWrapGrid.h"
#include "platform/ui/detail/ControlLook.h"
#include "platform/ui/detail/RenderContext.h"

namespace plat::ui {

Object ItemCollection::Normalise(Object o)
{
    if (auto* p = std::any_cast<std::shared_ptr<UIElement>>(&o)) return box_value(*p);
    // Copied into an owning string, the form ElementFor and ItemText test for. The pointer must
    // not be null.
    if (auto* s = std::any_cast<const char16_t*>(&o)) return Object(std::u16string(*s));
    return o;
}

ItemsControl::ItemsControl() : m_items([this] { RebuildItems(); })
{}

void ItemsControl::SelectedIndex(int v)
{
    // With three items, 2 stays 2, while 3 and -5 both become -1, no selection.
    v = (v >= 0 && static_cast<std::size_t>(v) < m_items.Size()) ? v : -1;
    if (v == m_selectedIndex) return;
    m_selectedIndex = v;
    // The rebuild comes before the event, so handlers see the new selection already shown.
    RebuildItems();
    m_selectionChanged.Raise(shared_from_this(), SelectionChangedEventArgs{});
}

Object ItemsControl::SelectedItem() const
{
    return m_selectedIndex >= 0 ? m_items.GetAt(static_cast<std::size_t>(m_selectedIndex)) : Object{};
}

// An item that is neither an element nor a string gets an empty TextBlock, so it still takes a
// place in the list.
std::shared_ptr<UIElement> ItemsControl::ElementFor(const Object& item) const
{
    if (auto e = as<UIElement>(item)) return e;
    auto t = make<TextBlock>();
    if (auto* s = std::any_cast<std::u16string>(&item)) t->Text(*s);
    return t;
}

std::optional<std::u16string> ItemText(const Object& item)
{
    if (auto* s = std::any_cast<std::u16string>(&item)) return *s;
    if (auto t = as<TextBlock>(item)) return t->Text();
    if (auto entry = as<ComboBoxItem>(item))
        if (auto* s = std::any_cast<std::u16string>(&entry->Content())) return *s;
    return std::nullopt;
}

ComboBox::ComboBox()
{
    SetDefaultChrome(kControlFill, kControlStroke, 1, 4, Thickness{12, 5, 32, 7}, kControlFillDark, kControlStrokeDark);
    MinHeight(32);
    MinWidth(64);
    HorizontalAlignment(ui::HorizontalAlignment::Left);
    VerticalAlignment(ui::VerticalAlignment::Top);
    VerticalContentAlignment(ui::VerticalAlignment::Center);
    RebuildItems();
}

void ComboBox::RebuildItems()
{
    // The closed box shows the selected item's text, or the placeholder.
    auto text = make<TextBlock>();
    const Object selected = SelectedItem();
    if (auto shown = ItemText(selected)) text->Text(*shown);
    else if (!selected.has_value()) {
        text->Text(m_placeholder);
        text->Foreground(make<SolidColorBrush>(kMuted));
    }
    SetPresenter(text);
}

void ComboBox::OnRenderOverlay(RenderContext& ctx)
{
    QPainter& p = ctx.Painter();
    // In a 120 by 32 box the arrow's centre is (102, 16), inside the 32 kept free by the right
    // padding.
    const double cx = m_renderSize.Width - 18, cy = m_renderSize.Height / 2;
    p.setPen(QPen(paint::ToQColor(kMuted), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(cx - 4, cy - 2), QPointF(cx, cy + 2), QPointF(cx + 4, cy - 2)}));
}

void ListViewBase::RebuildItems()
{
    std::shared_ptr<Panel> panel;
    if (Wraps()) {
        auto wrap = make<VariableSizedWrapGrid>();
        wrap->Orientation(Orientation::Horizontal);
        panel = wrap;
    } else {
        panel = make<StackPanel>();
    }
    for (const auto& item : Items()) {
        auto element = ElementFor(item);
        // An element already shown elsewhere cannot be adopted twice.
        if (element->Parent() && element->Parent() != Presenter().get()) continue;
        // Out of the old panel first, since an element has one parent.
        if (auto* old = dynamic_cast<Panel*>(element->Parent())) {
            std::uint32_t i = 0;
            if (old->Children().IndexOf(element, i)) old->Children().RemoveAt(i);
        }
        panel->Children().Append(element);
    }
    // Set last: the loop compares parents with the old presenter.
    SetPresenter(panel);
}

}  // namespace plat::ui
