#include "platform/ui/XamlReader.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>
#include <set>

#include "platform/ui/Application.h"
#include "platform/ui/Border.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Image.h"
#include "platform/ui/ResourceDictionary.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/VariableSizedWrapGrid.h"
#include "platform/ui/Viewbox.h"
#include "platform/ui/detail/QtText.h"

namespace plat::ui {

XamlParseError::XamlParseError(int line, const std::string& message)
    : std::runtime_error("markup line " + std::to_string(line) + ": " + message), m_line(line) {}

namespace {

using detail::FromQString;
using detail::ToUtf8;
using V = MarkupValue;

const QString kXamlNs = QStringLiteral("http://schemas.microsoft.com/winfx/2006/xaml");

struct BadValue {};  // thrown by converters; reported with the line and property

// ---------------------------------------------------------------- value converters

std::string Narrow(const std::u16string& s) { return ToUtf8(s); }
V Txt(const std::u16string& s) { return V{s, Object{}, 0}; }

double Num(const V& v)
{
    if (auto* d = std::any_cast<double>(&v.Value)) return *d;
    const std::string s = Narrow(v.Text);
    if (s == "Auto" || s == "NaN") return FrameworkElement::Auto;
    if (s == "Infinity") return FrameworkElement::Infinity;
    try {
        std::size_t used = 0;
        const double d = std::stod(s, &used);
        if (used != s.size()) throw BadValue{};
        return d;
    } catch (const std::logic_error&) {
        throw BadValue{};
    }
}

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
    flush();
    return out;
}

Thickness Thick(const V& v)
{
    if (auto* t = std::any_cast<Thickness>(&v.Value)) return *t;
    const auto n = Numbers(v.Text);
    if (n.size() == 1) return Thickness{n[0]};
    if (n.size() == 2) return Thickness{n[0], n[1]};
    if (n.size() == 4) return Thickness{n[0], n[1], n[2], n[3]};
    throw BadValue{};
}

CornerRadius Corner(const V& v)
{
    if (auto* t = std::any_cast<CornerRadius>(&v.Value)) return *t;
    const auto n = Numbers(v.Text);
    if (n.size() == 1) return CornerRadius{n[0]};
    if (n.size() == 4) return CornerRadius{n[0], n[1], n[2], n[3]};
    throw BadValue{};
}

Point Pt(const V& v)
{
    const auto n = Numbers(v.Text);
    if (n.size() != 2) throw BadValue{};
    return {n[0], n[1]};
}

std::optional<Color> ParseColor(const std::u16string& text)
{
    static const std::map<std::u16string, Color> named = {
        {u"Transparent", Colors::Transparent}, {u"Black", Colors::Black}, {u"White", Colors::White},
        {u"Red", Colors::Red}, {u"Gray", Colors::Gray}, {u"Green", Color{255, 0, 128, 0}},
        {u"Blue", Color{255, 0, 0, 255}}, {u"Orange", Color{255, 255, 165, 0}}};
    if (auto it = named.find(text); it != named.end()) return it->second;
    if (text.empty() || text[0] != u'#') return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        int d = (c >= u'0' && c <= u'9') ? c - u'0' : (c >= u'a' && c <= u'f') ? c - u'a' + 10 : (c >= u'A' && c <= u'F') ? c - u'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    auto byte = [&](int shift) { return static_cast<std::uint8_t>((value >> shift) & 0xFF); };
    if (text.size() == 7) return Color{255, byte(16), byte(8), byte(0)};
    if (text.size() == 9) return Color{byte(24), byte(16), byte(8), byte(0)};
    return std::nullopt;
}

Color ColorOf(const V& v)
{
    if (auto* c = std::any_cast<Color>(&v.Value)) return *c;
    if (auto c = ParseColor(v.Text)) return *c;
    throw BadValue{};
}

std::shared_ptr<Brush> BrushOf(const V& v)
{
    if (v.Value.has_value()) {
        if (auto b = as<Brush>(v.Value)) return b;
        if (auto* c = std::any_cast<Color>(&v.Value)) return make<SolidColorBrush>(*c);
        if (std::any_cast<std::nullptr_t>(&v.Value)) return nullptr;
        throw BadValue{};
    }
    return make<SolidColorBrush>(ColorOf(v));
}

template <class T>
std::shared_ptr<T> ObjectOf(const V& v)
{
    if (std::any_cast<std::nullptr_t>(&v.Value)) return nullptr;
    auto o = as<T>(v.Value);
    if (!o) throw BadValue{};
    return o;
}

bool BoolOf(const V& v)
{
    if (auto* b = std::any_cast<bool>(&v.Value)) return *b;
    if (v.Text == u"True" || v.Text == u"true") return true;
    if (v.Text == u"False" || v.Text == u"false") return false;
    throw BadValue{};
}

template <class E>
E EnumOf(const V& v, std::initializer_list<std::pair<const char16_t*, E>> names)
{
    for (auto& [n, e] : names)
        if (v.Text == n) return e;
    throw BadValue{};
}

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
    return EnumOf<FontWeight>(v, {{u"Light", FontWeights::Light}, {u"Normal", FontWeights::Normal}, {u"Medium", FontWeights::Medium},
                                  {u"SemiBold", FontWeights::SemiBold}, {u"Bold", FontWeights::Bold}});
}

HorizontalAlignment HAlign(const V& v)
{
    return EnumOf<HorizontalAlignment>(v, {{u"Left", HorizontalAlignment::Left}, {u"Center", HorizontalAlignment::Center},
                                           {u"Right", HorizontalAlignment::Right}, {u"Stretch", HorizontalAlignment::Stretch}});
}

VerticalAlignment VAlign(const V& v)
{
    return EnumOf<VerticalAlignment>(v, {{u"Top", VerticalAlignment::Top}, {u"Center", VerticalAlignment::Center},
                                         {u"Bottom", VerticalAlignment::Bottom}, {u"Stretch", VerticalAlignment::Stretch}});
}

Stretch StretchOf(const V& v)
{
    return EnumOf<Stretch>(v, {{u"None", Stretch::None}, {u"Fill", Stretch::Fill}, {u"Uniform", Stretch::Uniform}, {u"UniformToFill", Stretch::UniformToFill}});
}

Orientation OrientationOf(const V& v)
{
    return EnumOf<Orientation>(v, {{u"Vertical", Orientation::Vertical}, {u"Horizontal", Orientation::Horizontal}});
}

ElementTheme ThemeOf(const V& v)
{
    return EnumOf<ElementTheme>(v, {{u"Default", ElementTheme::Default}, {u"Light", ElementTheme::Light}, {u"Dark", ElementTheme::Dark}});
}

