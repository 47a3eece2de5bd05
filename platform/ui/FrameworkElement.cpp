/*
 * Turns size, margin and alignment settings into a desired size, a position and a clip, and
 * delivers the SizeChanged and Unloaded events. MeasureCore runs first and leaves the unclipped
 * desired size for ArrangeCore, which uses it to decide what the content gets and whether it must
 * be clipped. Size changes are queued and raised later in a batch, while Unloaded is raised at
 * once from a list kept outside the elements. Both lists are globals holding weak references, so
 * neither keeps an element alive.
 */
#include "platform/ui/FrameworkElement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/ResourceDictionary.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui {

namespace {

// Elements whose size changed and who have listeners; one that dies before the batch is raised is
// skipped.
std::vector<std::weak_ptr<DependencyObject>> g_pendingSizeChanged;

// The few elements that listen to Unloaded, kept aside so that elements
// without a listener carry nothing and a detach costs nothing while none listens.
struct UnloadedListeners {
    std::weak_ptr<DependencyObject> element;
    // Identifies the element and is followed only while the weak reference still locks. A new
    // element can get a dead one's address, so lookups by key also check that the entry has not
    // expired.
    const FrameworkElement* key = nullptr;
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> handlers;
};
std::vector<UnloadedListeners> g_unloaded;

// The end of the Parent chain. For a subtree just cut off, this is the removed element itself,
// which is how its listeners are recognised.
const UIElement* TopOf(const UIElement& e)
{
    const UIElement* top = &e;
    while (top->Parent()) top = top->Parent();
    return top;
}

// Raises Unloaded on every listener whose tree now ends at `top`.
void RaiseUnloadedBelow(const UIElement* top)
{
    std::erase_if(g_unloaded, [](const UnloadedListeners& l) { return l.element.expired() || l.handlers.Empty(); });
    // Holds strong references and copies of the handlers, so a handler that drops an element or
    // edits g_unloaded cannot disturb the loop below.
    std::vector<std::pair<std::shared_ptr<DependencyObject>,
                          Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&>>>
        due;
    for (const UnloadedListeners& l : g_unloaded) {
        auto element = l.element.lock();
        if (element && TopOf(*l.key) == top) due.emplace_back(std::move(element), l.handlers);
    }
    // Handlers run after the search: they may change the tree and the listeners.
    for (auto& [element, handlers] : due) handlers.Raise(element, RoutedEventArgs{});
}

// The effective min/max of one axis: an explicit size pins both, clamped by Min/Max.
struct MinMax {
    double minWidth, maxWidth, minHeight, maxHeight;
};

// Min wins over Max, and both win over an explicit size. Width 200 with MaxWidth 150 gives 150 to
// 150; MinWidth 100 with MaxWidth 50 gives 100 to 100. An unset (NaN) size leaves the range from
// Min to Max open. The minimum never exceeds the maximum, as std::clamp in MeasureCore requires.
MinMax ComputeMinMax(double w, double h, double minW, double maxW, double minH, double maxH)
{
    MinMax m{};
    m.maxHeight = std::max(std::min(std::isnan(h) ? FrameworkElement::Infinity : h, maxH), minH);
    m.minHeight = std::max(std::min(m.maxHeight, std::isnan(h) ? 0.0 : h), minH);
    m.maxWidth = std::max(std::min(std::isnan(w) ? FrameworkElement::Infinity : w, maxW), minW);
    m.minWidth = std::max(std::min(m.maxWidth, std::isnan(w) ? 0.0 : w), minW);
    return m;
}

}  // namespace

void FrameworkElement::SetLayoutValue(double& field, double value)
{
    // NaN differs from itself, so setting Auto over Auto needs its own test or it would trigger a
    // new layout each time.
    if (field == value || (std::isnan(field) && std::isnan(value))) return;
    field = value;
    InvalidateMeasure();
}

void FrameworkElement::Margin(Thickness value)
{
    if (m_margin == value) return;
    m_margin = value;
    InvalidateMeasure();
}

void FrameworkElement::HorizontalAlignment(ui::HorizontalAlignment value)
{
    // MeasureCore does not read alignment, so a new arrange is enough.
    if (m_hAlign == value) return;
    m_hAlign = value;
    InvalidateArrange();
}

void FrameworkElement::VerticalAlignment(ui::VerticalAlignment value)
{
    if (m_vAlign == value) return;
    m_vAlign = value;
    InvalidateArrange();
}

FrameworkElement::Rare& FrameworkElement::MutableRare()
{
    if (!m_rare) m_rare = std::make_unique<Rare>();
    return *m_rare;
}

const std::u16string& FrameworkElement::Name() const
{
    static const std::u16string none;
    return m_rare ? m_rare->name : none;
}

