/*
 * Carries the element tree through invalidation, layout, painting and hit testing. Dirty flags
 * climb the parent chain; Measure and then Arrange clear them and skip work whose input has not
 * changed. Arrange settles the sizes, offsets and ink bounds that Render uses to place and cull
 * elements, and hit testing undoes the same offsets and transforms. The generation counter, the
 * hook and the damage container are plain globals shared by all trees and have no locking, so
 * calls belong on one thread.
 */
#include "platform/ui/UIElement.h"

#include <QImage>
#include <QTransform>
#include <cassert>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/ui/FrameworkElement.h"
#include "platform/ui/detail/RenderContext.h"
#include "platform/ui/detail/WindowImpl.h"

namespace plat::ui {

namespace {
// Grows with each visual change, so two equal readings mean that nothing was invalidated in
// between.
std::uint64_t g_visualGeneration = 1;
void (*g_visualHook)(UIElement&) = nullptr;
const UIElement* g_damageContainer = nullptr;

bool StrictlyInside(const UIElement& e, const UIElement* container)
{
    if (!container) return false;
    for (const UIElement* x = e.Parent(); x; x = x->Parent())
        if (x == container) return true;
    return false;
}

// Both types multiply row vectors, so the six values carry over in the same order, without
// transposing.
QTransform ToQTransform(const Matrix& m)
{
    return QTransform(m.M11, m.M12, m.M21, m.M22, m.OffsetX, m.OffsetY);
}

[[maybe_unused]] bool Finite(double v)
{
    return std::isfinite(v);
}
}  // namespace

// ---------------------------------------------------------------- shared objects

void SharedVisualObject::AddUser(const std::shared_ptr<UIElement>& element)
{
    if (!element) return;
    // Catches only a repeat of the latest user. An earlier one may be listed twice, which merely
    // notifies it twice.
    if (!m_users.empty() && m_users.back().lock() == element) return;
    // Expired users are swept out only when the list reaches the mark, which then moves to twice
    // the survivors, but at least 16. With 40 left the next sweep comes at 80, with 5 left at 16,
    // so adding stays cheap on average.
    if (m_users.size() >= m_pruneAt) {
        std::erase_if(m_users, [](const auto& w) { return w.expired(); });
        m_pruneAt = std::max<std::size_t>(16, m_users.size() * 2);
    }
    m_users.push_back(element);
}

void SharedVisualObject::NotifyChanged(bool affectsLayout)
{
    ++g_visualGeneration;
    for (auto& w : m_users)
        if (auto e = w.lock()) {
            if (affectsLayout) e->InvalidateMeasure();
            e->InvalidateVisual();
        }
}

// ---------------------------------------------------------------- UIElement

UIElement::~UIElement() = default;

const AttachedValues& UIElement::Attached() const
{
    // Elements without attached values share this one instance, so reading them allocates nothing.
    static const AttachedValues defaults;
    return m_attached ? *m_attached : defaults;
}

// The parent is invalidated when the reference is handed out, not when it is written through.
// Write at once and do not keep the reference, or a later change goes unnoticed.
AttachedValues& UIElement::MutableAttached()
{
    if (!m_attached) m_attached = std::make_unique<AttachedValues>();
    // Attached layout values change how the parent places this child.
    if (m_parent) m_parent->InvalidateMeasure();
    return *m_attached;
}

std::uint64_t UIElement::VisualGeneration()
{
    return g_visualGeneration;
}

void UIElement::Visibility(ui::Visibility value)
{
    if (m_visibility == value) return;
    m_visibility = value;
    InvalidateMeasure();
    InvalidateVisual();
}

void UIElement::Opacity(double value)
{
    if (m_opacity == value) return;
    m_opacity = value;
    InvalidateVisual();
}

void UIElement::RenderTransform(std::shared_ptr<Transform> value)
{
    // The record is created only for a first real transform. Setting null later empties the
    // transform but keeps the record and its origin.
    if (value && !m_transformed) m_transformed = std::make_unique<Transformed>();
    if (m_transformed) m_transformed->transform = std::move(value);
    // Registers this element with the transform, so that changing the transform's properties later
    // repaints it. The value has been moved from, hence the read through the getter.
    UseShared(RenderTransform());
    // Ink bounds of the ancestors depend on whether a child is transformed.
    InvalidateArrange();
    InvalidateVisual();
}

void UIElement::RenderTransformOrigin(Point value)
{
    if (!m_transformed) m_transformed = std::make_unique<Transformed>();
    m_transformed->origin = value;
    InvalidateVisual();
}

void UIElement::UseShared(const std::shared_ptr<SharedVisualObject>& object)
{
    // SharedFromThis needs an owning shared_ptr, so an element still in its constructor is not
    // registered as a user.
    if (object && !weak_from_this().expired()) object->AddUser(SharedFromThis());
    InvalidateVisual();
}

void UIElement::AttachChild(UIElement& child)
{
    // Attaching again to the same parent is allowed; moving to another needs a detach first. The
    // check precedes any change, so a throw leaves both elements as they were.
    if (child.m_parent && child.m_parent != this)
        throw std::invalid_argument("element is already the child of another element");
    child.m_parent = this;
    InvalidateMeasure();
    // What changes on screen is the child's place, not the container's look.
    child.InvalidateVisual();
}

void UIElement::DetachChild(UIElement& child)
{
    const bool wasChild = child.m_parent == this;
    // The area the child leaves is reported while it is still in the window.
    if (wasChild) child.InvalidateVisual();
    else InvalidateVisual();
    // The link is cut before the focus and unload calls below, so they find the child already
    // without a parent.
    if (wasChild) child.m_parent = nullptr;
    InvalidateMeasure();
    // A container being destroyed lets its children go without events: its
    // window is going away with it, or it left the tree before.
    if (wasChild && !weak_from_this().expired()) {
        focus::LeftTree(*this, child);
        FrameworkElement::RaiseUnloadedForSubtree(*this, child);
    }
}

bool UIElement::ReplaceChild(std::shared_ptr<UIElement>& slot, std::shared_ptr<UIElement> value)
{
    if (value == slot) return false;
    // This may throw, so it comes before the slot is touched: a refused child leaves the old one
    // in place.
    if (value) AttachChild(*value);
    // The slot holds the new child before the old one is let go (which may run a focus-loss handler).
    std::shared_ptr<UIElement> old = std::exchange(slot, std::move(value));
    if (old) DetachChild(*old);
    InvalidateMeasure();
    return true;
}

// Only sets flags; the work itself waits for the next layout pass.
void UIElement::InvalidateMeasure()
{
    // Walk the whole way up: a collapsed or culled subtree may hold stale flags.
    for (UIElement* e = this; e; e = e->m_parent) {
        e->m_measureDirty = true;
        e->m_arrangeDirty = true;
    }
}

// Also flags the descendants, which InvalidateMeasure leaves alone. Without that, a Measure with
// an unchanged available size would return their cached results.
void UIElement::InvalidateSubtreeMeasure()
{
    m_measureDirty = m_arrangeDirty = true;
    for (std::size_t i = 0, n = VisualChildCount(); i < n; ++i)
        if (UIElement* c = VisualChild(i)) c->InvalidateSubtreeMeasure();
    InvalidateMeasure();
}

void UIElement::InvalidateArrange()
{
    for (UIElement* e = this; e; e = e->m_parent) e->m_arrangeDirty = true;
}

void UIElement::InvalidateVisual()
{
    ++g_visualGeneration;
    for (UIElement* e = this; e; e = e->m_parent) e->m_visualDirty = true;
    // A change strictly inside the current damage container is not reported to the hook; a change
    // to the container itself still is.
    if (g_visualHook && !StrictlyInside(*this, g_damageContainer)) g_visualHook(*this);
}

// Scopes may nest: each one restores the container it found, so they must end in the reverse order
// of their creation.
UIElement::ContainedDamage::ContainedDamage(const UIElement& container) : m_previous(g_damageContainer)
{
    g_damageContainer = &container;
}

UIElement::ContainedDamage::~ContainedDamage()
{
    g_damageContainer = m_previous;
}

void UIElement::SetVisualInvalidatedHook(void (*hook)(UIElement&))
{
    g_visualHook = hook;
}

void UIElement::Measure(Size available)
{
    if (m_visibility == ui::Visibility::Collapsed) {
        // A collapsed element takes no space. Its children are not visited, so their flags can
        // stay set while its own is cleared.
        m_desiredSize = {};
        m_lastAvailable = available;
        m_measureDirty = false;
        return;
    }
    if (!m_measureDirty && m_everMeasured && available == m_lastAvailable) return;
    const Size previous = m_desiredSize;
    m_lastAvailable = available;
    m_everMeasured = true;
    m_desiredSize = MeasureCore(available);
    // The available size may be infinite, but the desired size must be finite, since parents add
    // it up and place by it.
    assert(Finite(m_desiredSize.Width) && Finite(m_desiredSize.Height));
    m_measureDirty = false;
    // A new desired size makes Arrange run even if the parent hands over the same rectangle as
    // before.
    if (previous != m_desiredSize) m_arrangeDirty = true;
}

void UIElement::Arrange(Rect finalRect)
{
    if (m_visibility == ui::Visibility::Collapsed) {
        m_lastFinalRect = finalRect;
        m_arrangeDirty = false;
        return;
    }
    // An element invalidated since its last Measure, or never measured, is measured here first.
    // The last available size is used again when there is one, else the size of the final
    // rectangle.
    if (m_measureDirty || !m_everMeasured)
        Measure(m_everMeasured ? m_lastAvailable : Size{finalRect.Width, finalRect.Height});
    if (!m_arrangeDirty && m_everArranged && finalRect == m_lastFinalRect) return;

    const Size previous = m_renderSize;
    const Point previousOffset = m_visualOffset;
    ArrangeCore(finalRect);
    m_lastFinalRect = finalRect;
    m_arrangeDirty = false;
    m_everArranged = true;
    // Has to follow ArrangeCore, because it reads the children's new offsets and ink bounds.
    UpdateInkBounds();
    if (previous != m_renderSize) OnRenderSizeChanged(previous, m_renderSize);
    // A pass that leaves size and offset as they were requests no repaint of its own.
    if (previous != m_renderSize || previousOffset != m_visualOffset) InvalidateVisual();
}

void UIElement::LayoutAsRoot(Size viewport)
{
    m_isLayoutRoot = true;
    // Remembered so that UpdateLayout can repeat the pass with the same size.
    m_rootViewport = viewport;
    Measure(viewport);
    Arrange({0, 0, viewport.Width, viewport.Height});
    // Raised last, when the whole tree has been arranged, so handlers see final sizes.
    FrameworkElement::RaisePendingSizeChanged();
}

void UIElement::UpdateLayout()
{
    // Layout always restarts from the top of the tree. If that element was never laid out as a
    // root, nothing happens.
    UIElement* root = this;
    while (root->m_parent) root = root->m_parent;
    if (root->m_isLayoutRoot) root->LayoutAsRoot(root->m_rootViewport);
}

Point UIElement::TransformToAncestor(Point p, const UIElement* ancestor) const
{
    // Each step leads from an element's coordinates to its parent's. The origin is a fraction of
    // the render size: in an element 100 wide with origin 0.5 and scale 2, x = 60 becomes 10, then
    // 20, then 70, and the offset is added last. With a null ancestor, or one not on the chain,
    // the walk ends in the root's parent space.
    for (const UIElement* e = this; e && e != ancestor; e = e->m_parent) {
        if (e->m_transformed && e->m_transformed->transform) {
            const double ox = e->m_transformed->origin.X * e->m_renderSize.Width;
            const double oy = e->m_transformed->origin.Y * e->m_renderSize.Height;
            const Matrix m = e->m_transformed->transform->Value();
            p = m.Transform({p.X - ox, p.Y - oy});
            p = {p.X + ox, p.Y + oy};
        }
        p = {p.X + e->m_visualOffset.X, p.Y + e->m_visualOffset.Y};
    }
    return p;
}

namespace {

QTransform LocalTransform(const UIElement& e)
{
    QTransform t;
    if (const auto rt = e.RenderTransform()) {
        const Point origin = e.RenderTransformOrigin();
        const double ox = origin.X * e.RenderSize().Width;
        const double oy = origin.Y * e.RenderSize().Height;
        // Qt applies the left factor first, so this matches the steps of TransformToAncestor:
        // origin to zero, transform, origin back, and the offset after that.
        t = QTransform::fromTranslate(-ox, -oy) * ToQTransform(rt->Value()) * QTransform::fromTranslate(ox, oy);
    }
    return t * QTransform::fromTranslate(e.VisualOffset().X, e.VisualOffset().Y);
}

// Whether r lies inside the box with rounded corners. Radii too large for the
// box only cut more away here than when drawn, so the answer errs towards no.
bool InsideRounded(const QRectF& r, const QRectF& box, const CornerRadius& radii)
{
    if (!box.contains(r)) return false;
    // A point matters only inside the square that holds a rounded corner, and there it must lie
    // within the radius. With radius 10 at (0, 0), the point (3, 3) is 7 and 7 from the centre, 98
    // against 100, and passes; (2, 2) gives 128 and fails.
    const auto inCorner = [](QPointF p, QPointF centre, double radius, bool inZone) {
        if (!inZone || radius <= 0) return true;
        const double dx = p.x() - centre.x(), dy = p.y() - centre.y();
        return dx * dx + dy * dy <= radius * radius;
    };
    const double tl = radii.TopLeft, tr = radii.TopRight, br = radii.BottomRight, bl = radii.BottomLeft;
    const QPointF a = r.topLeft(), b = r.topRight(), c = r.bottomRight(), d = r.bottomLeft();
    return inCorner(a, {box.left() + tl, box.top() + tl}, tl, a.x() < box.left() + tl && a.y() < box.top() + tl) &&
           inCorner(b, {box.right() - tr, box.top() + tr}, tr, b.x() > box.right() - tr && b.y() < box.top() + tr) &&
           inCorner(c, {box.right() - br, box.bottom() - br}, br,
                    c.x() > box.right() - br && c.y() > box.bottom() - br) &&
           inCorner(d, {box.left() + bl, box.bottom() - bl}, bl, d.x() < box.left() + bl && d.y() > box.bottom() - bl);
}

// Paints children into a layer, then fills the rounded clip with that layer,
// so that the clipped corners are antialiased (a clip path would leave them jagged).
template <class PaintChildren>
void PaintRoundedLayer(RenderContext& ctx, const QPainterPath& localClip, PaintChildren&& paintChildren)
{
    QPainter& p = ctx.Painter();
    const QTransform world = p.worldTransform();
    const QPainterPath devicePath = world.map(localClip);
    // The layer covers only the part of the clip that can show, in whole device pixels, which
    // keeps it small for a large element that is mostly scrolled away.
    const QRect deviceRect = devicePath.boundingRect().toAlignedRect().intersected(ctx.DeviceClip().toAlignedRect());
    if (deviceRect.isEmpty()) return;
    QImage layer(deviceRect.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // This painter starts at full opacity; the outer painter's opacity is applied once, when
        // the finished layer is drawn. The enclosing block ends the painter before the image is
        // used as a brush.
        QPainter lp(&layer);
        lp.setRenderHints(p.renderHints());
        // Shifts the device position of the layer's top left corner to pixel (0, 0): with the
        // layer at (300, 40), a child at device x = 310 lands in column 10.
        lp.setWorldTransform(world * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
        RenderContext layerCtx(lp);
        layerCtx.DeviceClip(QRectF(deviceRect).translated(-deviceRect.topLeft()));
        // Recorded places are in the frame's coordinates, so the shift of the layer has to be
        // added to the origin again.
        if (ctx.RecordsPlaces())
            layerCtx.RecordPlaces(ctx.Origin() + QPointF(deviceRect.topLeft()),
                                  ctx.Visible().intersected(devicePath.boundingRect().translated(ctx.Origin())));
        paintChildren(layerCtx);
        ctx.CountPainted(layerCtx.PaintedElements());
    }
    p.save();
    // The path is already in device coordinates, and the brush is moved to match, so layer pixels
    // land one to one without being resampled.
    p.resetTransform();
    QBrush brush(layer);
    brush.setTransform(QTransform::fromTranslate(deviceRect.x(), deviceRect.y()));
    paint::FillPath(p, devicePath, brush);
    p.restore();
}

}  // namespace

void UIElement::Render(RenderContext& ctx)
{
    m_visualDirty = false;
    if (m_visibility == ui::Visibility::Collapsed || m_opacity <= 0) {
        // Its change was reported with its old place, which this frame covers.
        if (ctx.RecordsPlaces()) m_paintedBounds = {};
        return;
    }

    QPainter& p = ctx.Painter();
    const QTransform saved = p.worldTransform();
    const double savedOpacity = p.opacity();
    // The element's own transform acts first, then the parent's, which the painter still holds.
    p.setWorldTransform(LocalTransform(*this) * saved);

    if (!m_inkUnbounded) {
        const QRectF ink(m_inkBounds.X, m_inkBounds.Y, m_inkBounds.Width, m_inkBounds.Height);
        // Ink wholly outside the clip skips the element with all its descendants. Elements whose
        // ink is unbounded cannot be judged this way and are painted.
        if (!p.worldTransform().mapRect(ink).intersects(ctx.DeviceClip())) {
            p.setWorldTransform(saved);
            return;
        }
    }
    ctx.CountPainted();
    // Children start from the painter's current opacity, so it multiplies down the tree: 0.5
    // within 0.5 paints at 0.25.
    p.setOpacity(savedOpacity * m_opacity * StateOpacity());
    OnRender(ctx);

    ChildClip clip = ClipForChildren();
    // The element's own clip takes precedence; the slot clip applies only without one, and has
    // square corners.
    if (!clip.Enabled && m_needsClipToSlot) clip = {true, m_slotClip, {}};
    auto paintChildren = [this](RenderContext& c) {
        for (std::size_t i = 0, n = VisualChildCount(); i < n; ++i)
            if (UIElement* child = VisualChild(i)) child->Render(c);
    };
    if (VisualChildCount() == 0) {
    } else if (!clip.Enabled) {
        paintChildren(ctx);
    } else {
        const QRectF local(clip.Bounds.X, clip.Bounds.Y, clip.Bounds.Width, clip.Bounds.Height);
        const QRectF savedClip = ctx.DeviceClip();
        const QRectF deviceClip = savedClip.intersected(p.worldTransform().mapRect(local));
        if (!deviceClip.isEmpty()) {
            // Children well inside the rounded corners (an avatar's initials, a
            // badge's number) are painted directly: no layer, nothing to clip.
            const auto inkInsideCorners = [&] {
                for (std::size_t i = 0, n = VisualChildCount(); i < n; ++i) {
                    const UIElement* c = VisualChild(i);
                    if (!c || c->m_visibility == ui::Visibility::Collapsed) continue;
                    // A child's ink bounds leave out its render transform, so a transformed child,
                    // or one with such a descendant, always takes the layer.
                    if (c->m_inkUnbounded || (c->m_transformed && c->m_transformed->transform)) return false;
                    const QRectF ink(c->m_visualOffset.X + c->m_inkBounds.X, c->m_visualOffset.Y + c->m_inkBounds.Y,
                                     c->m_inkBounds.Width, c->m_inkBounds.Height);
                    if (!InsideRounded(ink, local, clip.Radii)) return false;
                }
                return true;
            };
            if (!clip.Radii.IsZero() && inkInsideCorners()) {
                paintChildren(ctx);
            } else if (!clip.Radii.IsZero()) {
                PaintRoundedLayer(ctx, paint::RoundedRect(local, clip.Radii), paintChildren);
            } else {
                p.save();
                p.setClipRect(local, Qt::IntersectClip);
                // Culling relies on DeviceClip and recorded places on Visible, so both are
                // narrowed together with the painter's clip. All three must be put back before the
                // siblings are painted.
                ctx.DeviceClip(deviceClip);
                const QRectF savedVisible = ctx.Visible();
                ctx.Visible(savedVisible.intersected(p.worldTransform().mapRect(local).translated(ctx.Origin())));
                paintChildren(ctx);
                ctx.Visible(savedVisible);
                ctx.DeviceClip(savedClip);
                p.restore();
            }
        }
    }
    // Comes after the children's clip has been lifted, so the overlay lies on top of them and is
    // not cut by it.
    OnRenderOverlay(ctx);
    // Must follow the children, whose records it may read, and precede the restoring of the
    // transform, which it maps with.
    if (ctx.RecordsPlaces()) RecordPaintedBounds(ctx);
    p.setOpacity(savedOpacity);
    p.setWorldTransform(saved);
}

void UIElement::RecordPaintedBounds(RenderContext& ctx)
{
    const QTransform& world = ctx.Painter().worldTransform();
    QRectF placed;
    if (!m_inkUnbounded) {
        placed = world.mapRect(QRectF(m_inkBounds.X, m_inkBounds.Y, m_inkBounds.Width, m_inkBounds.Height));
        placed.translate(ctx.Origin());
    } else {
        // A transformed descendant: its own record says where it went.
        placed = world.mapRect(QRectF(0, 0, m_renderSize.Width, m_renderSize.Height)).translated(ctx.Origin());
        for (std::size_t i = 0, n = VisualChildCount(); i < n; ++i)
            if (const UIElement* c = VisualChild(i); c && c->m_paintedBounds.Width > 0 && c->m_paintedBounds.Height > 0)
                placed |= QRectF(c->m_paintedBounds.X, c->m_paintedBounds.Y, c->m_paintedBounds.Width,
                                 c->m_paintedBounds.Height);
    }
    // Antialiased edges and glyphs reach a little beyond the box.
    const QRectF shown = QRectF(placed.toAlignedRect().adjusted(-2, -2, 2, 2)).intersected(ctx.Visible());
    // A fully hidden element stores an empty rectangle, which the union in its parent then skips.
    m_paintedBounds = shown.isEmpty() ? Rect{} : Rect{shown.x(), shown.y(), shown.width(), shown.height()};
}

void UIElement::UpdateInkBounds()
{
    const Rect own{0, 0, m_renderSize.Width, m_renderSize.Height};
    m_inkUnbounded = false;
    m_inkBounds = own;
    // With a clip in force the children are not looked at, and the element's own box stands for
    // everything it paints.
    if (ClipForChildren().Enabled || m_needsClipToSlot) return;
    double l = own.X, t = own.Y, r = own.Right(), b = own.Bottom();
    for (std::size_t i = 0, n = VisualChildCount(); i < n; ++i) {
        UIElement* c = VisualChild(i);
        if (!c || c->m_visibility == ui::Visibility::Collapsed) continue;
        // A render transform can change without a layout pass, so a box computed here could go
        // stale. The flag passes up through the ancestors until one of them clips.
        if (c->m_inkUnbounded || (c->m_transformed && c->m_transformed->transform)) {
            m_inkUnbounded = true;
            return;
        }
        // The box grows to take in children that stick out: in a parent 10 wide, a child 20 wide
        // at offset -5 gives left -5, right 15 and width 20.
        l = std::min(l, c->m_visualOffset.X + c->m_inkBounds.X);
        t = std::min(t, c->m_visualOffset.Y + c->m_inkBounds.Y);
        r = std::max(r, c->m_visualOffset.X + c->m_inkBounds.Right());
        b = std::max(b, c->m_visualOffset.Y + c->m_inkBounds.Bottom());
    }
    m_inkBounds = {l, t, r - l, b - t};
}

UIElement* UIElement::HitTestInParent(Point p)
{
    if (m_visibility == ui::Visibility::Collapsed || !m_hitTestVisible) return nullptr;
    bool invertible = true;
    const QTransform inverse = LocalTransform(*this).inverted(&invertible);
    // A transform that flattens the element, such as a scale of 0, has no inverse, so no point can
    // hit it.
    if (!invertible) return nullptr;
    const QPointF local = inverse.map(QPointF(p.X, p.Y));
    return HitTest({local.x(), local.y()});
}

UIElement* UIElement::HitTest(Point p)
{
    // Checked here too, since a caller may start at this element without going through
    // HitTestInParent.
    if (m_visibility == ui::Visibility::Collapsed || !m_hitTestVisible) return nullptr;
    ChildClip clip = ClipForChildren();
    if (!clip.Enabled && m_needsClipToSlot) clip = {true, m_slotClip, {}};
    // The right and bottom edges are excluded, so a point on the border between two adjoining
    // boxes belongs to only one of them.
    const bool inClip = !clip.Enabled || (p.X >= clip.Bounds.X && p.Y >= clip.Bounds.Y && p.X < clip.Bounds.Right() &&
                                          p.Y < clip.Bounds.Bottom());
    if (inClip) {
        // Goes backwards, because later children are painted over earlier ones and the topmost
        // should be hit first. Testing before the decrement keeps the unsigned counter right with
        // no children.
        for (std::size_t i = VisualChildCount(); i-- > 0;)
            if (UIElement* child = VisualChild(i))
                if (UIElement* hit = child->HitTestInParent(p)) return hit;
    }
    // The clip limits only the children, so the element itself can still be hit outside it.
    return HitTestSelf(p) ? this : nullptr;
}

}  // namespace plat::ui
