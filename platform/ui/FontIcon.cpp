#include "platform/ui/FontIcon.h"

#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "platform/ui/detail/RenderContext.h"
#include "platform/ui/detail/TextEngine.h"

namespace plat::ui {

namespace {

// MDL2 code point -> Material Icons code point, with what the client shows.
struct IconMapping {
    char32_t mdl2;
    char32_t material;
};
constexpr IconMapping kIcons[] = {
    {0xE706, 0xE518},  // brightness (switch to light)     -> light_mode
    {0xE708, 0xE51C},  // quiet hours moon (switch to dark) -> dark_mode
    {0xE70F, 0xE3C9},  // edit                              -> edit
    {0xE710, 0xE145},  // add                               -> add
    {0xE711, 0xE5CD},  // cancel                            -> close
    {0xE714, 0xE04B},  // video                             -> videocam
    {0xE717, 0xE0B0},  // phone                             -> call
    {0xE71B, 0xE157},  // link                              -> link
    {0xE721, 0xE8B6},  // search                            -> search
    {0xE72A, 0xE154},  // forward                           -> forward
    {0xE72C, 0xE5D5},  // refresh (resend)                  -> refresh
    {0xE72E, 0xE897},  // lock (privacy)                    -> lock
    {0xE734, 0xE83A},  // star outline                      -> star_border
    {0xE735, 0xE838},  // star filled                       -> star
    {0xE739, 0xE835},  // empty check box                   -> check_box_outline_blank
    {0xE73E, 0xE5CA},  // check mark                        -> check
    {0xE74D, 0xE872},  // delete                            -> delete
    {0xE74E, 0xE161},  // save (backup)                     -> save
    {0xE762, 0xE162},  // select all (multi-select)         -> select_all
    {0xE767, 0xE050},  // volume (voice, audio settings)    -> volume_up
    {0xE76B, 0xE5CB},  // chevron left                      -> chevron_left
    {0xE76C, 0xE5CC},  // chevron right                     -> chevron_right
    {0xE774, 0xE894},  // globe (language)                  -> language
    {0xE778, 0xE0B1},  // hang up                           -> call_end
    {0xE77B, 0xE7FD},  // contact (account)                 -> person
    {0xE783, 0xE001},  // error (failed file)               -> error_outline
    {0xE790, 0xE40A},  // colour (appearance)               -> palette
    {0xE7A7, 0xE166},  // undo (revoke)                     -> undo
    {0xE7B3, 0xE8F4},  // eye (password hidden)             -> visibility
    {0xE7B8, 0xE2C7},  // package (archives)                -> folder
    {0xE7C3, 0xE24D},  // page (other files)                -> insert_drive_file
    {0xE7E7, 0xE7F4},  // ringer (notifications)            -> notifications
    {0xE7E8, 0xE879},  // power (leave group)               -> exit_to_app
    {0xE7ED, 0xE7F6},  // ringer silent (muted)             -> notifications_off
    {0xE7EF, 0xE8E8},  // admin (group owner)               -> verified_user
    {0xE82F, 0xE90F},  // lightbulb (AI assistant)          -> lightbulb_outline
    {0xE840, 0xF10D},  // pinned                            -> push_pin
    {0xE896, 0xE2C4},  // download (export)                 -> file_download
    {0xE8A5, 0xE873},  // document                          -> description
    {0xE8A9, 0xE8F0},  // view all (send one by one)        -> view_module
    {0xE8B7, 0xE2C7},  // folder (storage)                  -> folder
    {0xE8B9, 0xE3B6},  // photo album (merge images)        -> collections
    {0xE8BB, 0xE5CD},  // chrome close                      -> close
    {0xE8BD, 0xE0B7},  // message                           -> chat
    {0xE8C8, 0xE14D},  // copy                              -> content_copy
    {0xE8D6, 0xE3A1},  // audio file                        -> audiotrack
    {0xE8FA, 0xE7FE},  // add friend                        -> person_add
    {0xE8FB, 0xE876},  // accept                            -> done
    {0xE97A, 0xE15E},  // reply (quote)                     -> reply
    {0xEA39, 0xE000},  // error badge                       -> error
    {0xEB9F, 0xE3F4},  // picture file                      -> image
    {0xED1A, 0xE8F5},  // hide (password shown)             -> visibility_off
};

std::u32string Decode(std::u16string_view s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        out += c;
    }
    return out;
}

// The icon font's glyph outlines, taken at one size and scaled to each icon's
// size when drawn. Drawn as text instead, every size of icon on a screen
// loads a font engine of its own (a face set-up and a fontconfig match) and
// lays its glyph out; the outlines need one engine for all of them.
class IconOutlines {
public:
    struct Outline {
        QPainterPath path;  // in pixels at kSize, the baseline's origin at 0
        double advance = 0;
    };

    static IconOutlines& Get()
    {
        // One per painting thread, as fonts are, and never destroyed: a font
        // let go after the application's font cache is gone would reach freed engines.
        thread_local auto& outlines = *new IconOutlines;
        return outlines;
    }