void FrameworkElement::Name(std::u16string value)
{
    // Clearing a name that was never set must not allocate the Rare block.
    if (value.empty() && !m_rare) return;
    MutableRare().name = std::move(value);
}

const Object& FrameworkElement::Tag() const
{
    static const Object none;
    return m_rare ? m_rare->tag : none;
}

void FrameworkElement::Tag(Object value)
{
    if (!value.has_value() && !m_rare) return;
    MutableRare().tag = std::move(value);
}

ResourceDictionary& FrameworkElement::Resources()
{
    // Even a read creates the dictionary, after which HasResources is true; ask that first to
    // avoid the allocation.
    Rare& rare = MutableRare();
    if (!rare.resources) rare.resources = make<ResourceDictionary>();
    return *rare.resources;
}

void FrameworkElement::Resources(std::shared_ptr<ResourceDictionary> value)
{
    if (!value && !m_rare) return;
    MutableRare().resources = std::move(value);
}

void FrameworkElement::RequestedTheme(ElementTheme value)
{
    MutableRare().requestedTheme = value;
    InvalidateVisual();
}

// Walks the tree on each call and caches nothing, so moving an element to another parent needs no
// update here.
ElementTheme FrameworkElement::ActualTheme() const
{
    for (const UIElement* e = this; e; e = e->Parent())
        if (auto* fe = dynamic_cast<const FrameworkElement*>(e); fe && fe->RequestedTheme() != ElementTheme::Default)
            return fe->RequestedTheme();
    return Application::Current().RequestedTheme();
}

Size FrameworkElement::MeasureCore(Size available)
{
    const Thickness& m = m_margin;
    const double marginW = m.Left + m.Right, marginH = m.Top + m.Bottom;
    Size frame{std::max(0.0, available.Width - marginW), std::max(0.0, available.Height - marginH)};
    const MinMax mm = ComputeMinMax(m_width, m_height, m_minWidth, m_maxWidth, m_minHeight, m_maxHeight);
    frame.Width = std::clamp(frame.Width, mm.minWidth, mm.maxWidth);
    frame.Height = std::clamp(frame.Height, mm.minHeight, mm.maxHeight);

    Size desired = MeasureOverride(frame);
    desired.Width = std::max(desired.Width, mm.minWidth);
    desired.Height = std::max(desired.Height, mm.minHeight);
    // Saved before the maximum is applied, so that arranging can tell when content was cut. With
    // MaxWidth 100 and content wanting 140, this keeps 140 while the parent is told 100;
    // ArrangeCore then gives the content 140 and clips it to 100.
    m_unclippedDesired = desired;
    desired.Width = std::min(desired.Width, mm.maxWidth);
    desired.Height = std::min(desired.Height, mm.maxHeight);

    // Negative margins may shrink the wanted size, never below zero.
    Size withMargin{std::max(0.0, desired.Width + marginW), std::max(0.0, desired.Height + marginH)};
    // The parent is never told more than it offered; the excess shows up as a clip when arranging.
    if (std::isfinite(available.Width)) withMargin.Width = std::min(withMargin.Width, available.Width);
    if (std::isfinite(available.Height)) withMargin.Height = std::min(withMargin.Height, available.Height);
    return withMargin;
}

