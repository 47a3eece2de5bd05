/*
 * Keeps a value and its range for progress controls and turns them into a filled share from 0 to
 * 1. The setters store what they are given and ask for a repaint, while the rendering code reads
 * the share through Fraction(), so the range is applied only at painting.
 */
#pragma once
// Progress: ProgressBar and ProgressRing over RangeBase's value, minimum and
// maximum.
#include <algorithm>

#include "platform/ui/Control.h"

namespace plat::ui {

class RangeBase : public Control {
public:
    double Value() const { return m_value; }
    // The value is kept unclamped, so value, minimum and maximum can be set in any order.
    void Value(double v)
    {
        m_value = v;
        InvalidateVisual();
    }
    double Minimum() const { return m_min; }
    void Minimum(double v)
    {
        m_min = v;
        InvalidateVisual();
    }
    double Maximum() const { return m_max; }
    void Maximum(double v)
    {
        m_max = v;
        InvalidateVisual();
    }

protected:
    // A value of 30 between 20 and 60 gives 0.25. An empty or reversed range gives 0, which also
    // avoids dividing by zero.
    double Fraction() const { return m_max > m_min ? std::clamp((m_value - m_min) / (m_max - m_min), 0.0, 1.0) : 0; }

private:
    double m_value = 0, m_min = 0, m_max = 100;
};

class ProgressBar : public RangeBase {
public:
    std::u16string_view TypeName() const override { return u"ProgressBar"; }
    bool IsIndeterminate() const { return m_indeterminate; }
    void IsIndeterminate(bool v)
    {
        m_indeterminate = v;
        InvalidateVisual();
    }

protected:
    // Asks for no width of its own.
    Size MeasureOverride(Size) override { return {0, 4}; }
    void OnRender(RenderContext& context) override;

private:
    bool m_indeterminate = false;
};

class ProgressRing : public RangeBase {
public:
    std::u16string_view TypeName() const override { return u"ProgressRing"; }
    bool IsActive() const { return m_active; }
    void IsActive(bool v)
    {
        m_active = v;
        InvalidateVisual();
    }
    bool IsIndeterminate() const { return m_indeterminate; }
    void IsIndeterminate(bool v)
    {
        m_indeterminate = v;
        InvalidateVisual();
    }

protected:
    Size MeasureOverride(Size) override { return {32, 32}; }
    void OnRender(RenderContext& context) override;

private:
    bool m_active = true, m_indeterminate = true;
};

}  // namespace plat::ui
