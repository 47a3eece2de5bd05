/*
 * Turns attribute values, held either as an object or as text, into the typed values that elements
 * take. Converters such as Num, Thick and BoolOf first take v.Value when it already holds exactly
 * the wanted type and otherwise parse v.Text; text they cannot read ends in BadValue. Lists of
 * numbers pass through Numbers, which wraps each piece with Txt and hands it to Num, so single
 * numbers and lists accept the same spellings. Named choices go through EnumOf with a table for
 * each type.
 */
#include "platform/ui/detail/XamlValues.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/qt/QtText.h"
#include "platform/ui/Brush.h"
#include "platform/ui/FrameworkElement.h"

namespace plat::ui::detail::xaml {

namespace {

std::string Narrow(const std::u16string& s)
{
    return qt::ToUtf8(s);
}

// Splits at commas and spaces. A run of separators counts as one because empty pieces are dropped:
// in "4, 8" the comma flushes 4, the space finds nothing to flush, and the end flushes 8. Empty
// text gives an empty list, so callers must check the count.
std::vector<double> Numbers(const std::u16string& text)
{
    std::vector<double> out;
    std::u16string cur;
    auto flush = [&] {
        if (!cur.empty()) out.push_back(Num(Txt(cur)));
        cur.clear();
    };
    for (char16_t c : text) {
        if (c == u',' || c == u' ') flush();
        else cur += c;
    }
    // The last number has no separator after it, so it is still waiting in cur.
    flush();
    return out;
}

// Reads a colour name, matched with its exact case, or hex digits after '#'. Returns nullopt
// instead of throwing and leaves the error to ColorOf.
std::optional<Color> ParseColor(const std::u16string& text)
{
    static const std::map<std::u16string, Color> named = {{u"Transparent", Colors::Transparent},
                                                          {u"Black", Colors::Black},
                                                          {u"White", Colors::White},
                                                          {u"Red", Colors::Red},
                                                          {u"Gray", Colors::Gray},
                                                          {u"Green", Color{255, 0, 128, 0}},
                                                          {u"Blue", Color{255, 0, 0, 255}},
                                                          {u"Orange", Color{255, 255, 165, 0}}};
    if (auto it = named.find(text); it != named.end()) return it->second;
    if (text.empty() || text[0] != u'#') return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        int d = (c >= u'0' && c <= u'9')   ? c - u'0'
                : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                           : -1;
        if (d < 0) return std::nullopt;
        // Digits beyond eight push the earliest ones out of the 32 bits, which does no harm
        // because the length checks below reject such text.
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    auto byte = [&](int shift) { return static_cast<std::uint8_t>((value >> shift) & 0xFF); };
    // Six digits carry no alpha and come out opaque; eight begin with it. "#80FF0000" gives alpha
    // 128, red 255, green 0 and blue 0.
    if (text.size() == 7) return Color{255, byte(16), byte(8), byte(0)};
    if (text.size() == 9) return Color{byte(24), byte(16), byte(8), byte(0)};
    return std::nullopt;
}

}  // namespace

V Txt(const std::u16string& s)
{
    return V{s, Object{}, 0};
}

double Num(const V& v)
{
    // The cast matches the stored type exactly: an int in Value is not taken as a double, and the
    // text is read instead.
    if (auto* d = std::any_cast<double>(&v.Value)) return *d;
    const std::string s = Narrow(v.Text);
    if (s == "Auto" || s == "NaN") return FrameworkElement::Auto;
    if (s == "Infinity") return FrameworkElement::Infinity;
    try {
        std::size_t used = 0;
        const double d = std::stod(s, &used);
        // std::stod stops quietly at the first character it can't use. For "12px" it reports 2
        // characters used out of 4, so the text is refused rather than read as 12.
        if (used != s.size()) throw BadValue{};
        return d;
    } catch (const std::logic_error&) {
        throw BadValue{};
    }
}

// Accepts one, two or four numbers; three, or none from empty text, throw BadValue.
Thickness Thick(const V& v)
{
    if (auto* t = std::any_cast<Thickness>(&v.Value)) return *t;
    const auto n = Numbers(v.Text);
    if (n.size() == 1) return Thickness{n[0]};
    if (n.size() == 2) return Thickness{n[0], n[1]};
    if (n.size() == 4) return Thickness{n[0], n[1], n[2], n[3]};
    throw BadValue{};
}

// Unlike Thick, this has no two-number form.
CornerRadius Corner(const V& v)
{
    if (auto* t = std::any_cast<CornerRadius>(&v.Value)) return *t;
    const auto n = Numbers(v.Text);
    if (n.size() == 1) return CornerRadius{n[0]};
    if (n.size() == 4) return CornerRadius{n[0], n[1], n[2], n[3]};
    throw BadValue{};
}

// Reads the text alone; an object in Value is not looked at.
Point Pt(const V& v)
{
    const auto n = Numbers(v.Text);
    if (n.size() != 2) throw BadValue{};
    return {n[0], n[1]};
}

Color ColorOf(const V& v)
{
    if (auto* c = std::any_cast<Color>(&v.Value)) return *c;
    if (auto c = ParseColor(v.Text)) return *c;
    throw BadValue{};
}

std::shared_ptr<Brush> BrushOf(const V& v)
{
    // Once Value holds something, the text is no longer consulted, so an object of an unsuitable
    // type fails here even if the text names a colour.
    if (v.Value.has_value()) {
        if (auto b = as<Brush>(v.Value)) return b;
        if (auto* c = std::any_cast<Color>(&v.Value)) return make<SolidColorBrush>(*c);
        // A stored nullptr is a valid request for no brush, so callers must expect a null result.
        if (std::any_cast<std::nullptr_t>(&v.Value)) return nullptr;
        throw BadValue{};
    }
    return make<SolidColorBrush>(ColorOf(v));
}

bool BoolOf(const V& v)
{
    if (auto* b = std::any_cast<bool>(&v.Value)) return *b;
    if (v.Text == u"True" || v.Text == u"true") return true;
    if (v.Text == u"False" || v.Text == u"false") return false;
    throw BadValue{};
}

// "2*" gives Star(2), a bare "*" gives Star(1) and "120" gives Pixel(120). "Auto" has to be tested
// first, since Num accepts that word too and would turn it into a pixel length.
GridLength GridLen(const std::u16string& t)
{
    if (t == u"Auto") return GridLength::Auto();
    if (!t.empty() && t.back() == u'*') {
        const std::u16string n = t.substr(0, t.size() - 1);
        return GridLength::Star(n.empty() ? 1 : Num(Txt(n)));
    }
    return GridLength::Pixel(Num(Txt(t)));
}

FontWeight WeightOf(const V& v)
{
    // The table pairs each spelling with its constant; the converters below follow the same
    // pattern, so a new name needs a row in its table.
    return EnumOf<FontWeight>(v, {{u"Light", FontWeights::Light},
                                  {u"Normal", FontWeights::Normal},
                                  {u"Medium", FontWeights::Medium},
                                  {u"SemiBold", FontWeights::SemiBold},
                                  {u"Bold", FontWeights::Bold}});
}

HorizontalAlignment HAlign(const V& v)
{
    return EnumOf<HorizontalAlignment>(v, {{u"Left", HorizontalAlignment::Left},
                                           {u"Center", HorizontalAlignment::Center},
                                           {u"Right", HorizontalAlignment::Right},
                                           {u"Stretch", HorizontalAlignment::Stretch}});
}

VerticalAlignment VAlign(const V& v)
{
    return EnumOf<VerticalAlignment>(v, {{u"Top", VerticalAlignment::Top},
                                         {u"Center", VerticalAlignment::Center},
                                         {u"Bottom", VerticalAlignment::Bottom},
                                         {u"Stretch", VerticalAlignment::Stretch}});
}

Stretch StretchOf(const V& v)
{
    return EnumOf<Stretch>(v, {{u"None", Stretch::None},
                               {u"Fill", Stretch::Fill},
                               {u"Uniform", Stretch::Uniform},
                               {u"UniformToFill", Stretch::UniformToFill}});
}

Orientation OrientationOf(const V& v)
{
    return EnumOf<Orientation>(v, {{u"Vertical", Orientation::Vertical}, {u"Horizontal", Orientation::Horizontal}});
}

ElementTheme ThemeOf(const V& v)
{
    return EnumOf<ElementTheme>(
        v, {{u"Default", ElementTheme::Default}, {u"Light", ElementTheme::Light}, {u"Dark", ElementTheme::Dark}});
}

ScrollBarVisibility BarOf(const V& v)
{
    return EnumOf<ScrollBarVisibility>(v, {{u"Disabled", ScrollBarVisibility::Disabled},
                                           {u"Auto", ScrollBarVisibility::Auto},
                                           {u"Hidden", ScrollBarVisibility::Hidden},
                                           {u"Visible", ScrollBarVisibility::Visible}});
}

ScrollMode ModeOf(const V& v)
{
    // This table shares "Disabled" and "Auto" with BarOf's, but "Enabled" appears only here, and
    // "Hidden" and "Visible" only there.
    return EnumOf<ScrollMode>(
        v, {{u"Disabled", ScrollMode::Disabled}, {u"Enabled", ScrollMode::Enabled}, {u"Auto", ScrollMode::Auto}});
}

// Without an object the text itself becomes the object, stored as std::u16string, so even empty
// text yields an Object that holds a value.
Object AnyOf(const V& v)
{
    return v.Value.has_value() ? v.Value : Object(v.Text);
}

}  // namespace plat::ui::detail::xaml