    // The glyph's outline, or null when the icon font is missing or lacks it.
    const Outline* Find(char32_t code)
    {
        if (!m_font.isValid()) return nullptr;
        auto it = m_outlines.find(code);
        if (it == m_outlines.end()) {
            std::optional<Outline> outline;
            const QList<quint32> glyphs = m_font.glyphIndexesForString(QString::fromUcs4(&code, 1));
            if (glyphs.size() == 1 && glyphs.front() != 0) {
                const QList<QPointF> advances = m_font.advancesForGlyphIndexes(glyphs);
                outline = Outline{m_font.pathForGlyph(glyphs.front()), advances.isEmpty() ? 0 : advances.front().x()};
            }
            it = m_outlines.emplace(code, std::move(outline)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

    static constexpr double kSize = 64;
    double Ascent() const { return m_font.ascent(); }
    double Descent() const { return m_font.descent(); }

private:
    IconOutlines()
    {
        QFont request = text::MakeFont(ui::FontFamily{u"Segoe MDL2 Assets"}, kSize, FontWeights::Normal);
        // The icon font alone: no fallback fonts to look up for a raw font.
        request.setStyleStrategy(QFont::StyleStrategy(request.styleStrategy() | QFont::NoFontMerging));
        QRawFont font = QRawFont::fromFont(request);
        // Only the icon font itself: a stand-in family would draw other shapes.
        if (font.isValid() && font.familyName().contains(QLatin1String("Material"))) m_font = font;
    }

    QRawFont m_font;
    std::unordered_map<char32_t, std::optional<Outline>> m_outlines;
};

QColor ForegroundColor(const ResolvedText& r)
{
    if (auto* s = dynamic_cast<const SolidColorBrush*>(r.Foreground.get()))
        return paint::ToQColor(s->Color(), s->Opacity());
    return r.Dark ? QColor(255, 255, 255) : QColor(0, 0, 0, 228);
}

}  // namespace

std::optional<char32_t> FontIcon::MapGlyph(char32_t mdl2)
{
    for (const auto& m : kIcons)
        if (m.mdl2 == mdl2) return m.material;
    return std::nullopt;
}

std::vector<char32_t> FontIcon::MappedGlyphs()
{
    std::vector<char32_t> out;
    for (const auto& m : kIcons) out.push_back(m.mdl2);
    return out;
}

bool FontIcon::IconFontHasGlyph(char32_t code)
{
    return IconOutlines::Get().Find(code) != nullptr;
}

Size FontIcon::MeasureOverride(Size)
{
    // Icon glyphs sit in an em square.
    const double size = ResolveText(*this, m_props, 20).FontSize;
    const std::size_t count = std::max<std::size_t>(1, Decode(m_glyph).size());
    return {size * static_cast<double>(count), size};
}

void FontIcon::OnRender(RenderContext& ctx)
{
    const ResolvedText r = ResolveText(*this, m_props, 20);
    const ui::FontFamily family = m_props.FontFamily.value_or(ui::FontFamily{u"Segoe MDL2 Assets"});
    QPainter& p = ctx.Painter();
    const QColor color = ForegroundColor(r);
    const double em = r.FontSize;
    const std::u32string glyphs = Decode(m_glyph);
    // The glyphs sit in the middle of a box larger than they are (a stretched
    // or sized icon), as on the platform.
    double x = (m_renderSize.Width - em * static_cast<double>(std::max<std::size_t>(1, glyphs.size()))) / 2;
    const double y = (m_renderSize.Height - em) / 2;
    for (char32_t c : glyphs) {
        const QRectF box(x, y, em, em);
        x += em;
        char32_t code = c;
        if (text::IsIconFamily(family)) {
            auto mapped = MapGlyph(c);
            if (!mapped) {
                // Unmapped: an outlined box with a cross, plainly visible.
                p.setPen(QPen(color, std::max(1.0, em / 12)));
                p.setBrush(Qt::NoBrush);
                const QRectF b = box.adjusted(em * 0.15, em * 0.15, -em * 0.15, -em * 0.15);
                p.drawRect(b);
                p.drawLine(b.topLeft(), b.bottomRight());
                p.drawLine(b.topRight(), b.bottomLeft());
                continue;
            }
            code = *mapped;
        }
        // A bold icon is emboldened by the font engine, as text would be.
        const IconOutlines::Outline* outline =
            text::DrawsWithIconFont(family) && r.FontWeight.Weight < 700 ? IconOutlines::Get().Find(code) : nullptr;
        if (outline) {
            const IconOutlines& outlines = IconOutlines::Get();
            // Placed as the text would be: its advance and line centred in
            // the box, on a whole-pixel origin as the font engine's glyphs are.
            const double scale = em / IconOutlines::kSize;
            const double ascent = outlines.Ascent() * scale;
            const double descent = outlines.Descent() * scale;
            const QPointF origin(std::round(box.left() + (box.width() - outline->advance * scale) / 2),
                                 std::round(box.top() + (box.height() - (ascent + descent)) / 2 + ascent));
            p.save();
            p.translate(origin);
            p.scale(scale, scale);
            p.fillPath(outline->path, color);
            p.restore();
            continue;
        }
        const QFont font = text::MakeFont(family, em, r.FontWeight);
        p.setFont(font);
        p.setPen(color);
        p.drawText(box, Qt::AlignCenter, QString::fromUcs4(&code, 1));
    }
}

bool FontIcon::HitTestSelf(Point p) const
{
    return p.X >= 0 && p.Y >= 0 && p.X < m_renderSize.Width && p.Y < m_renderSize.Height;
}

}  // namespace plat::ui
