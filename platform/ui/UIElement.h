#pragma once
// The base of the element tree: parent link, the two layout passes with their
// caches and upward invalidation, render properties, painting and hit testing.
#include <cstdint>
#include <memory>

#include "platform/ui/DependencyObject.h"
#include "platform/ui/Event.h"
#include "platform/ui/RoutedEvents.h"
#include "platform/ui/Transform.h"

namespace plat::ui {

class RenderContext;  // private to the renderer
class Brush;
struct InheritedTextProperties;

// The clip an element applies to its children (a rounded box or a viewport).
struct ChildClip {
    bool Enabled = false;
    Rect Bounds;
    CornerRadius Radii;
};

// Attached properties set on a child for its parent panel (or a service).
struct AttachedValues {
    int Row = 0, Column = 0, RowSpan = 1, ColumnSpan = 1;
    double Left = 0, Top = 0;
    int ZIndex = 0;
    int WrapRowSpan = 1, WrapColumnSpan = 1;
    Object ToolTip;
};

class UIElement : public DependencyObject {
public:
    ~UIElement() override;

    UIElement* Parent() const { return m_parent; }

    // --- render properties
    ui::Visibility Visibility() const { return m_visibility; }
    void Visibility(ui::Visibility value);
    double Opacity() const { return m_opacity; }
    void Opacity(double value);
    bool IsHitTestVisible() const { return m_hitTestVisible; }
    void IsHitTestVisible(bool value) { m_hitTestVisible = value; }
    std::shared_ptr<Transform> RenderTransform() const { return m_transformed ? m_transformed->transform : nullptr; }
    void RenderTransform(std::shared_ptr<Transform> value);
    Point RenderTransformOrigin() const { return m_transformed ? m_transformed->origin : Point{}; }
    void RenderTransformOrigin(Point value);

    // --- layout
    void Measure(Size availableSize);
    void Arrange(Rect finalRect);
    Size DesiredSize() const { return m_desiredSize; }
    Size RenderSize() const { return m_renderSize; }
    // Top-left corner in the parent's coordinates, as the last arrange placed it.
    Point VisualOffset() const { return m_visualOffset; }
    // The rectangle the parent offered in the last arrange.
    Rect LayoutSlot() const { return m_lastFinalRect; }
    void InvalidateMeasure();
    void InvalidateArrange();
    bool IsMeasureValid() const { return !m_measureDirty; }
    bool IsArrangeValid() const { return !m_arrangeDirty; }
    // Lays this element out as the root of a tree in a viewport of the given size.
    void LayoutAsRoot(Size viewport);
    // Brings the whole tree's layout up to date (at the root's last viewport).
    void UpdateLayout();

    // --- painting
    // Marks this element and its ancestors for repainting.
    void InvalidateVisual();
    bool IsVisualDirty() const { return m_visualDirty; }
    // Counts every visual invalidation of the process: a frame painted at an
    // older generation is stale.
    static std::uint64_t VisualGeneration();
    // Called after every visual invalidation with the element (the live window
    // records what must be repainted and schedules a frame).
    static void SetVisualInvalidatedHook(void (*hook)(UIElement&));
    // While alive, changes below `container` are not reported one by one:
    // the caller invalidates the container itself afterwards. For a scroll
    // viewer moving its content, whose rows only move inside its box.
    class ContainedDamage {
    public:
        explicit ContainedDamage(const UIElement& container);
        ~ContainedDamage();
        ContainedDamage(const ContainedDamage&) = delete;
        ContainedDamage& operator=(const ContainedDamage&) = delete;

    private:
        const UIElement* m_previous;
    };
    // Paints this element and its subtree, in the parent's coordinates.
    void Render(RenderContext& context);

    // --- tree walking and hit testing
    virtual std::size_t VisualChildCount() const { return 0; }
    virtual UIElement* VisualChild(std::size_t index) const { return nullptr; }
    // Maps a point from this element's coordinates to an ancestor's (or the
    // root's when ancestor is null).
    Point TransformToAncestor(Point p, const UIElement* ancestor = nullptr) const;
    // The topmost hit-testable element under p (p in this element's coordinates).
    UIElement* HitTest(Point p);

    // Attached properties (Grid.Row, Canvas.Left, ...): read them through the
    // owners' static functions. Attached() is empty defaults until one is set.
    const AttachedValues& Attached() const;
    AttachedValues& MutableAttached();

    // Text properties this element passes down to the text inside it (Controls).
    virtual const InheritedTextProperties* InheritableText() const { return nullptr; }
    // Re-measures every element below (after an inherited font property changed).
    void InvalidateSubtreeMeasure();

