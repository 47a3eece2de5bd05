#pragma once
// Render transforms: applied after layout, about the element's
// RenderTransformOrigin; they move pixels, never the layout.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/SharedVisualObject.h"

namespace plat::ui {

// Affine matrix mapping (x, y) to (M11 x + M21 y + OffsetX, M12 x + M22 y + OffsetY).
struct Matrix {
    double M11 = 1, M12 = 0, M21 = 0, M22 = 1, OffsetX = 0, OffsetY = 0;
    Point Transform(Point p) const { return {M11 * p.X + M21 * p.Y + OffsetX, M12 * p.X + M22 * p.Y + OffsetY}; }
    // this, then next.
    Matrix Then(const Matrix& next) const;
    bool IsIdentity() const { return *this == Matrix{}; }
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

class TransformGroup;

class Transform : public SharedVisualObject {
public:
    virtual ui::Matrix Value() const = 0;
    // A change also reaches the users of every group that holds this transform.
    void NotifyChanged(bool affectsLayout = false) override;

private:
    friend class TransformCollection;
    std::vector<std::weak_ptr<TransformGroup>> m_groups;
};

// The children of a TransformGroup, applied in order.
class TransformCollection {
public:
    explicit TransformCollection(TransformGroup& owner) : m_owner(owner) {}
    void Append(std::shared_ptr<Transform> child);
    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_items.size()); }
    const std::shared_ptr<Transform>& GetAt(std::uint32_t i) const { return m_items.at(i); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    TransformGroup& m_owner;
    std::vector<std::shared_ptr<Transform>> m_items;
};

// Its children one after the other: the first child's, then the second's...
// Each child stays a transform of its own, so a storyboard can animate it.
class TransformGroup : public Transform {
public:
    std::u16string_view TypeName() const override { return u"TransformGroup"; }
    TransformCollection& Children() { return m_children; }
    ui::Matrix Value() const override;

private:
    TransformCollection m_children{*this};
};

class TranslateTransform : public Transform {
public:
    std::u16string_view TypeName() const override { return u"TranslateTransform"; }
    double X() const { return m_x; }
    void X(double v)
    {
        m_x = v;
        NotifyChanged();
    }
    double Y() const { return m_y; }
    void Y(double v)
    {
        m_y = v;
        NotifyChanged();
    }
    ui::Matrix Value() const override;

private:
    double m_x = 0, m_y = 0;
};

class ScaleTransform : public Transform {
public:
    std::u16string_view TypeName() const override { return u"ScaleTransform"; }
    double ScaleX() const { return m_sx; }
    void ScaleX(double v)
    {
        m_sx = v;
        NotifyChanged();
    }
    double ScaleY() const { return m_sy; }
    void ScaleY(double v)
    {
        m_sy = v;
        NotifyChanged();
    }
    double CenterX() const { return m_cx; }
    void CenterX(double v)
    {
        m_cx = v;
        NotifyChanged();
    }
    double CenterY() const { return m_cy; }
    void CenterY(double v)
    {
        m_cy = v;
        NotifyChanged();
    }
    ui::Matrix Value() const override;

private:
    double m_sx = 1, m_sy = 1, m_cx = 0, m_cy = 0;
};

class RotateTransform : public Transform {
public:
    std::u16string_view TypeName() const override { return u"RotateTransform"; }
    double Angle() const { return m_angle; }
    void Angle(double v)
    {
        m_angle = v;
        NotifyChanged();
    }
    double CenterX() const { return m_cx; }
    void CenterX(double v)
    {
        m_cx = v;
        NotifyChanged();
    }
    double CenterY() const { return m_cy; }
    void CenterY(double v)
    {
        m_cy = v;
        NotifyChanged();
    }
    ui::Matrix Value() const override;

private:
    double m_angle = 0, m_cx = 0, m_cy = 0;
};

// Scale, then rotate, then translate, all about (CenterX, CenterY).
class CompositeTransform : public Transform {
public:
    std::u16string_view TypeName() const override { return u"CompositeTransform"; }
    double ScaleX() const { return m_sx; }
    void ScaleX(double v)
    {
        m_sx = v;
        NotifyChanged();
    }
    double ScaleY() const { return m_sy; }
    void ScaleY(double v)
    {
        m_sy = v;
        NotifyChanged();
    }
    double Rotation() const { return m_rotation; }
    void Rotation(double v)
    {
        m_rotation = v;
        NotifyChanged();
    }
    double TranslateX() const { return m_tx; }
    void TranslateX(double v)
    {
        m_tx = v;
        NotifyChanged();
    }
    double TranslateY() const { return m_ty; }
    void TranslateY(double v)
    {
        m_ty = v;
        NotifyChanged();
    }
    double CenterX() const { return m_cx; }
    void CenterX(double v)
    {
        m_cx = v;
        NotifyChanged();
    }
    double CenterY() const { return m_cy; }
    void CenterY(double v)
    {
        m_cy = v;
        NotifyChanged();
    }
    ui::Matrix Value() const override;

private:
    double m_sx = 1, m_sy = 1, m_rotation = 0, m_tx = 0, m_ty = 0, m_cx = 0, m_cy = 0;
};

}  // namespace plat::ui