ScrollBarVisibility BarOf(const V& v)
{
    return EnumOf<ScrollBarVisibility>(v, {{u"Disabled", ScrollBarVisibility::Disabled}, {u"Auto", ScrollBarVisibility::Auto},
                                           {u"Hidden", ScrollBarVisibility::Hidden}, {u"Visible", ScrollBarVisibility::Visible}});
}

ScrollMode ModeOf(const V& v)
{
    return EnumOf<ScrollMode>(v, {{u"Disabled", ScrollMode::Disabled}, {u"Enabled", ScrollMode::Enabled}, {u"Auto", ScrollMode::Auto}});
}

Object AnyOf(const V& v) { return v.Value.has_value() ? v.Value : Object(v.Text); }

// ---------------------------------------------------------------- the type table

struct Registry {
    std::map<std::u16string, XamlReader::Factory> types;
    std::map<std::u16string, std::vector<XamlReader::PropertySetter>> properties;
    std::vector<XamlReader::ContentAdder> contents;

    template <class T>
    void Type(const char16_t* name) { types[name] = [] { return std::static_pointer_cast<DependencyObject>(make<T>()); }; }
    template <class T, class F>
    void Prop(const char16_t* name, F f)
    {
        properties[name].push_back([f](DependencyObject& o, const V& v) {
            auto* t = dynamic_cast<T*>(&o);
            if (!t) return false;
            f(*t, v);
            return true;
        });
    }
    template <class T, class F>
    void Content(F f)
    {
        contents.push_back([f](DependencyObject& o, const std::shared_ptr<DependencyObject>& child) {
            auto* t = dynamic_cast<T*>(&o);
            if (!t) return false;
            return f(*t, child);
        });
    }
};

// Adds an element child through add; false (not an error yet) for other objects.
template <class Add>
bool AddElement(const std::shared_ptr<DependencyObject>& o, Add&& add)
{
    auto e = std::dynamic_pointer_cast<UIElement>(o);
    if (e) add(e);
    return e != nullptr;
}

template <class T>
void BoxChrome(Registry& r)
{
    r.Prop<T>(u"Background", [](T& e, const V& v) { e.Background(BrushOf(v)); });
    r.Prop<T>(u"BorderBrush", [](T& e, const V& v) { e.BorderBrush(BrushOf(v)); });
    r.Prop<T>(u"BorderThickness", [](T& e, const V& v) { e.BorderThickness(Thick(v)); });
    r.Prop<T>(u"CornerRadius", [](T& e, const V& v) { e.CornerRadius(Corner(v)); });
    r.Prop<T>(u"Padding", [](T& e, const V& v) { e.Padding(Thick(v)); });
}

template <class T>
void TextProps(Registry& r)
{
    r.Prop<T>(u"FontSize", [](T& e, const V& v) { e.FontSize(Num(v)); });
    r.Prop<T>(u"FontWeight", [](T& e, const V& v) { e.FontWeight(WeightOf(v)); });
    r.Prop<T>(u"FontFamily", [](T& e, const V& v) { e.FontFamily(FontFamily{v.Text}); });
    r.Prop<T>(u"Foreground", [](T& e, const V& v) { e.Foreground(BrushOf(v)); });
}

