/*
 * Holds a picture source and a stretch mode, and asks for a new measure when either changes;
 * measuring, arranging and drawing all derive their sizes from Fit.
 */
#pragma once
// Image: shows an ImageSource scaled by Stretch (Uniform by default).
#include "platform/ui/BitmapImage.h"
#include "platform/ui/FrameworkElement.h"

namespace plat::ui {

class Image : public FrameworkElement {
public:
    std::u16string_view TypeName() const override { return u"Image"; }
    std::shared_ptr<ImageSource> Source() const { return m_source; }
    void Source(std::shared_ptr<ImageSource> v);
    ui::Stretch Stretch() const { return m_stretch; }
    void Stretch(ui::Stretch v)
    {
        m_stretch = v;
        InvalidateMeasure();
    }

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;
    void OnRender(RenderContext& context) override;
    bool HitTestSelf(Point p) const override;

private:
    Size Natural() const;
    Size Fit(Size box) const;
    // Differs from Fit only for UniformToFill: a 200x100 picture in a 100x100 box fits at 200x100
    // but occupies 100x100.
    Size Occupied(Size box) const;
    std::shared_ptr<ImageSource> m_source;
    ui::Stretch m_stretch = ui::Stretch::Uniform;
};

}  // namespace plat::ui
