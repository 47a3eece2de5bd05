#pragma once
// TextBlock: text laid out with the real font metrics (wrapping, trimming with
// an ellipsis, MaxLines, LineHeight, alignment), as plain Text or as Runs.
// The layout is cached per element, keyed by the text, the fonts and the width.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/FrameworkElement.h"
#include "platform/ui/TextProperties.h"

namespace plat::ui {

namespace text {
class LaidText;
}
class TextBlock;

class Inline : public DependencyObject {
protected:
    void Changed();

private:
    friend class InlineCollection;
    TextBlock* m_owner = nullptr;
};

class Run : public Inline {
public:
    std::u16string_view TypeName() const override { return u"Run"; }
    const std::u16string& Text() const { return m_text; }
    void Text(std::u16string v)
    {
        m_text = std::move(v);
        Changed();
    }
    ui::FontWeight FontWeight() const { return m_props.FontWeight.value_or(FontWeights::Normal); }
    void FontWeight(ui::FontWeight v)
    {
        m_props.FontWeight = v;
        Changed();
    }
    double FontSize() const { return m_props.FontSize.value_or(14); }
    void FontSize(double v)
    {
        m_props.FontSize = v;
        Changed();
    }
    ui::FontFamily FontFamily() const { return m_props.FontFamily.value_or(ui::FontFamily{}); }
    void FontFamily(ui::FontFamily v)
    {
        m_props.FontFamily = std::move(v);
        Changed();
    }
    std::shared_ptr<Brush> Foreground() const { return m_props.Foreground; }
    void Foreground(std::shared_ptr<Brush> v)
    {
        m_props.Foreground = std::move(v);
        Changed();
    }
    const InheritedTextProperties& OwnProperties() const { return m_props; }

private:
    std::u16string m_text;
    InheritedTextProperties m_props;
};

class LineBreak : public Inline {
public:
    std::u16string_view TypeName() const override { return u"LineBreak"; }
};

class InlineCollection {
public:
    explicit InlineCollection(TextBlock& owner) : m_owner(owner) {}
    void Append(std::shared_ptr<Inline> item);
    void Clear();
    std::size_t Size() const { return m_items.size(); }
    std::shared_ptr<Inline> GetAt(std::size_t i) const { return m_items.at(i); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    TextBlock& m_owner;
    std::vector<std::shared_ptr<Inline>> m_items;
};

class TextBlock : public FrameworkElement {
public:
    TextBlock();
    ~TextBlock() override;
    std::u16string_view TypeName() const override { return u"TextBlock"; }

    // With Runs, Text is their text joined (line breaks as "\n"). Setting Text
    // replaces the Runs.
    std::u16string Text() const;
    void Text(std::u16string value);
    InlineCollection& Inlines() { return m_inlines; }

    double FontSize() const { return m_props.FontSize.value_or(14); }
    void FontSize(double v)
    {
        m_props.FontSize = v;
        TextChanged();
    }
    ui::FontWeight FontWeight() const { return m_props.FontWeight.value_or(FontWeights::Normal); }
    void FontWeight(ui::FontWeight v)
    {
        m_props.FontWeight = v;
        TextChanged();
    }
    ui::FontFamily FontFamily() const { return m_props.FontFamily.value_or(ui::FontFamily{u"Segoe UI"}); }
    void FontFamily(ui::FontFamily v)
    {
        m_props.FontFamily = std::move(v);
        TextChanged();
    }
    std::shared_ptr<Brush> Foreground() const { return m_props.Foreground; }
    void Foreground(std::shared_ptr<Brush> v);
    ui::TextWrapping TextWrapping() const { return m_wrapping; }
    void TextWrapping(ui::TextWrapping v)
    {
        m_wrapping = v;
        TextChanged();
    }
    ui::TextTrimming TextTrimming() const { return m_trimming; }
    void TextTrimming(ui::TextTrimming v)
    {
        m_trimming = v;
        TextChanged();
    }
    int MaxLines() const { return m_maxLines; }
    void MaxLines(int v)
    {
        m_maxLines = v;
        TextChanged();
    }
    double LineHeight() const { return m_lineHeight; }
    void LineHeight(double v)
    {
        m_lineHeight = v;
        TextChanged();
    }
    ui::TextAlignment TextAlignment() const { return m_alignment; }
    void TextAlignment(ui::TextAlignment v)
    {
        m_alignment = v;
        InvalidateVisual();
    }
    ui::TextAlignment HorizontalTextAlignment() const { return m_alignment; }
    void HorizontalTextAlignment(ui::TextAlignment v) { TextAlignment(v); }
    bool IsTextSelectionEnabled() const { return m_selectable; }
    void IsTextSelectionEnabled(bool v) { m_selectable = v; }
    Thickness Padding() const { return m_padding; }
    void Padding(Thickness v)
    {
        m_padding = v;
        TextChanged();
    }
    double CharacterSpacing() const { return m_characterSpacing; }
    void CharacterSpacing(double v)
    {
        m_characterSpacing = v;
        TextChanged();
    }

    // Whether the last layout cut the text and drew an ellipsis.
    bool IsTextTrimmed() const;
    // The last layout (the text engine's laid text), or null: the selection
    // hits the lines as they are drawn.
    const text::LaidText* CurrentLayout() const;
    // Lines of the last layout (a trimmed line counts).
    int LineCountForTesting() const;
    // Units of the text the last layout was made from: a long text is laid
    // out only as far as its lines, height or single line let it show.
    int LaidLengthForTesting() const;
    // Whether the last layout kept its shaped glyphs for the paints after it.
    bool GlyphsKeptForTesting() const;
    // Units the trimmed line of the last layout shaped again: the ellipsis
    // alone where the line keeps its own glyphs up to the cut.
    int TrimmedLineShapedForTesting() const;
    // How many layouts the block has asked of the text engine.
    int LayoutsAskedForTesting() const;

    // Called by the inline collection and its Runs.
    void TextChanged();

protected:
    Size MeasureOverride(Size available) override;
    Size ArrangeOverride(Size finalSize) override;
    void OnRender(RenderContext& context) override;
    bool HitTestSelf(Point p) const override;

private:
    struct Cache;
    // Laid out for a box of that size (either may be infinite).
    const void* LayoutFor(double width, double height);

    std::u16string m_text;
    InlineCollection m_inlines;
    InheritedTextProperties m_props;
    ui::TextWrapping m_wrapping = ui::TextWrapping::NoWrap;
    ui::TextTrimming m_trimming = ui::TextTrimming::None;
    int m_maxLines = 0;
    double m_lineHeight = 0;
    ui::TextAlignment m_alignment = ui::TextAlignment::Left;
    bool m_selectable = false;
    Thickness m_padding{};
    double m_characterSpacing = 0;
    std::unique_ptr<Cache> m_cache;
    double m_drawWidth = 0;
};

}  // namespace plat::ui