Registry BuildRegistry()
{
    Registry r;
    r.Type<Grid>(u"Grid");
    r.Type<StackPanel>(u"StackPanel");
    r.Type<Canvas>(u"Canvas");
    r.Type<VariableSizedWrapGrid>(u"VariableSizedWrapGrid");
    r.Type<Border>(u"Border");
    r.Type<ScrollViewer>(u"ScrollViewer");
    r.Type<Viewbox>(u"Viewbox");
    r.Type<TextBlock>(u"TextBlock");
    r.Type<plat::ui::Run>(u"Run");
    r.Type<LineBreak>(u"LineBreak");
    r.Type<Image>(u"Image");
    r.Type<BitmapImage>(u"BitmapImage");
    r.Type<Rectangle>(u"Rectangle");
    r.Type<Ellipse>(u"Ellipse");
    r.Type<Path>(u"Path");
    r.Type<FontIcon>(u"FontIcon");
    r.Type<Button>(u"Button");
    r.Type<HyperlinkButton>(u"HyperlinkButton");
    r.Type<CheckBox>(u"CheckBox");
    r.Type<ToggleSwitch>(u"ToggleSwitch");
    r.Type<TextBox>(u"TextBox");
    r.Type<PasswordBox>(u"PasswordBox");
    r.Type<ComboBox>(u"ComboBox");
    r.Type<ListView>(u"ListView");
    r.Type<GridView>(u"GridView");
    r.Type<ProgressRing>(u"ProgressRing");
    r.Type<ProgressBar>(u"ProgressBar");
    r.Type<ToolTip>(u"ToolTip");
    r.Type<ContentDialog>(u"ContentDialog");
    r.Type<Flyout>(u"Flyout");
    r.Type<MenuFlyout>(u"MenuFlyout");
    r.Type<MenuFlyoutItem>(u"MenuFlyoutItem");
    r.Type<MenuFlyoutSeparator>(u"MenuFlyoutSeparator");
    r.Type<SolidColorBrush>(u"SolidColorBrush");
    r.Type<LinearGradientBrush>(u"LinearGradientBrush");
    r.Type<GradientStop>(u"GradientStop");
    r.Type<RowDefinition>(u"RowDefinition");
    r.Type<ColumnDefinition>(u"ColumnDefinition");
    r.Type<ResourceDictionary>(u"ResourceDictionary");
    r.Type<TranslateTransform>(u"TranslateTransform");
    r.Type<ScaleTransform>(u"ScaleTransform");
    r.Type<RotateTransform>(u"RotateTransform");
    r.Type<CompositeTransform>(u"CompositeTransform");
    r.Type<Application>(u"Application");

    // UIElement / FrameworkElement
    r.Prop<UIElement>(u"Visibility", [](UIElement& e, const V& v) { e.Visibility(EnumOf<Visibility>(v, {{u"Visible", Visibility::Visible}, {u"Collapsed", Visibility::Collapsed}})); });
    r.Prop<UIElement>(u"Opacity", [](UIElement& e, const V& v) { e.Opacity(Num(v)); });
    r.Prop<UIElement>(u"IsHitTestVisible", [](UIElement& e, const V& v) { e.IsHitTestVisible(BoolOf(v)); });
    r.Prop<UIElement>(u"RenderTransform", [](UIElement& e, const V& v) { e.RenderTransform(ObjectOf<Transform>(v)); });
    r.Prop<UIElement>(u"RenderTransformOrigin", [](UIElement& e, const V& v) { e.RenderTransformOrigin(Pt(v)); });
    r.Prop<FrameworkElement>(u"Width", [](FrameworkElement& e, const V& v) { e.Width(Num(v)); });
    r.Prop<FrameworkElement>(u"Height", [](FrameworkElement& e, const V& v) { e.Height(Num(v)); });
    r.Prop<FrameworkElement>(u"MinWidth", [](FrameworkElement& e, const V& v) { e.MinWidth(Num(v)); });
    r.Prop<FrameworkElement>(u"MinHeight", [](FrameworkElement& e, const V& v) { e.MinHeight(Num(v)); });
    r.Prop<FrameworkElement>(u"MaxWidth", [](FrameworkElement& e, const V& v) { e.MaxWidth(Num(v)); });
    r.Prop<FrameworkElement>(u"MaxHeight", [](FrameworkElement& e, const V& v) { e.MaxHeight(Num(v)); });
    r.Prop<FrameworkElement>(u"Margin", [](FrameworkElement& e, const V& v) { e.Margin(Thick(v)); });
    r.Prop<FrameworkElement>(u"HorizontalAlignment", [](FrameworkElement& e, const V& v) { e.HorizontalAlignment(HAlign(v)); });
    r.Prop<FrameworkElement>(u"VerticalAlignment", [](FrameworkElement& e, const V& v) { e.VerticalAlignment(VAlign(v)); });
    r.Prop<FrameworkElement>(u"Tag", [](FrameworkElement& e, const V& v) { e.Tag(AnyOf(v)); });
    r.Prop<FrameworkElement>(u"RequestedTheme", [](FrameworkElement& e, const V& v) { e.RequestedTheme(ThemeOf(v)); });
    r.Prop<FrameworkElement>(u"Resources", [](FrameworkElement& e, const V& v) { e.Resources(ObjectOf<ResourceDictionary>(v)); });

    // Attached properties
    r.Prop<UIElement>(u"Grid.Row", [](UIElement& e, const V& v) { e.MutableAttached().Row = std::max(0, static_cast<int>(Num(v))); });
    r.Prop<UIElement>(u"Grid.Column", [](UIElement& e, const V& v) { e.MutableAttached().Column = std::max(0, static_cast<int>(Num(v))); });
    r.Prop<UIElement>(u"Grid.RowSpan", [](UIElement& e, const V& v) { e.MutableAttached().RowSpan = std::max(1, static_cast<int>(Num(v))); });
    r.Prop<UIElement>(u"Grid.ColumnSpan", [](UIElement& e, const V& v) { e.MutableAttached().ColumnSpan = std::max(1, static_cast<int>(Num(v))); });
    r.Prop<UIElement>(u"Canvas.Left", [](UIElement& e, const V& v) { e.MutableAttached().Left = Num(v); });
    r.Prop<UIElement>(u"Canvas.Top", [](UIElement& e, const V& v) { e.MutableAttached().Top = Num(v); });
    r.Prop<UIElement>(u"Canvas.ZIndex", [](UIElement& e, const V& v) { e.MutableAttached().ZIndex = static_cast<int>(Num(v)); });
    r.Prop<UIElement>(u"VariableSizedWrapGrid.RowSpan", [](UIElement& e, const V& v) { e.MutableAttached().WrapRowSpan = std::max(1, static_cast<int>(Num(v))); });
    r.Prop<UIElement>(u"VariableSizedWrapGrid.ColumnSpan", [](UIElement& e, const V& v) { e.MutableAttached().WrapColumnSpan = std::max(1, static_cast<int>(Num(v))); });
    r.Prop<UIElement>(u"ToolTipService.ToolTip", [](UIElement& e, const V& v) { e.MutableAttached().ToolTip = AnyOf(v); });

    // Panels and boxes
    BoxChrome<Panel>(r);
    BoxChrome<Border>(r);
    BoxChrome<Control>(r);
    r.Prop<Grid>(u"RowSpacing", [](Grid& e, const V& v) { e.RowSpacing(Num(v)); });
    r.Prop<Grid>(u"ColumnSpacing", [](Grid& e, const V& v) { e.ColumnSpacing(Num(v)); });
    r.Prop<StackPanel>(u"Orientation", [](StackPanel& e, const V& v) { e.Orientation(OrientationOf(v)); });
    r.Prop<StackPanel>(u"Spacing", [](StackPanel& e, const V& v) { e.Spacing(Num(v)); });
    r.Prop<VariableSizedWrapGrid>(u"Orientation", [](VariableSizedWrapGrid& e, const V& v) { e.Orientation(OrientationOf(v)); });
    r.Prop<VariableSizedWrapGrid>(u"ItemWidth", [](VariableSizedWrapGrid& e, const V& v) { e.ItemWidth(Num(v)); });
    r.Prop<VariableSizedWrapGrid>(u"ItemHeight", [](VariableSizedWrapGrid& e, const V& v) { e.ItemHeight(Num(v)); });
    r.Prop<VariableSizedWrapGrid>(u"MaximumRowsOrColumns", [](VariableSizedWrapGrid& e, const V& v) { e.MaximumRowsOrColumns(static_cast<int>(Num(v))); });
    r.Prop<Border>(u"Child", [](Border& e, const V& v) { e.Child(ObjectOf<UIElement>(v)); });
    r.Prop<Viewbox>(u"Child", [](Viewbox& e, const V& v) { e.Child(ObjectOf<UIElement>(v)); });
    r.Prop<Viewbox>(u"Stretch", [](Viewbox& e, const V& v) { e.Stretch(StretchOf(v)); });
    r.Prop<RowDefinition>(u"Height", [](RowDefinition& d, const V& v) { d.Height(GridLen(v.Text)); });
    r.Prop<RowDefinition>(u"MinHeight", [](RowDefinition& d, const V& v) { d.MinHeight(Num(v)); });
    r.Prop<RowDefinition>(u"MaxHeight", [](RowDefinition& d, const V& v) { d.MaxHeight(Num(v)); });
    r.Prop<ColumnDefinition>(u"Width", [](ColumnDefinition& d, const V& v) { d.Width(GridLen(v.Text)); });
    r.Prop<ColumnDefinition>(u"MinWidth", [](ColumnDefinition& d, const V& v) { d.MinWidth(Num(v)); });
    r.Prop<ColumnDefinition>(u"MaxWidth", [](ColumnDefinition& d, const V& v) { d.MaxWidth(Num(v)); });
    r.Prop<ScrollViewer>(u"Background", [](ScrollViewer& e, const V& v) { e.Background(BrushOf(v)); });
    r.Prop<ScrollViewer>(u"Padding", [](ScrollViewer& e, const V& v) { e.Padding(Thick(v)); });
    r.Prop<ScrollViewer>(u"Content", [](ScrollViewer& e, const V& v) { e.Content(ObjectOf<UIElement>(v)); });
    r.Prop<ScrollViewer>(u"HorizontalScrollBarVisibility", [](ScrollViewer& e, const V& v) { e.HorizontalScrollBarVisibility(BarOf(v)); });
    r.Prop<ScrollViewer>(u"VerticalScrollBarVisibility", [](ScrollViewer& e, const V& v) { e.VerticalScrollBarVisibility(BarOf(v)); });
    r.Prop<ScrollViewer>(u"HorizontalScrollMode", [](ScrollViewer& e, const V& v) { e.HorizontalScrollMode(ModeOf(v)); });
    r.Prop<ScrollViewer>(u"VerticalScrollMode", [](ScrollViewer& e, const V& v) { e.VerticalScrollMode(ModeOf(v)); });
    r.Prop<ScrollViewer>(u"ZoomMode", [](ScrollViewer& e, const V& v) { e.ZoomMode(ModeOf(v)); });

    // Text and icons
    TextProps<TextBlock>(r);
    TextProps<plat::ui::Run>(r);
    TextProps<FontIcon>(r);
    TextProps<Control>(r);
    r.Prop<TextBlock>(u"Text", [](TextBlock& e, const V& v) { e.Text(v.Text); });
    r.Prop<plat::ui::Run>(u"Text", [](plat::ui::Run& e, const V& v) { e.Text(v.Text); });
    r.Prop<TextBlock>(u"TextWrapping", [](TextBlock& e, const V& v) { e.TextWrapping(EnumOf<TextWrapping>(v, {{u"NoWrap", TextWrapping::NoWrap}, {u"Wrap", TextWrapping::Wrap}, {u"WrapWholeWords", TextWrapping::WrapWholeWords}})); });
    r.Prop<TextBlock>(u"TextTrimming", [](TextBlock& e, const V& v) { e.TextTrimming(EnumOf<TextTrimming>(v, {{u"None", TextTrimming::None}, {u"CharacterEllipsis", TextTrimming::CharacterEllipsis}, {u"WordEllipsis", TextTrimming::WordEllipsis}, {u"Clip", TextTrimming::Clip}})); });
    r.Prop<TextBlock>(u"TextAlignment", [](TextBlock& e, const V& v) { e.TextAlignment(EnumOf<TextAlignment>(v, {{u"Left", TextAlignment::Left}, {u"Center", TextAlignment::Center}, {u"Right", TextAlignment::Right}, {u"Justify", TextAlignment::Justify}})); });
    r.Prop<TextBlock>(u"MaxLines", [](TextBlock& e, const V& v) { e.MaxLines(static_cast<int>(Num(v))); });
    r.Prop<TextBlock>(u"LineHeight", [](TextBlock& e, const V& v) { e.LineHeight(Num(v)); });
    r.Prop<TextBlock>(u"IsTextSelectionEnabled", [](TextBlock& e, const V& v) { e.IsTextSelectionEnabled(BoolOf(v)); });
    r.Prop<TextBlock>(u"Padding", [](TextBlock& e, const V& v) { e.Padding(Thick(v)); });
    r.Prop<TextBlock>(u"CharacterSpacing", [](TextBlock& e, const V& v) { e.CharacterSpacing(Num(v)); });
    r.Prop<FontIcon>(u"Glyph", [](FontIcon& e, const V& v) { e.Glyph(v.Text); });

    // Images and shapes
    r.Prop<Image>(u"Source", [](Image& e, const V& v) {
        if (v.Value.has_value()) e.Source(ObjectOf<ImageSource>(v));
        else e.Source(make<BitmapImage>(v.Text));
    });
    r.Prop<Image>(u"Stretch", [](Image& e, const V& v) { e.Stretch(StretchOf(v)); });
    r.Prop<BitmapImage>(u"UriSource", [](BitmapImage& e, const V& v) { e.UriSource(v.Text); });
    r.Prop<BitmapImage>(u"DecodePixelWidth", [](BitmapImage& e, const V& v) { e.DecodePixelWidth(static_cast<int>(Num(v))); });
    r.Prop<BitmapImage>(u"DecodePixelHeight", [](BitmapImage& e, const V& v) { e.DecodePixelHeight(static_cast<int>(Num(v))); });
    r.Prop<Shape>(u"Fill", [](Shape& e, const V& v) { e.Fill(BrushOf(v)); });
    r.Prop<Shape>(u"Stroke", [](Shape& e, const V& v) { e.Stroke(BrushOf(v)); });
    r.Prop<Shape>(u"StrokeThickness", [](Shape& e, const V& v) { e.StrokeThickness(Num(v)); });
    r.Prop<Shape>(u"Stretch", [](Shape& e, const V& v) { e.Stretch(StretchOf(v)); });
    r.Prop<Rectangle>(u"RadiusX", [](Rectangle& e, const V& v) { e.RadiusX(Num(v)); });
    r.Prop<Rectangle>(u"RadiusY", [](Rectangle& e, const V& v) { e.RadiusY(Num(v)); });
    r.Prop<Path>(u"Data", [](Path& e, const V& v) {
        try {
            e.Data(v.Value.has_value() ? ObjectOf<Geometry>(v) : Geometry::Parse(v.Text));
        } catch (const std::invalid_argument&) {
            throw BadValue{};
        }
    });

    // Brushes and transforms
    r.Prop<SolidColorBrush>(u"Color", [](SolidColorBrush& b, const V& v) { b.Color(ColorOf(v)); });
    r.Prop<Brush>(u"Opacity", [](Brush& b, const V& v) { b.Opacity(Num(v)); });
    r.Prop<LinearGradientBrush>(u"StartPoint", [](LinearGradientBrush& b, const V& v) { b.StartPoint(Pt(v)); });
    r.Prop<LinearGradientBrush>(u"EndPoint", [](LinearGradientBrush& b, const V& v) { b.EndPoint(Pt(v)); });
    r.Prop<GradientStop>(u"Color", [](GradientStop& s, const V& v) { s.Color(ColorOf(v)); });
    r.Prop<GradientStop>(u"Offset", [](GradientStop& s, const V& v) { s.Offset(Num(v)); });
    r.Prop<TranslateTransform>(u"X", [](TranslateTransform& t, const V& v) { t.X(Num(v)); });
    r.Prop<TranslateTransform>(u"Y", [](TranslateTransform& t, const V& v) { t.Y(Num(v)); });
    r.Prop<ScaleTransform>(u"ScaleX", [](ScaleTransform& t, const V& v) { t.ScaleX(Num(v)); });
    r.Prop<ScaleTransform>(u"ScaleY", [](ScaleTransform& t, const V& v) { t.ScaleY(Num(v)); });
    r.Prop<ScaleTransform>(u"CenterX", [](ScaleTransform& t, const V& v) { t.CenterX(Num(v)); });
    r.Prop<ScaleTransform>(u"CenterY", [](ScaleTransform& t, const V& v) { t.CenterY(Num(v)); });
    r.Prop<RotateTransform>(u"Angle", [](RotateTransform& t, const V& v) { t.Angle(Num(v)); });
    r.Prop<RotateTransform>(u"CenterX", [](RotateTransform& t, const V& v) { t.CenterX(Num(v)); });
    r.Prop<RotateTransform>(u"CenterY", [](RotateTransform& t, const V& v) { t.CenterY(Num(v)); });
    r.Prop<CompositeTransform>(u"ScaleX", [](CompositeTransform& t, const V& v) { t.ScaleX(Num(v)); });
    r.Prop<CompositeTransform>(u"ScaleY", [](CompositeTransform& t, const V& v) { t.ScaleY(Num(v)); });
    r.Prop<CompositeTransform>(u"Rotation", [](CompositeTransform& t, const V& v) { t.Rotation(Num(v)); });
    r.Prop<CompositeTransform>(u"TranslateX", [](CompositeTransform& t, const V& v) { t.TranslateX(Num(v)); });
    r.Prop<CompositeTransform>(u"TranslateY", [](CompositeTransform& t, const V& v) { t.TranslateY(Num(v)); });
    r.Prop<CompositeTransform>(u"CenterX", [](CompositeTransform& t, const V& v) { t.CenterX(Num(v)); });
    r.Prop<CompositeTransform>(u"CenterY", [](CompositeTransform& t, const V& v) { t.CenterY(Num(v)); });

    // Controls
    r.Prop<Control>(u"HorizontalContentAlignment", [](Control& e, const V& v) { e.HorizontalContentAlignment(HAlign(v)); });
    r.Prop<Control>(u"VerticalContentAlignment", [](Control& e, const V& v) { e.VerticalContentAlignment(VAlign(v)); });
    r.Prop<Control>(u"IsEnabled", [](Control& e, const V& v) { e.IsEnabled(BoolOf(v)); });
    r.Prop<Control>(u"IsTabStop", [](Control& e, const V& v) { e.IsTabStop(BoolOf(v)); });
    r.Prop<Control>(u"TabIndex", [](Control& e, const V& v) { e.TabIndex(static_cast<int>(Num(v))); });
    r.Prop<ContentControl>(u"Content", [](ContentControl& e, const V& v) { e.Content(AnyOf(v)); });
    r.Prop<Button>(u"Flyout", [](Button& e, const V& v) { e.Flyout(ObjectOf<FlyoutBase>(v)); });
    r.Prop<HyperlinkButton>(u"NavigateUri", [](HyperlinkButton& e, const V& v) { e.NavigateUri(v.Text); });
    r.Prop<CheckBox>(u"IsChecked", [](CheckBox& e, const V& v) { e.IsChecked(v.Text == u"{x:Null}" ? std::nullopt : std::optional<bool>(BoolOf(v))); });
    r.Prop<ToggleSwitch>(u"IsOn", [](ToggleSwitch& e, const V& v) { e.IsOn(BoolOf(v)); });
    r.Prop<ToggleSwitch>(u"OnContent", [](ToggleSwitch& e, const V& v) { e.OnContent(v.Text); });
    r.Prop<ToggleSwitch>(u"OffContent", [](ToggleSwitch& e, const V& v) { e.OffContent(v.Text); });
    r.Prop<ToggleSwitch>(u"Header", [](ToggleSwitch& e, const V& v) { e.Header(AnyOf(v)); });
    r.Prop<TextInputBase>(u"PlaceholderText", [](TextInputBase& e, const V& v) { e.PlaceholderText(v.Text); });
    r.Prop<TextInputBase>(u"Header", [](TextInputBase& e, const V& v) { e.Header(AnyOf(v)); });
    r.Prop<TextInputBase>(u"MaxLength", [](TextInputBase& e, const V& v) { e.MaxLength(static_cast<int>(Num(v))); });
    r.Prop<TextBox>(u"Text", [](TextBox& e, const V& v) { e.Text(v.Text); });
    r.Prop<TextBox>(u"TextWrapping", [](TextBox& e, const V& v) { e.TextWrapping(EnumOf<TextWrapping>(v, {{u"NoWrap", TextWrapping::NoWrap}, {u"Wrap", TextWrapping::Wrap}})); });
    r.Prop<TextBox>(u"AcceptsReturn", [](TextBox& e, const V& v) { e.AcceptsReturn(BoolOf(v)); });
    r.Prop<TextBox>(u"IsReadOnly", [](TextBox& e, const V& v) { e.IsReadOnly(BoolOf(v)); });
    r.Prop<PasswordBox>(u"Password", [](PasswordBox& e, const V& v) { e.Password(v.Text); });
    r.Prop<PasswordBox>(u"PasswordChar", [](PasswordBox& e, const V& v) { e.PasswordChar(v.Text); });
    r.Prop<PasswordBox>(u"PasswordRevealMode", [](PasswordBox& e, const V& v) { e.PasswordRevealMode(EnumOf<PasswordRevealMode>(v, {{u"Peek", PasswordRevealMode::Peek}, {u"Hidden", PasswordRevealMode::Hidden}, {u"Visible", PasswordRevealMode::Visible}})); });
    r.Prop<ItemsControl>(u"SelectedIndex", [](ItemsControl& e, const V& v) { e.SelectedIndex(static_cast<int>(Num(v))); });
    r.Prop<ComboBox>(u"PlaceholderText", [](ComboBox& e, const V& v) { e.PlaceholderText(v.Text); });
    r.Prop<ComboBox>(u"Header", [](ComboBox& e, const V& v) { e.Header(AnyOf(v)); });
    r.Prop<ListViewBase>(u"SelectionMode", [](ListViewBase& e, const V& v) { e.SelectionMode(EnumOf<ListViewSelectionMode>(v, {{u"None", ListViewSelectionMode::None}, {u"Single", ListViewSelectionMode::Single}, {u"Multiple", ListViewSelectionMode::Multiple}, {u"Extended", ListViewSelectionMode::Extended}})); });
    r.Prop<ListViewBase>(u"IsItemClickEnabled", [](ListViewBase& e, const V& v) { e.IsItemClickEnabled(BoolOf(v)); });
    r.Prop<RangeBase>(u"Value", [](RangeBase& e, const V& v) { e.Value(Num(v)); });
    r.Prop<RangeBase>(u"Minimum", [](RangeBase& e, const V& v) { e.Minimum(Num(v)); });
    r.Prop<RangeBase>(u"Maximum", [](RangeBase& e, const V& v) { e.Maximum(Num(v)); });
    r.Prop<ProgressRing>(u"IsActive", [](ProgressRing& e, const V& v) { e.IsActive(BoolOf(v)); });
    r.Prop<ProgressRing>(u"IsIndeterminate", [](ProgressRing& e, const V& v) { e.IsIndeterminate(BoolOf(v)); });
    r.Prop<ProgressBar>(u"IsIndeterminate", [](ProgressBar& e, const V& v) { e.IsIndeterminate(BoolOf(v)); });
    r.Prop<ContentDialog>(u"Title", [](ContentDialog& e, const V& v) { e.Title(AnyOf(v)); });
    r.Prop<ContentDialog>(u"PrimaryButtonText", [](ContentDialog& e, const V& v) { e.PrimaryButtonText(v.Text); });
    r.Prop<ContentDialog>(u"SecondaryButtonText", [](ContentDialog& e, const V& v) { e.SecondaryButtonText(v.Text); });
    r.Prop<ContentDialog>(u"CloseButtonText", [](ContentDialog& e, const V& v) { e.CloseButtonText(v.Text); });
    r.Prop<MenuFlyoutItem>(u"Text", [](MenuFlyoutItem& e, const V& v) { e.Text(v.Text); });
    r.Prop<MenuFlyoutItem>(u"Icon", [](MenuFlyoutItem& e, const V& v) { e.Icon(ObjectOf<UIElement>(v)); });
    r.Prop<MenuFlyoutItem>(u"Tag", [](MenuFlyoutItem& e, const V& v) { e.Tag(AnyOf(v)); });
    r.Prop<Flyout>(u"Content", [](Flyout& e, const V& v) { e.Content(ObjectOf<UIElement>(v)); });
    r.Prop<Application>(u"RequestedTheme", [](Application& a, const V& v) { a.RequestedTheme(ThemeOf(v)); });
    r.Prop<Application>(u"Resources", [](Application& a, const V& v) { a.Resources(ObjectOf<ResourceDictionary>(v)); });

    // Content of child elements without a property element.
    r.Content<Grid>([](Grid& g, const std::shared_ptr<DependencyObject>& c) {
        if (auto d = std::dynamic_pointer_cast<RowDefinition>(c)) { g.RowDefinitions().Append(d); return true; }
        if (auto d = std::dynamic_pointer_cast<ColumnDefinition>(c)) { g.ColumnDefinitions().Append(d); return true; }
        return false;
    });
    r.Content<Panel>([](Panel& p, const std::shared_ptr<DependencyObject>& c) { return AddElement(c, [&](auto e) { p.Children().Append(e); }); });
    r.Content<Border>([](Border& b, const std::shared_ptr<DependencyObject>& c) { return AddElement(c, [&](auto e) { b.Child(e); }); });
    r.Content<Viewbox>([](Viewbox& b, const std::shared_ptr<DependencyObject>& c) { return AddElement(c, [&](auto e) { b.Child(e); }); });
    r.Content<ScrollViewer>([](ScrollViewer& s, const std::shared_ptr<DependencyObject>& c) { return AddElement(c, [&](auto e) { s.Content(e); }); });
    r.Content<ContentControl>([](ContentControl& s, const std::shared_ptr<DependencyObject>& c) { s.Content(box_value(c)); return true; });
    r.Content<ItemsControl>([](ItemsControl& s, const std::shared_ptr<DependencyObject>& c) { s.Items().Append(box_value(c)); return true; });
    r.Content<TextBlock>([](TextBlock& t, const std::shared_ptr<DependencyObject>& c) {
        auto i = std::dynamic_pointer_cast<Inline>(c);
        if (i) t.Inlines().Append(i);
        return i != nullptr;
    });
    r.Content<LinearGradientBrush>([](LinearGradientBrush& b, const std::shared_ptr<DependencyObject>& c) {
        auto s = std::dynamic_pointer_cast<GradientStop>(c);
        if (s) b.GradientStops().Append(s);
        return s != nullptr;
    });
    r.Content<MenuFlyout>([](MenuFlyout& m, const std::shared_ptr<DependencyObject>& c) {
        auto i = std::dynamic_pointer_cast<MenuFlyoutItemBase>(c);
        if (i) m.Items().push_back(i);
        return i != nullptr;
    });
    r.Content<Flyout>([](Flyout& f, const std::shared_ptr<DependencyObject>& c) { return AddElement(c, [&](auto e) { f.Content(e); }); });
    return r;
}

