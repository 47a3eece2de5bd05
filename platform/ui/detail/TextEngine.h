#pragma once
// Private to platform/ui: fonts (the client's Windows family names mapped to
// the fonts installed here) and text layout with wrapping, trimming and line
// heights, shared by TextBlock and the controls that show text.
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <vector>

#include "platform/ui/Types.h"

class QPainter;

namespace plat::ui::text {

// A QFont for a family, a size in device-independent pixels and a weight, with
// Chinese and colour-emoji fallbacks.
QFont MakeFont(const FontFamily& family, double sizePx, FontWeight weight);
// True for the icon families ("Segoe MDL2 Assets", "Segoe Fluent Icons").
bool IsIconFamily(const FontFamily& family);
// True for every family drawn with the installed icon font: the icon families
// above and the icon font named as itself.
bool DrawsWithIconFont(const FontFamily& family);
// The paint device whose resolution (96 dpi) all text is laid out for.
QPaintDevice* LayoutDevice();

struct FormatSpan {
    int start = 0, length = 0;
    QFont font;
    QColor color;
    bool hasColor = false;
};

struct LayoutRequest {
    QString text;  // '\n' already turned into line separators
    QFont font;
    std::vector<FormatSpan> spans;
    double maxWidth = 0;  // may be infinite
    bool wrap = false;
    TextTrimming trimming = TextTrimming::None;
    int maxLines = 0;  // 0: no limit
    double lineHeight = 0;  // 0: natural
};

// A laid-out paragraph. Lines carry their own vertical positions; the
// trimmed last line, when there is one, is a separate layout.
class LaidText {
public:
    static std::unique_ptr<LaidText> Layout(const LayoutRequest& request);
    Size Extent() const { return m_extent; }
    int LineCount() const { return m_lineCount; }
    bool Trimmed() const { return m_elided != nullptr; }
    // Draws at origin; each line is aligned within width.
    void Draw(QPainter& painter, QPointF origin, double width, TextAlignment alignment,
              const QColor& defaultColor) const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    std::unique_ptr<QTextLayout> m_elided;
    int m_lineCount = 0;  // lines of m_layout drawn (the elided line not counted)
    Size m_extent{};
};

}  // namespace plat::ui::text
