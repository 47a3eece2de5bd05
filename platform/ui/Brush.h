/*
 * Declares the paints that elements share: a solid colour and a linear gradient, both with an
 * opacity. A setter on a brush stores its value and then calls NotifyChanged, which is how a
 * change reaches the elements using it. Gradient stops are objects of their own, kept in a
 * collection that lives inside the gradient brush.
 */
#pragma once
// Brushes are shared: one SolidColorBrush may paint hundreds of elements, and
// recolouring it repaints all of them (the theme recolours its brushes that way).
#include <memory>
#include <vector>

#include "platform/ui/SharedVisualObject.h"

namespace plat::ui {

class Brush : public SharedVisualObject {
public:
    double Opacity() const { return m_opacity; }
    void Opacity(double value);

private:
    double m_opacity = 1;
};

class SolidColorBrush : public Brush {
public:
    SolidColorBrush() = default;
    explicit SolidColorBrush(ui::Color color) : m_color(color) {}
    std::u16string_view TypeName() const override { return u"SolidColorBrush"; }

    ui::Color Color() const { return m_color; }
    void Color(ui::Color value);

private:
    ui::Color m_color{};
};

class GradientStop : public DependencyObject {
public:
    GradientStop() = default;
    GradientStop(ui::Color color, double offset) : m_color(color), m_offset(offset) {}
    std::u16string_view TypeName() const override { return u"GradientStop"; }

    ui::Color Color() const { return m_color; }
    void Color(ui::Color value) { m_color = value; }
    double Offset() const { return m_offset; }
    void Offset(double value) { m_offset = value; }

private:
    ui::Color m_color{};
    double m_offset = 0;
};

class GradientStopCollection {
public:
    // Stops stay in the order they were appended; nothing here sorts them by offset or rejects a
    // null one.
    void Append(std::shared_ptr<GradientStop> stop) { m_stops.push_back(std::move(stop)); }
    void Clear() { m_stops.clear(); }
    std::size_t Size() const { return m_stops.size(); }
    // Bounds-checked: an index at or past Size() throws std::out_of_range. The returned pointer
    // shares the stop with the collection, so changing it changes the gradient's own stop.
    std::shared_ptr<GradientStop> GetAt(std::size_t i) const { return m_stops.at(i); }
    auto begin() const { return m_stops.begin(); }
    auto end() const { return m_stops.end(); }

private:
    std::vector<std::shared_ptr<GradientStop>> m_stops;
};

// Start and end points are relative to the painted box ((0,0) top-left, (1,1)
// bottom-right), the platform's default mapping mode.
class LinearGradientBrush : public Brush {
public:
    std::u16string_view TypeName() const override { return u"LinearGradientBrush"; }

    Point StartPoint() const { return m_start; }
    void StartPoint(Point value)
    {
        // Unlike the solid colour's setter, this one does not compare first, so setting the same
        // point again still notifies.
        m_start = value;
        NotifyChanged();
    }
    Point EndPoint() const { return m_end; }
    void EndPoint(Point value)
    {
        m_end = value;
        NotifyChanged();
    }
    // Hands out the collection itself, not a copy, so stops are appended in place. The reference
    // is valid only as long as the brush lives.
    GradientStopCollection& GradientStops() { return m_stops; }
    const GradientStopCollection& GradientStops() const { return m_stops; }

private:
    Point m_start{0, 0};
    // The defaults run the gradient along the diagonal: in a box of 200 by 100, from (0, 0) to
    // (200, 100). An end point of (0, 1) would make it run straight down instead.
    Point m_end{1, 1};
    GradientStopCollection m_stops;
};

}  // namespace plat::ui