Registry& TheRegistry()
{
    static Registry registry = BuildRegistry();
    return registry;
}

const std::set<std::u16string>& EventNames()
{
    static const std::set<std::u16string> names = {
        u"Click", u"Tapped", u"DoubleTapped", u"RightTapped", u"Holding", u"PointerEntered", u"PointerExited",
        u"PointerPressed", u"PointerReleased", u"PointerMoved", u"PointerWheelChanged", u"GotFocus", u"LostFocus",
        u"TextChanged", u"KeyDown", u"KeyUp", u"PreviewKeyDown", u"PreviewKeyUp", u"Paste", u"SelectionChanged",
        u"ItemClick", u"Toggled", u"Checked", u"Unchecked", u"Loaded", u"Unloaded", u"SizeChanged", u"ViewChanged",
        u"PasswordChanged", u"ImageOpened", u"ImageFailed", u"Opened", u"Closed", u"Opening", u"Closing",
        u"PrimaryButtonClick", u"SecondaryButtonClick", u"CloseButtonClick", u"ContextRequested"};
    return names;
}

// ---------------------------------------------------------------- the reader

struct Node {
    QString ns, name;
    int line = 0;
    std::vector<std::pair<QString, QString>> attributes;  // x: ones are named "x:..."
    std::vector<Node> children;
    QString text;
};