void FrameworkElement::ArrangeCore(Rect finalRect)
{
    const Thickness& m = m_margin;
    const Size client{std::max(0.0, finalRect.Width - m.Left - m.Right),
                      std::max(0.0, finalRect.Height - m.Top - m.Bottom)};
    Size arrangeSize = client;
    bool needsClip = false;

    // Pass 1: the size offered to the content, following alignment and the
    // unclipped wanted size.
    if (m_hAlign != ui::HorizontalAlignment::Stretch) arrangeSize.Width = m_unclippedDesired.Width;
    if (m_vAlign != ui::VerticalAlignment::Stretch) arrangeSize.Height = m_unclippedDesired.Height;
    // Content is never arranged smaller than it asked to be; it gets its full size and is clipped
    // instead.
    if (arrangeSize.Width < m_unclippedDesired.Width) {
        needsClip = true;
        arrangeSize.Width = m_unclippedDesired.Width;
    }
    if (arrangeSize.Height < m_unclippedDesired.Height) {
        needsClip = true;
        arrangeSize.Height = m_unclippedDesired.Height;
    }
    const MinMax mm = ComputeMinMax(m_width, m_height, m_minWidth, m_maxWidth, m_minHeight, m_maxHeight);
    // Limits stretching. With MaxWidth 100, content wanting 80 and a 300 wide slot, the content
    // gets 100 and pass 3 centres it at offset 100.
    const double maxW = std::max(m_unclippedDesired.Width, mm.maxWidth);
    if (maxW < arrangeSize.Width) {
        needsClip = true;
        arrangeSize.Width = maxW;
    }
    const double maxH = std::max(m_unclippedDesired.Height, mm.maxHeight);
    if (maxH < arrangeSize.Height) {
        needsClip = true;
        arrangeSize.Height = maxH;
    }

    // Pass 2: arrange the content.
    const Size ink = ArrangeOverride(arrangeSize);
    // The full size the content used, which may exceed both the maximum and the slot.
    m_renderSize = ink;
    const Size clipped{std::min(ink.Width, mm.maxWidth), std::min(ink.Height, mm.maxHeight)};
    needsClip |= clipped.Width < ink.Width || clipped.Height < ink.Height;
    needsClip |= client.Width < clipped.Width || client.Height < clipped.Height;

    // Pass 3: place it in the slot by alignment (Stretch centres what cannot stretch).
    auto h = m_hAlign;
    auto v = m_vAlign;
    // Oversized stretched content keeps its left or top edge visible; centring 140 in 100 would
    // start it at -20 and cut both sides.
    if (h == ui::HorizontalAlignment::Stretch && clipped.Width > client.Width) h = ui::HorizontalAlignment::Left;
    if (v == ui::VerticalAlignment::Stretch && clipped.Height > client.Height) v = ui::VerticalAlignment::Top;
    double dx = 0, dy = 0;
    if (h == ui::HorizontalAlignment::Center || h == ui::HorizontalAlignment::Stretch)
        dx = (client.Width - clipped.Width) / 2;
    else if (h == ui::HorizontalAlignment::Right) dx = client.Width - clipped.Width;
    if (v == ui::VerticalAlignment::Center || v == ui::VerticalAlignment::Stretch)
        dy = (client.Height - clipped.Height) / 2;
    else if (v == ui::VerticalAlignment::Bottom) dy = client.Height - clipped.Height;
    m_visualOffset = {finalRect.X + m.Left + dx, finalRect.Y + m.Top + dy};

    // Example for the clip: centred content 140 wide in a client width of 100 has dx = -20, so the
    // visible part runs from 20 to 120 in local coordinates.
    m_needsClipToSlot = needsClip;
    if (needsClip) {
        // The slot's client area, in local coordinates, within the max size.
        const double l = std::max(-dx, 0.0), t = std::max(-dy, 0.0);
        const double r = std::min(client.Width - dx, clipped.Width), b = std::min(client.Height - dy, clipped.Height);
        m_slotClip = {l, t, std::max(0.0, r - l), std::max(0.0, b - t)};
    }
}

void FrameworkElement::OnRenderSizeChanged(Size previous, Size now)
{
    // Only queued here, so that handlers do not run in the middle of a layout pass.
    if (!m_sizeChanged.Empty()) g_pendingSizeChanged.push_back(weak_from_this());
}

event_token FrameworkElement::Unloaded(RoutedEventHandler handler)
{
    auto it = std::find_if(g_unloaded.begin(), g_unloaded.end(),
                           [this](const UnloadedListeners& l) { return l.key == this && !l.element.expired(); });
    if (it == g_unloaded.end()) {
        g_unloaded.push_back({weak_from_this(), this, {}});
        // Taken again because push_back may have moved the vector's storage.
        it = g_unloaded.end() - 1;
    }
    return it->handlers.Add(std::move(handler));
}

// An entry left without handlers stays until the next RaiseUnloadedBelow sweeps it out.
void FrameworkElement::Unloaded(event_token token)
{
    for (UnloadedListeners& l : g_unloaded)
        if (l.key == this && !l.element.expired()) l.handlers.Remove(token);
}

void FrameworkElement::RaiseUnloadedForSubtree(const UIElement& formerParent, const UIElement& top)
{
    // The window is looked up from the former parent because the removed subtree's own link is
    // already cut. Leaving a tree that is in no window raises nothing.
    if (g_unloaded.empty() || !WindowOf(formerParent)) return;
    RaiseUnloadedBelow(&top);
}

void FrameworkElement::RaiseUnloadedForWindowRoot(const UIElement& root)
{
    if (!g_unloaded.empty()) RaiseUnloadedBelow(&root);
}

void FrameworkElement::RaisePendingSizeChanged()
{
    // Taken out first, so that changes queued by the handlers wait for the next call instead of
    // altering the list being walked.
    auto pending = std::move(g_pendingSizeChanged);
    g_pendingSizeChanged.clear();
    for (auto& w : pending) {
        auto obj = w.lock();
        auto* fe = dynamic_cast<FrameworkElement*>(obj.get());
        if (!fe) continue;
        // The previous size is the one last reported to listeners, not the one from the preceding
        // layout.
        fe->m_sizeChanged.Raise(obj, SizeChangedEventArgs{fe->m_reportedSize, fe->m_renderSize});
        fe->m_reportedSize = fe->m_renderSize;
    }
}

}  // namespace plat::ui