    // --- input (raised by the live window's router; see RoutedEvents.h)
#define PLAT_UI_ROUTED_EVENT(Name, Handler)    \
    event_token Name(Handler h)                \
    {                                          \
        return Input().Name.Add(std::move(h)); \
    }                                          \
    void Name(event_token t)                   \
    {                                          \
        if (m_input) m_input->Name.Remove(t);  \
    }
    PLAT_UI_ROUTED_EVENT(PointerEntered, PointerEventHandler)
    PLAT_UI_ROUTED_EVENT(PointerExited, PointerEventHandler)
    PLAT_UI_ROUTED_EVENT(PointerPressed, PointerEventHandler)
    PLAT_UI_ROUTED_EVENT(PointerMoved, PointerEventHandler)
    PLAT_UI_ROUTED_EVENT(PointerReleased, PointerEventHandler)
    PLAT_UI_ROUTED_EVENT(PointerCaptureLost, PointerEventHandler)
    PLAT_UI_ROUTED_EVENT(PointerWheelChanged, PointerEventHandler)
    PLAT_UI_ROUTED_EVENT(Tapped, TappedEventHandler)
    PLAT_UI_ROUTED_EVENT(DoubleTapped, TappedEventHandler)
    PLAT_UI_ROUTED_EVENT(RightTapped, TappedEventHandler)
    PLAT_UI_ROUTED_EVENT(PreviewKeyDown, KeyEventHandler)
    PLAT_UI_ROUTED_EVENT(KeyDown, KeyEventHandler)
    PLAT_UI_ROUTED_EVENT(KeyUp, KeyEventHandler)
    PLAT_UI_ROUTED_EVENT(CharacterReceived, CharacterReceivedHandler)
    PLAT_UI_ROUTED_EVENT(GotFocus, FocusEventHandler)
    PLAT_UI_ROUTED_EVENT(LostFocus, FocusEventHandler)
#undef PLAT_UI_ROUTED_EVENT
    std::shared_ptr<FlyoutBase> ContextFlyout() const
    {
        return m_input ? m_input->ContextFlyout : nullptr;
    }
    void ContextFlyout(std::shared_ptr<FlyoutBase> value)
    {
        // No menu where there was none needs no input record.
        if (value || m_input) Input().ContextFlyout = std::move(value);
    }
    ElementInput& Input()
    {
        if (!m_input) m_input = std::make_unique<ElementInput>();
        return *m_input;
    }
    ElementInput* InputIfAny() const
    {
        return m_input.get();
    }
    // Focus, pointer capture and scrolling into view work through the window
    // that shows the element (FocusManager.cpp, InputRouter.cpp, ScrollViewer).
    bool Focus(ui::FocusState state);
    ui::FocusState FocusState() const;
    bool CapturePointer(const ui::Pointer& pointer);
    void ReleasePointerCapture(const ui::Pointer& pointer);
    // Releases every pointer this element holds (there is one mouse pointer).
    void ReleasePointerCaptures();
    void StartBringIntoView();
    // The window's root for popups and dialogs (null while not in a window).
    std::shared_ptr<ui::XamlRoot> XamlRoot() const;

    // Everything the subtree may paint, in local coordinates, as of the last
    // arrange; unbounded when a transformed descendant makes it unknown.
    Rect InkBounds() const
    {
        return m_inkBounds;
    }
    bool InkUnbounded() const
    {
        return m_inkUnbounded;
    }
    // The window area where the live window last painted this subtree: its
    // old place while it moves, changes or leaves. Empty when not painted.
    Rect PaintedBounds() const
    {
        return m_paintedBounds;
    }

    // Whether nothing of the children is painted outside this element's box
    // (a scroll viewport, a rounded clip).
    bool ClipsChildren() const
    {
        return ClipForChildren().Enabled;
    }
    // Used by brushes and transforms; public so that they can reach it.
    std::shared_ptr<UIElement> SharedFromThis()
    {
        return std::static_pointer_cast<UIElement>(shared_from_this());
    }

protected:
    UIElement() = default;

    virtual Size MeasureCore(Size availableSize) = 0;
    // Returns the render size; sets m_visualOffset.
    virtual void ArrangeCore(Rect finalRect) = 0;
    // Draws the element itself (below its children), in local coordinates.
    virtual void OnRender(RenderContext& context)
    {}
    // Draws above the children (focus rings, scroll bars).
    virtual void OnRenderOverlay(RenderContext& context)
    {}
    virtual ChildClip ClipForChildren() const
    {
        return {};
    }
    // A factor on the element's opacity for its state (a disabled button is dimmed).
    virtual double StateOpacity() const
    {
        return 1;
    }
    // Whether the element itself (not its children) is hit at p.
    virtual bool HitTestSelf(Point p) const
    {
        return false;
    }
    virtual void OnRenderSizeChanged(Size previous, Size now)
    {}

    // Parent links are kept by the containers that own children.
    void AttachChild(UIElement& child);
    void DetachChild(UIElement& child);
    // Puts `value` in a single-child slot, detaching the old child and
    // attaching the new; false (and nothing done) when it is already there.
    bool ReplaceChild(std::shared_ptr<UIElement>& slot, std::shared_ptr<UIElement> value);
    // Registers this element as a user of a shared brush or transform.
    void UseShared(const std::shared_ptr<SharedVisualObject>& object);

    Size m_renderSize{};
    Point m_visualOffset{};
    // Set by arrange when the element is larger than its slot: paint is clipped to m_slotClip.
    bool m_needsClipToSlot = false;
    Rect m_slotClip{};

private:
    UIElement* m_parent = nullptr;
    ui::Visibility m_visibility = ui::Visibility::Visible;
    double m_opacity = 1;
    bool m_hitTestVisible = true;
    // Made when a transform or its origin is set: few elements move.
    struct Transformed {
        std::shared_ptr<Transform> transform;
        Point origin{};
    };
    std::unique_ptr<Transformed> m_transformed;

    Size m_desiredSize{};
    Size m_lastAvailable{};
    Rect m_lastFinalRect{};
    bool m_measureDirty = true;
    bool m_arrangeDirty = true;
    bool m_everMeasured = false;
    bool m_everArranged = false;
    bool m_visualDirty = true;
    Size m_rootViewport{};
    bool m_isLayoutRoot = false;

    // Everything the subtree may paint, in local coordinates; the renderer
    // skips subtrees whose ink lies outside the visible area.
    std::unique_ptr<AttachedValues> m_attached;
    std::unique_ptr<ElementInput> m_input;
    Rect m_inkBounds{};
    bool m_inkUnbounded = false;
    Rect m_paintedBounds{};

    void UpdateInkBounds();
    void RecordPaintedBounds(RenderContext& context);
    UIElement* HitTestInParent(Point p);
};

}  // namespace plat::ui