Node ParseDocument(std::u16string_view markup)
{
    QXmlStreamReader xml(detail::ToQString(markup));
    std::vector<Node> stack;
    Node root;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            Node n;
            n.ns = xml.namespaceUri().toString();
            n.name = xml.name().toString();
            n.line = static_cast<int>(xml.lineNumber());
            for (const auto& a : xml.attributes()) {
                QString key = a.name().toString();
                if (a.namespaceUri() == kXamlNs) key = QStringLiteral("x:") + key;
                else if (!a.namespaceUri().isEmpty()) continue;  // design-time and compatibility attributes
                n.attributes.emplace_back(key, a.value().toString());
            }
            stack.push_back(std::move(n));
        } else if (xml.isCharacters() && !stack.empty() && !xml.isWhitespace()) {
            stack.back().text += xml.text().toString();
        } else if (xml.isEndElement()) {
            Node n = std::move(stack.back());
            stack.pop_back();
            if (stack.empty()) {
                root = std::move(n);
                haveRoot = true;
            } else {
                stack.back().children.push_back(std::move(n));
            }
        }
    }
    if (xml.hasError()) throw XamlParseError(static_cast<int>(xml.lineNumber()), xml.errorString().toStdString());
    if (!haveRoot) throw XamlParseError(1, "no root element");
    return root;
}

