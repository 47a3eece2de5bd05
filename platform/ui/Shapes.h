#pragma once
// Shapes: Rectangle, Ellipse and Path (with the geometry mini-language:
// M L H V C S Q T A Z, upper case absolute, lower case relative, F0/F1 fill rule).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Brush.h"
#include "platform/ui/FrameworkElement.h"

namespace plat::ui {

// How an open figure's ends and a stroke's corners are drawn; the platform's
// defaults are flat ends and mitred corners.
enum class PenLineCap { Flat, Square, Round, Triangle };
enum class PenLineJoin { Miter, Bevel, Round };

class Geometry : public DependencyObject {
public:
    std::u16string_view TypeName() const override { return u"Geometry"; }
    // One drawing command with absolute coordinates: 'M', 'L', 'C' (three
    // points), 'Q' (two points), 'Z'. Arcs are converted to cubic curves.
    struct Command {
        char op;
        Point p[3];
    };
    // Throws std::invalid_argument naming the position of a syntax error.
    static std::shared_ptr<Geometry> Parse(std::u16string_view data);
    const std::vector<Command>& Commands() const { return m_commands; }
    bool NonZeroFill() const { return m_nonZero; }
    Rect Bounds() const;

private:
    std::vector<Command> m_commands;
    bool m_nonZero = false;
};

class Shape : public FrameworkElement {
public:
    std::shared_ptr<Brush> Fill() const { return m_fill; }
    void Fill(std::shared_ptr<Brush> v)
    {
        m_fill = std::move(v);
        UseShared(m_fill);
    }
    std::shared_ptr<Brush> Stroke() const { return m_stroke; }
    void Stroke(std::shared_ptr<Brush> v)
    {
        m_stroke = std::move(v);
        UseShared(m_stroke);
    }
    double StrokeThickness() const { return m_strokeThickness; }
    void StrokeThickness(double v)
    {
        m_strokeThickness = v;
        InvalidateMeasure();
    }
    ui::Stretch Stretch() const { return m_stretch; }
    void Stretch(ui::Stretch v)
    {
        m_stretch = v;
        InvalidateMeasure();
    }
    PenLineCap StrokeStartLineCap() const { return m_startCap; }
    void StrokeStartLineCap(PenLineCap v)
    {
        m_startCap = v;
        InvalidateVisual();
    }
    PenLineCap StrokeEndLineCap() const { return m_endCap; }
    void StrokeEndLineCap(PenLineCap v)
    {
        m_endCap = v;
        InvalidateVisual();
    }
    PenLineJoin StrokeLineJoin() const { return m_join; }
    void StrokeLineJoin(PenLineJoin v)
    {
        m_join = v;
        InvalidateVisual();
    }

protected:
    bool HitTestSelf(Point p) const override;
    std::shared_ptr<Brush> m_fill, m_stroke;
    double m_strokeThickness = 1;
    ui::Stretch m_stretch = ui::Stretch::Fill;
    PenLineCap m_startCap = PenLineCap::Flat, m_endCap = PenLineCap::Flat;
    PenLineJoin m_join = PenLineJoin::Miter;
};

class Rectangle : public Shape {
public:
    std::u16string_view TypeName() const override { return u"Rectangle"; }
    double RadiusX() const { return m_rx; }
    void RadiusX(double v)
    {
        m_rx = v;
        InvalidateVisual();
    }
    double RadiusY() const { return m_ry; }
    void RadiusY(double v)
    {
        m_ry = v;
        InvalidateVisual();
    }

protected:
    Size MeasureOverride(Size) override { return {}; }
    void OnRender(RenderContext& context) override;

private:
    double m_rx = 0, m_ry = 0;
};

class Ellipse : public Shape {
public:
    std::u16string_view TypeName() const override { return u"Ellipse"; }

protected:
    Size MeasureOverride(Size) override { return {}; }
    void OnRender(RenderContext& context) override;
};

class Path : public Shape {
public:
    Path() { m_stretch = ui::Stretch::None; }
    std::u16string_view TypeName() const override { return u"Path"; }
    std::shared_ptr<Geometry> Data() const { return m_data; }
    void Data(std::shared_ptr<Geometry> v)
    {
        m_data = std::move(v);
        InvalidateMeasure();
        InvalidateVisual();
    }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;
    void OnRender(RenderContext& context) override;

private:
    // Geometry to local coordinates, as Stretch asks.
    void ComputeFit(Size box, double& sx, double& sy, double& dx, double& dy) const;
    std::shared_ptr<Geometry> m_data;
};

}  // namespace plat::ui
