#pragma once
// FontIcon: one glyph of an icon font. Glyphs of "Segoe MDL2 Assets" (and
// "Segoe Fluent Icons") are mapped through one table to the Material Icons font
// that Debian ships; a code point missing from the table draws a visible
// placeholder box.
#include <optional>
#include <vector>

#include "platform/ui/FrameworkElement.h"
#include "platform/ui/TextProperties.h"

namespace plat::ui {

class FontIcon : public FrameworkElement {
public:
    std::u16string_view TypeName() const override { return u"FontIcon"; }

    const std::u16string& Glyph() const { return m_glyph; }
    void Glyph(std::u16string v)
    {
        m_glyph = std::move(v);
        InvalidateMeasure();
        InvalidateVisual();
    }
    double FontSize() const { return m_props.FontSize.value_or(20); }
    void FontSize(double v)
    {
        m_props.FontSize = v;
        InvalidateMeasure();
    }
    ui::FontFamily FontFamily() const { return m_props.FontFamily.value_or(ui::FontFamily{u"Segoe MDL2 Assets"}); }
    void FontFamily(ui::FontFamily v)
    {
        m_props.FontFamily = std::move(v);
        InvalidateMeasure();
    }
    ui::FontWeight FontWeight() const { return m_props.FontWeight.value_or(FontWeights::Normal); }
    void FontWeight(ui::FontWeight v)
    {
        m_props.FontWeight = v;
        InvalidateVisual();
    }
    std::shared_ptr<Brush> Foreground() const { return m_props.Foreground; }
    void Foreground(std::shared_ptr<Brush> v)
    {
        m_props.Foreground = std::move(v);
        UseShared(m_props.Foreground);
    }

    // The icon-font code point that stands in for an MDL2 code point.
    static std::optional<char32_t> MapGlyph(char32_t mdl2);
    // Every MDL2 code point the table maps.
    static std::vector<char32_t> MappedGlyphs();
    // Whether the installed icon font has a glyph for the mapped code point.
    static bool IconFontHasGlyph(char32_t iconCodePoint);

protected:
    Size MeasureOverride(Size available) override;
    void OnRender(RenderContext& context) override;
    bool HitTestSelf(Point p) const override;

private:
    std::u16string m_glyph;
    InheritedTextProperties m_props;
};

}  // namespace plat::ui