class Builder {
public:
    explicit Builder(MarkupResult& result) : m_result(result) {}

    std::shared_ptr<DependencyObject> Build(const Node& n, std::shared_ptr<DependencyObject> target = nullptr)
    {
        // Primitive resources: <x:String>, <x:Double>, <Color>, ... are built by BuildValue.
        std::shared_ptr<DependencyObject> obj = target;
        if (!obj) {
            auto it = TheRegistry().types.find(FromQString(n.name));
            if (it == TheRegistry().types.end() || n.ns == kXamlNs)
                throw XamlParseError(n.line, "unknown element '" + n.name.toStdString() + "'");
            obj = it->second();
        }
        auto* fe = dynamic_cast<FrameworkElement*>(obj.get());
        // Resources first, so that the element's own attributes can use them.
        bool pushedScope = false;
        for (const Node& c : n.children) {
            if (!IsPropertyElement(c) || !c.name.endsWith(QLatin1String(".Resources"))) continue;
            auto dict = BuildDictionary(c);
            Apply(*obj, u"Resources", MarkupValue{{}, box_value(dict), c.line}, c.line);
            if (auto* app = dynamic_cast<Application*>(obj.get())) m_scopes.push_back(&app->Resources());
            else if (fe) m_scopes.push_back(&fe->Resources());
            else m_scopes.push_back(dict.get());
            pushedScope = true;
        }
        if (auto* dict = dynamic_cast<ResourceDictionary*>(obj.get())) {
            m_scopes.push_back(dict);
            FillDictionary(*dict, n);
            m_scopes.pop_back();
            return obj;
        }
        for (const auto& [key, value] : n.attributes) SetAttribute(obj, n, key, value);
        for (const Node& c : n.children) {
            if (IsPropertyElement(c)) {
                if (!c.name.endsWith(QLatin1String(".Resources"))) SetPropertyElement(*obj, c);
                continue;
            }
            AddContent(*obj, c);
        }
        if (!n.text.trimmed().isEmpty()) SetTextContent(*obj, n);
        if (pushedScope) m_scopes.pop_back();
        return obj;
    }

private:
    static bool IsPropertyElement(const Node& n) { return n.name.contains(QLatin1Char('.')); }

