/*
 * Computes the matrices of the render transforms and passes their changes on. Value builds a
 * matrix from the current properties, composing left to right with Then, and a change to a child
 * reaches its groups through weak back references.
 */
#include "platform/ui/Transform.h"

#include <cmath>
#include <numbers>

namespace plat::ui {

Matrix Matrix::Then(const Matrix& n) const
{
    return {M11 * n.M11 + M12 * n.M21,
            M11 * n.M12 + M12 * n.M22,
            M21 * n.M11 + M22 * n.M21,
            M21 * n.M12 + M22 * n.M22,
            OffsetX * n.M11 + OffsetY * n.M21 + n.OffsetX,
            OffsetX * n.M12 + OffsetY * n.M22 + n.OffsetY};
}

namespace {
Matrix Translate(double x, double y)
{
    return {1, 0, 0, 1, x, y};
}
Matrix Scale(double sx, double sy, double cx, double cy)
{
    // The centre goes to the origin and back, so it stays put: scaling by 2 about 10 takes 15 to
    // 5, 10 and then 20.
    return Translate(-cx, -cy).Then({sx, 0, 0, sy, 0, 0}).Then(Translate(cx, cy));
}
Matrix Rotate(double degrees, double cx, double cy)
{
    const double r = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    return Translate(-cx, -cy).Then({c, s, -s, c, 0, 0}).Then(Translate(cx, cy));
}
}  // namespace

Matrix TranslateTransform::Value() const
{
    return Translate(m_x, m_y);
}
Matrix ScaleTransform::Value() const
{
    return Scale(m_sx, m_sy, m_cx, m_cy);
}
Matrix RotateTransform::Value() const
{
    return Rotate(m_angle, m_cx, m_cy);
}
Matrix CompositeTransform::Value() const
{
    return Scale(m_sx, m_sy, m_cx, m_cy).Then(Rotate(m_rotation, m_cx, m_cy)).Then(Translate(m_tx, m_ty));
}

Matrix TransformGroup::Value() const
{
    Matrix m;
    for (const auto& child : m_children)
        if (child) m = m.Then(child->Value());
    return m;
}

void Transform::NotifyChanged(bool affectsLayout)
{
    SharedVisualObject::NotifyChanged(affectsLayout);
    // A group in turn notifies the groups that hold it, so a cycle of groups would recurse without
    // end.
    for (auto& weak : m_groups)
        if (auto group = weak.lock()) group->NotifyChanged(affectsLayout);
}

void TransformCollection::Append(std::shared_ptr<Transform> child)
{
    if (!child) return;
    // The owner must already be held by a shared_ptr; otherwise shared_from_this throws.
    child->m_groups.push_back(std::static_pointer_cast<TransformGroup>(m_owner.shared_from_this()));
    m_items.push_back(std::move(child));
    m_owner.NotifyChanged();
}

}  // namespace plat::ui