    void SetAttribute(const std::shared_ptr<DependencyObject>& obj, const Node& n, const QString& key, const QString& value)
    {
        if (key == QLatin1String("x:Name") || key == QLatin1String("Name")) {
            const std::u16string name = FromQString(value);
            if (auto* fe = dynamic_cast<FrameworkElement*>(obj.get())) fe->Name(name);
            m_result.Names[name] = obj;
            return;
        }
        if (key.startsWith(QLatin1String("x:"))) return;  // x:Class, x:Key (handled by the dictionary), x:Uid
        const std::u16string prop = FromQString(key);
        if (EventNames().count(prop)) {
            m_result.Events.push_back({obj, prop, FromQString(value)});
            return;
        }
        Apply(*obj, prop, Resolve(FromQString(value), n.line), n.line);
    }

    void Apply(DependencyObject& obj, const std::u16string& prop, const MarkupValue& value, int line)
    {
        auto it = TheRegistry().properties.find(prop);
        if (it != TheRegistry().properties.end()) {
            for (auto& setter : it->second) {
                try {
                    if (setter(obj, value)) return;
                } catch (const BadValue&) {
                    throw XamlParseError(line, "bad value '" + ToUtf8(value.Text) + "' for " + ToUtf8(prop));
                } catch (const std::exception& e) {
                    throw XamlParseError(line, ToUtf8(prop) + ": " + e.what());
                }
            }
        }
        throw XamlParseError(line, "'" + ToUtf8(obj.TypeName()) + "' has no property '" + ToUtf8(prop) + "'");
    }

    MarkupValue Resolve(const std::u16string& text, int line)
    {
        MarkupValue v{text, {}, line};
        if (text.empty() || text[0] != u'{') return v;
        if (text.rfind(u"{}", 0) == 0) {  // an escaped literal brace
            v.Text = text.substr(2);
            return v;
        }
        if (text.back() != u'}') throw XamlParseError(line, "unterminated markup extension '" + ToUtf8(text) + "'");
        std::u16string inner = text.substr(1, text.size() - 2);
        const auto space = inner.find(u' ');
        const std::u16string kind = inner.substr(0, space);
        std::u16string key = space == std::u16string::npos ? u"" : inner.substr(space + 1);
        while (!key.empty() && key.front() == u' ') key.erase(key.begin());
        while (!key.empty() && key.back() == u' ') key.pop_back();
        if (kind == u"x:Null") {
            v.Value = nullptr;
            return v;
        }
        if (kind != u"StaticResource" && kind != u"ThemeResource")
            throw XamlParseError(line, "unsupported markup extension '" + ToUtf8(text) + "'");
        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it)
            if ((*it)->TryLookup(key, v.Value)) return Textual(v);
        if (Application::Current().Resources().TryLookup(key, v.Value)) return Textual(v);
        throw XamlParseError(line, "resource not found: '" + ToUtf8(key) + "'");
    }

    // Resources that are text or numbers also read as text, for enum and string properties.
    static MarkupValue Textual(MarkupValue v)
    {
        if (auto* s = std::any_cast<std::u16string>(&v.Value)) v.Text = *s;
        return v;
    }

    void SetPropertyElement(DependencyObject& obj, const Node& c)
    {
        const QString prop = c.name.mid(c.name.indexOf(QLatin1Char('.')) + 1);
        const QString owner = c.name.left(c.name.indexOf(QLatin1Char('.')));
        // Collections: each child is added.
        if (prop == QLatin1String("RowDefinitions") || prop == QLatin1String("ColumnDefinitions") ||
            prop == QLatin1String("GradientStops") || prop == QLatin1String("Inlines") || prop == QLatin1String("Items") ||
            prop == QLatin1String("Children")) {
            for (const Node& item : c.children) AddContent(obj, item);
            return;
        }
        if (c.children.size() != 1) throw XamlParseError(c.line, "property element " + c.name.toStdString() + " needs one value");
        const std::u16string name = FromQString(owner == QLatin1String("ToolTipService") ? c.name : prop);
        Apply(obj, name, MarkupValue{{}, BuildValue(c.children[0]), c.line}, c.line);
    }

    void AddContent(DependencyObject& obj, const Node& c)
    {
        const Object value = BuildValue(c);
        auto child = as<DependencyObject>(value);
        if (child) {
            for (auto& adder : TheRegistry().contents) {
                try {
                    if (adder(obj, child)) return;
                } catch (const BadValue&) {
                    break;
                } catch (const std::exception& e) {
                    throw XamlParseError(c.line, e.what());
                }
            }
        }
        throw XamlParseError(c.line, "'" + ToUtf8(obj.TypeName()) + "' cannot hold '" + c.name.toStdString() + "'");
    }

    void SetTextContent(DependencyObject& obj, const Node& n)
    {
        const std::u16string text = FromQString(n.text.trimmed());
        if (auto* t = dynamic_cast<TextBlock*>(&obj)) t->Text(text);
        else if (auto* r = dynamic_cast<plat::ui::Run*>(&obj)) r->Text(text);
        else if (auto* c = dynamic_cast<ContentControl*>(&obj)) c->Content(text);
        else throw XamlParseError(n.line, "'" + ToUtf8(obj.TypeName()) + "' cannot hold text");
    }

    // An element as a value: primitives (x:String, x:Double, x:Boolean, Color,
    // Thickness, CornerRadius) or an object.
    Object BuildValue(const Node& n)
    {
        const std::u16string text = FromQString(n.text.trimmed());
        try {
            if (n.ns == kXamlNs) {
                if (n.name == QLatin1String("String")) return Object(text);
                if (n.name == QLatin1String("Double") || n.name == QLatin1String("Int32")) return Object(Num(Txt(text)));
                if (n.name == QLatin1String("Boolean")) return Object(BoolOf(Txt(text)));
                throw XamlParseError(n.line, "unknown element 'x:" + n.name.toStdString() + "'");
            }
            if (n.name == QLatin1String("Color")) return Object(ColorOf(Txt(text)));
            if (n.name == QLatin1String("Thickness")) return Object(Thick(Txt(text)));
            if (n.name == QLatin1String("CornerRadius")) return Object(Corner(Txt(text)));
        } catch (const BadValue&) {
            throw XamlParseError(n.line, "bad value '" + ToUtf8(text) + "' for " + n.name.toStdString());
        }
        auto obj = Build(n);
        return box_value(obj);
    }

    std::shared_ptr<ResourceDictionary> BuildDictionary(const Node& c)
    {
        // <X.Resources> holds either one ResourceDictionary or keyed entries.
        if (c.children.size() == 1 && c.children[0].name == QLatin1String("ResourceDictionary"))
            return std::static_pointer_cast<ResourceDictionary>(Build(c.children[0]));
        auto dict = make<ResourceDictionary>();
        m_scopes.push_back(dict.get());
        FillEntries(*dict, c.children);
        m_scopes.pop_back();
        return dict;
    }

    void FillDictionary(ResourceDictionary& dict, const Node& n)
    {
        for (const auto& [key, value] : n.attributes)
            if (!key.startsWith(QLatin1String("x:"))) throw XamlParseError(n.line, "'ResourceDictionary' has no property '" + key.toStdString() + "'");
        std::vector<Node> entries;
        for (const Node& c : n.children) {
            if (c.name == QLatin1String("ResourceDictionary.MergedDictionaries")) {
                for (const Node& m : c.children) {
                    auto merged = std::dynamic_pointer_cast<ResourceDictionary>(Build(m));
                    if (!merged) throw XamlParseError(m.line, "merged dictionaries hold ResourceDictionary elements");
                    dict.MergedDictionaries().push_back(merged);
                }
            } else if (c.name == QLatin1String("ResourceDictionary.ThemeDictionaries")) {
                for (const Node& t : c.children) {
                    auto theme = std::dynamic_pointer_cast<ResourceDictionary>(Build(t));
                    if (!theme) throw XamlParseError(t.line, "theme dictionaries hold ResourceDictionary elements");
                    dict.ThemeDictionaries()[KeyOf(t)] = theme;
                }
            } else {
                entries.push_back(c);
            }
        }
        FillEntries(dict, entries);
    }

    void FillEntries(ResourceDictionary& dict, const std::vector<Node>& entries)
    {
        for (const Node& e : entries) dict.InsertBoxed(KeyOf(e), BuildValue(e));
    }

    static std::u16string KeyOf(const Node& n)
    {
        for (const auto& [key, value] : n.attributes)
            if (key == QLatin1String("x:Key") || key == QLatin1String("x:Name")) return FromQString(value);
        throw XamlParseError(n.line, "resource '" + n.name.toStdString() + "' has no x:Key");
    }

    MarkupResult& m_result;
    std::vector<ResourceDictionary*> m_scopes;
};

}  // namespace

std::shared_ptr<DependencyObject> XamlReader::Load(std::u16string_view markup) { return LoadComponent(markup).Root; }

MarkupResult XamlReader::LoadComponent(std::u16string_view markup, std::shared_ptr<DependencyObject> target)
{
    MarkupResult result;
    const Node root = ParseDocument(markup);
    result.Root = Builder(result).Build(root, target);
    return result;
}

MarkupResult XamlReader::LoadComponentFromFile(const std::string& path, std::shared_ptr<DependencyObject> target)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw XamlParseError(0, "cannot read " + path);
    const QString text = QString::fromUtf8(file.readAll());
    return LoadComponent(detail::FromQString(text), std::move(target));
}

void XamlReader::RegisterType(const std::u16string& name, Factory factory) { TheRegistry().types[name] = std::move(factory); }
void XamlReader::RegisterProperty(const std::u16string& name, PropertySetter setter)
{
    auto& list = TheRegistry().properties[name];
    list.insert(list.begin(), std::move(setter));
}
void XamlReader::RegisterContent(ContentAdder adder)
{
    auto& list = TheRegistry().contents;
    list.insert(list.begin(), std::move(adder));
}

}  // namespace plat::ui
