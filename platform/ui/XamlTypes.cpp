/*
 * Fills and hands out the lookup tables that turn markup names into live objects. A type name maps
 * to a factory, a property name to a list of setters that convert a markup value and apply it, and
 * a separate list of adders places child elements that have no property element around them.
 * Setters and adders test the object's class at run time and return false when it does not fit, so
 * one name can serve unrelated classes. The tables are built once, on the first call of
 * TheRegistry, and shared from then on. Event names are kept apart, in a fixed set that holds no
 * handlers.
 */
#include "platform/ui/detail/XamlTypes.h"

#include <algorithm>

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
#include "platform/ui/detail/XamlValues.h"

namespace plat::ui::detail::xaml {

namespace {

// The table with the helpers that fill it.
struct Table : Registry {
    // Files a factory under the markup name. T must derive from DependencyObject without virtual
    // inheritance, because the result is upcast with a static pointer cast. Registering a name
    // twice replaces the earlier factory, unlike Prop, which keeps both entries.
    template <class T>
    void Type(const char16_t* name)
    {
        // The lambda captures nothing, and make runs on each call, so two elements of the same
        // type in the markup do not share one object.
        types[name] = [] { return std::static_pointer_cast<DependencyObject>(make<T>()); };
    }
    // Adds a setter for T under name without disturbing those already there. The wrapper does the
    // class test, so f can take a T& and deal only with conversion. T may be a base class: a
    // setter registered for Shape also accepts a Rectangle.
    template <class T, class F>
    void Prop(const char16_t* name, F f)
    {
        // The list under name is created empty on first use. f is captured by value because the
        // wrapper lives in the table long after this call has returned.
        properties[name].push_back([f](DependencyObject& o, const V& v) {
            // The cast looks at the object's real class, not its markup name. False means only
            // that this setter does not apply; a bad value is reported by an exception from f
            // instead, so the two cases stay distinct.
            auto* t = dynamic_cast<T*>(&o);
            if (!t) return false;
            f(*t, v);
            return true;
        });
    }
    // Adds an adder for parents of class T. Adders have no name to be found by, so they form one
    // list for all parent classes.
    template <class T, class F>
    void Content(F f)
    {
        // The result is false in two cases: the parent is not a T, or f refused the child. In both
        // the child has not been placed by this adder, and another one may still take it.
        contents.push_back([f](DependencyObject& o, const std::shared_ptr<DependencyObject>& child) {
            auto* t = dynamic_cast<T*>(&o);
            if (!t) return false;
            // Unlike in Prop, the verdict of f is passed on, since the right parent can still be
            // given a child it does not take.
            return f(*t, child);
        });
    }
};

// Adds an element child through add; false (not an error yet) for other objects.
template <class Add>
bool AddElement(const std::shared_ptr<DependencyObject>& o, Add&& add)
{
    // A null o also ends up here as a null e, so add is never called with an empty pointer. The
    // cast shares ownership with o, so what add stores keeps the same object alive.
    auto e = std::dynamic_pointer_cast<UIElement>(o);
    if (e) add(e);
    return e != nullptr;
}

// Registers the five box properties for one class. The body only needs T to have setters of these
// names, so Panel, Border and Control can use it without a common base that declares them. Calling
// it for a further class adds one more entry to each of the five lists.
template <class T>
void BoxChrome(Table& r)
{
    // BrushOf receives the whole value rather than its text, because a brush can be written as
    // text or arrive as an object from a resource or property element.
    r.Prop<T>(u"Background", [](T& e, const V& v) { e.Background(BrushOf(v)); });
    r.Prop<T>(u"BorderBrush", [](T& e, const V& v) { e.BorderBrush(BrushOf(v)); });
    // BorderThickness and Padding share the Thick conversion, so both accept the same notation.
    r.Prop<T>(u"BorderThickness", [](T& e, const V& v) { e.BorderThickness(Thick(v)); });
    r.Prop<T>(u"CornerRadius", [](T& e, const V& v) { e.CornerRadius(Corner(v)); });
    r.Prop<T>(u"Padding", [](T& e, const V& v) { e.Padding(Thick(v)); });
}

// Shared by the start and end cap setters of Shape, which keeps the names the two accept
// identical. A new cap style has to be added to this list before markup can use it.
PenLineCap CapOf(const V& v)
{
    return EnumOf<PenLineCap>(v, {{u"Flat", PenLineCap::Flat},
                                  {u"Square", PenLineCap::Square},
                                  {u"Round", PenLineCap::Round},
                                  {u"Triangle", PenLineCap::Triangle}});
}

// Registers the four font properties for a class that has setters of these names. It works like
// BoxChrome and is used for TextBlock, Run, FontIcon and Control, which gives each of these names
// four entries.
template <class T>
void TextProps(Table& r)
{
    r.Prop<T>(u"FontSize", [](T& e, const V& v) { e.FontSize(Num(v)); });
    r.Prop<T>(u"FontWeight", [](T& e, const V& v) { e.FontWeight(WeightOf(v)); });
    // The family name is wrapped as written, with no conversion step, so a misspelt name is not
    // detected here.
    r.Prop<T>(u"FontFamily", [](T& e, const V& v) { e.FontFamily(FontFamily{v.Text}); });
    r.Prop<T>(u"Foreground", [](T& e, const V& v) { e.Foreground(BrushOf(v)); });
}

// Builds the complete table in three stages: factories, property setters, then content adders.
// Setters go into lists, so their order matters only between entries of the same name, and only
// for an object that passes more than one class test. To support a new element, add its Type
// entry, setters for what its base classes do not already cover, and an adder if it takes children
// in a new way.
Registry BuildRegistry()
{
    Table r;
    // Only classes that markup may create by name are listed. Bases such as Panel, Control, Shape
    // and Brush have no factory here, yet setters are registered for them below and apply to the
    // classes derived from them.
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
    // Application is listed along with the elements so that its name is known as a type. Its own
    // RequestedTheme and Resources setters are registered separately further down.
    r.Type<Application>(u"Application");

    // UIElement / FrameworkElement
    r.Prop<UIElement>(u"Visibility", [](UIElement& e, const V& v) {
        e.Visibility(EnumOf<Visibility>(v, {{u"Visible", Visibility::Visible}, {u"Collapsed", Visibility::Collapsed}}));
    });
    // Brush has an Opacity of its own, registered below. Both setters sit in the one list for that
    // name, and the class test tells them apart.
    r.Prop<UIElement>(u"Opacity", [](UIElement& e, const V& v) { e.Opacity(Num(v)); });
    r.Prop<UIElement>(u"IsHitTestVisible", [](UIElement& e, const V& v) { e.IsHitTestVisible(BoolOf(v)); });
    // A transform has no text form here: ObjectOf asks for an object of class Transform, so it
    // must come from a property element or a resource.
    r.Prop<UIElement>(u"RenderTransform", [](UIElement& e, const V& v) { e.RenderTransform(ObjectOf<Transform>(v)); });
    r.Prop<UIElement>(u"RenderTransformOrigin", [](UIElement& e, const V& v) { e.RenderTransformOrigin(Pt(v)); });
    r.Prop<FrameworkElement>(u"Width", [](FrameworkElement& e, const V& v) { e.Width(Num(v)); });
    // This is the first of two Height setters. A RowDefinition is served by the other, which reads
    // a grid length instead of a plain number; Width is split the same way for ColumnDefinition.
    r.Prop<FrameworkElement>(u"Height", [](FrameworkElement& e, const V& v) { e.Height(Num(v)); });
    r.Prop<FrameworkElement>(u"MinWidth", [](FrameworkElement& e, const V& v) { e.MinWidth(Num(v)); });
    r.Prop<FrameworkElement>(u"MinHeight", [](FrameworkElement& e, const V& v) { e.MinHeight(Num(v)); });
    r.Prop<FrameworkElement>(u"MaxWidth", [](FrameworkElement& e, const V& v) { e.MaxWidth(Num(v)); });
    r.Prop<FrameworkElement>(u"MaxHeight", [](FrameworkElement& e, const V& v) { e.MaxHeight(Num(v)); });
    r.Prop<FrameworkElement>(u"Margin", [](FrameworkElement& e, const V& v) { e.Margin(Thick(v)); });
    r.Prop<FrameworkElement>(u"HorizontalAlignment",
                             [](FrameworkElement& e, const V& v) { e.HorizontalAlignment(HAlign(v)); });
    r.Prop<FrameworkElement>(u"VerticalAlignment",
                             [](FrameworkElement& e, const V& v) { e.VerticalAlignment(VAlign(v)); });
    // Tag accepts text as well as objects, so AnyOf is used instead of a conversion to one type.
    r.Prop<FrameworkElement>(u"Tag", [](FrameworkElement& e, const V& v) { e.Tag(AnyOf(v)); });
    r.Prop<FrameworkElement>(u"RequestedTheme", [](FrameworkElement& e, const V& v) { e.RequestedTheme(ThemeOf(v)); });
    // The dictionary is handed over as a whole. This setter does not merge its entries into one
    // the element may already have.
    r.Prop<FrameworkElement>(u"Resources",
                             [](FrameworkElement& e, const V& v) { e.Resources(ObjectOf<ResourceDictionary>(v)); });

    // Attached properties
    r.Prop<UIElement>(
        u"Grid.Row", [](UIElement& e, const V& v) { e.MutableAttached().Row = std::max(0, static_cast<int>(Num(v))); });
    // Attached properties are registered under their dotted name and stored on the child that
    // carries them, so the setter never looks at the parent. The value is cut to a whole number
    // and then raised to 0 if negative: a Num of 1.7 gives column 1, and -2 gives column 0.
    r.Prop<UIElement>(u"Grid.Column", [](UIElement& e, const V& v) {
        e.MutableAttached().Column = std::max(0, static_cast<int>(Num(v)));
    });
    // A span covers at least one track, so the lower limit is 1 here and not 0 as for an index: a
    // Num of 0 or -3 is stored as 1, and 2 stays 2.
    r.Prop<UIElement>(u"Grid.RowSpan", [](UIElement& e, const V& v) {
        e.MutableAttached().RowSpan = std::max(1, static_cast<int>(Num(v)));
    });
    r.Prop<UIElement>(u"Grid.ColumnSpan", [](UIElement& e, const V& v) {
        e.MutableAttached().ColumnSpan = std::max(1, static_cast<int>(Num(v)));
    });
    // Canvas offsets are stored unrounded and without a lower limit, so an element can be placed
    // at a fraction or to the left of the canvas origin.
    r.Prop<UIElement>(u"Canvas.Left", [](UIElement& e, const V& v) { e.MutableAttached().Left = Num(v); });
    r.Prop<UIElement>(u"Canvas.Top", [](UIElement& e, const V& v) { e.MutableAttached().Top = Num(v); });
    // The order is cut to a whole number but not limited, so negative values keep their meaning:
    // -1 is stored as -1.
    r.Prop<UIElement>(u"Canvas.ZIndex",
                      [](UIElement& e, const V& v) { e.MutableAttached().ZIndex = static_cast<int>(Num(v)); });
    // The wrap grid's spans have their own fields, WrapRowSpan and WrapColumnSpan. An element that
    // carries both these and the Grid spans keeps both pairs, and neither overwrites the other.
    r.Prop<UIElement>(u"VariableSizedWrapGrid.RowSpan", [](UIElement& e, const V& v) {
        e.MutableAttached().WrapRowSpan = std::max(1, static_cast<int>(Num(v)));
    });
    r.Prop<UIElement>(u"VariableSizedWrapGrid.ColumnSpan", [](UIElement& e, const V& v) {
        e.MutableAttached().WrapColumnSpan = std::max(1, static_cast<int>(Num(v)));
    });
    // AnyOf lets the tip be plain text or an object such as a ToolTip element.
    r.Prop<UIElement>(u"ToolTipService.ToolTip",
                      [](UIElement& e, const V& v) { e.MutableAttached().ToolTip = AnyOf(v); });

    // Panels and boxes
    BoxChrome<Panel>(r);
    // Each call adds its own entry under the same five names. With the separate ScrollViewer
    // setter below, Background ends up with four setters, of which the class test picks the
    // fitting one.
    BoxChrome<Border>(r);
    BoxChrome<Control>(r);
    r.Prop<Grid>(u"RowSpacing", [](Grid& e, const V& v) { e.RowSpacing(Num(v)); });
    r.Prop<Grid>(u"ColumnSpacing", [](Grid& e, const V& v) { e.ColumnSpacing(Num(v)); });
    r.Prop<StackPanel>(u"Orientation", [](StackPanel& e, const V& v) { e.Orientation(OrientationOf(v)); });
    r.Prop<StackPanel>(u"Spacing", [](StackPanel& e, const V& v) { e.Spacing(Num(v)); });
    r.Prop<VariableSizedWrapGrid>(u"Orientation",
                                  [](VariableSizedWrapGrid& e, const V& v) { e.Orientation(OrientationOf(v)); });
    r.Prop<VariableSizedWrapGrid>(u"ItemWidth", [](VariableSizedWrapGrid& e, const V& v) { e.ItemWidth(Num(v)); });
    r.Prop<VariableSizedWrapGrid>(u"ItemHeight", [](VariableSizedWrapGrid& e, const V& v) { e.ItemHeight(Num(v)); });
    r.Prop<VariableSizedWrapGrid>(u"MaximumRowsOrColumns", [](VariableSizedWrapGrid& e, const V& v) {
        // The cast drops the fraction toward zero and applies no lower limit, so the control
        // itself receives whatever sign the markup gave.
        e.MaximumRowsOrColumns(static_cast<int>(Num(v)));
    });
    // This covers the property element form, Border.Child. A child written directly inside the
    // Border goes through the content adder further down; both end in the same Child setter.
    r.Prop<Border>(u"Child", [](Border& e, const V& v) { e.Child(ObjectOf<UIElement>(v)); });
    r.Prop<Viewbox>(u"Child", [](Viewbox& e, const V& v) { e.Child(ObjectOf<UIElement>(v)); });
    r.Prop<Viewbox>(u"Stretch", [](Viewbox& e, const V& v) { e.Stretch(StretchOf(v)); });
    // GridLen takes only the text, since a row height is a grid length and not a bare number.
    // MinHeight and MaxHeight below are bare numbers and go through Num.
    r.Prop<RowDefinition>(u"Height", [](RowDefinition& d, const V& v) { d.Height(GridLen(v.Text)); });
    r.Prop<RowDefinition>(u"MinHeight", [](RowDefinition& d, const V& v) { d.MinHeight(Num(v)); });
    r.Prop<RowDefinition>(u"MaxHeight", [](RowDefinition& d, const V& v) { d.MaxHeight(Num(v)); });
    r.Prop<ColumnDefinition>(u"Width", [](ColumnDefinition& d, const V& v) { d.Width(GridLen(v.Text)); });
    r.Prop<ColumnDefinition>(u"MinWidth", [](ColumnDefinition& d, const V& v) { d.MinWidth(Num(v)); });
    r.Prop<ColumnDefinition>(u"MaxWidth", [](ColumnDefinition& d, const V& v) { d.MaxWidth(Num(v)); });
    r.Prop<ScrollViewer>(u"Background", [](ScrollViewer& e, const V& v) { e.Background(BrushOf(v)); });
    r.Prop<ScrollViewer>(u"Padding", [](ScrollViewer& e, const V& v) { e.Padding(Thick(v)); });
    r.Prop<ScrollViewer>(u"Content", [](ScrollViewer& e, const V& v) { e.Content(ObjectOf<UIElement>(v)); });
    r.Prop<ScrollViewer>(u"HorizontalScrollBarVisibility",
                         [](ScrollViewer& e, const V& v) { e.HorizontalScrollBarVisibility(BarOf(v)); });
    r.Prop<ScrollViewer>(u"VerticalScrollBarVisibility",
                         [](ScrollViewer& e, const V& v) { e.VerticalScrollBarVisibility(BarOf(v)); });
    // The two scroll modes and ZoomMode share ModeOf, so they accept the same set of names. The
    // scroll bar settings above use BarOf, a different set.
    r.Prop<ScrollViewer>(u"HorizontalScrollMode",
                         [](ScrollViewer& e, const V& v) { e.HorizontalScrollMode(ModeOf(v)); });
    r.Prop<ScrollViewer>(u"VerticalScrollMode", [](ScrollViewer& e, const V& v) { e.VerticalScrollMode(ModeOf(v)); });
    r.Prop<ScrollViewer>(u"ZoomMode", [](ScrollViewer& e, const V& v) { e.ZoomMode(ModeOf(v)); });

    // Text and icons
    TextProps<TextBlock>(r);
    TextProps<plat::ui::Run>(r);
    TextProps<FontIcon>(r);
    TextProps<Control>(r);
    // Text is passed through unconverted, so no BadValue can arise from it here. Run, TextBox and
    // MenuFlyoutItem have their own entries under the same name.
    r.Prop<TextBlock>(u"Text", [](TextBlock& e, const V& v) { e.Text(v.Text); });
    r.Prop<plat::ui::Run>(u"Text", [](plat::ui::Run& e, const V& v) { e.Text(v.Text); });
    r.Prop<TextBlock>(u"TextWrapping", [](TextBlock& e, const V& v) {
        e.TextWrapping(EnumOf<TextWrapping>(v, {{u"NoWrap", TextWrapping::NoWrap},
                                                {u"Wrap", TextWrapping::Wrap},
                                                {u"WrapWholeWords", TextWrapping::WrapWholeWords}}));
    });
    r.Prop<TextBlock>(u"TextTrimming", [](TextBlock& e, const V& v) {
        e.TextTrimming(EnumOf<TextTrimming>(v, {{u"None", TextTrimming::None},
                                                {u"CharacterEllipsis", TextTrimming::CharacterEllipsis},
                                                {u"WordEllipsis", TextTrimming::WordEllipsis},
                                                {u"Clip", TextTrimming::Clip}}));
    });
    r.Prop<TextBlock>(u"TextAlignment", [](TextBlock& e, const V& v) {
        e.TextAlignment(EnumOf<TextAlignment>(v, {{u"Left", TextAlignment::Left},
                                                  {u"Center", TextAlignment::Center},
                                                  {u"Right", TextAlignment::Right},
                                                  {u"Justify", TextAlignment::Justify}}));
    });
    r.Prop<TextBlock>(u"MaxLines", [](TextBlock& e, const V& v) { e.MaxLines(static_cast<int>(Num(v))); });
    r.Prop<TextBlock>(u"LineHeight", [](TextBlock& e, const V& v) { e.LineHeight(Num(v)); });
    r.Prop<TextBlock>(u"IsTextSelectionEnabled", [](TextBlock& e, const V& v) { e.IsTextSelectionEnabled(BoolOf(v)); });
    r.Prop<TextBlock>(u"Padding", [](TextBlock& e, const V& v) { e.Padding(Thick(v)); });
    r.Prop<TextBlock>(u"CharacterSpacing", [](TextBlock& e, const V& v) { e.CharacterSpacing(Num(v)); });
    r.Prop<FontIcon>(u"Glyph", [](FontIcon& e, const V& v) { e.Glyph(v.Text); });

    // Images and shapes
    r.Prop<Image>(u"Source", [](Image& e, const V& v) {
        // An object, from a resource or property element, is used as the source directly. Plain
        // text is taken as the image's address: Source="Assets/a.png" leaves Value empty, so a new
        // BitmapImage is made from that string. The test must come first, because ObjectOf needs
        // an object to work on.
        if (v.Value.has_value()) e.Source(ObjectOf<ImageSource>(v));
        else e.Source(make<BitmapImage>(v.Text));
    });
    r.Prop<Image>(u"Stretch", [](Image& e, const V& v) { e.Stretch(StretchOf(v)); });
    r.Prop<BitmapImage>(u"UriSource", [](BitmapImage& e, const V& v) { e.UriSource(v.Text); });
    // The decode sizes are whole pixels, so a fraction is dropped: a Num of 99.9 gives 99.
    r.Prop<BitmapImage>(u"DecodePixelWidth",
                        [](BitmapImage& e, const V& v) { e.DecodePixelWidth(static_cast<int>(Num(v))); });
    r.Prop<BitmapImage>(u"DecodePixelHeight",
                        [](BitmapImage& e, const V& v) { e.DecodePixelHeight(static_cast<int>(Num(v))); });
    r.Prop<Shape>(u"Fill", [](Shape& e, const V& v) { e.Fill(BrushOf(v)); });
    r.Prop<Shape>(u"Stroke", [](Shape& e, const V& v) { e.Stroke(BrushOf(v)); });
    r.Prop<Shape>(u"StrokeThickness", [](Shape& e, const V& v) { e.StrokeThickness(Num(v)); });
    r.Prop<Shape>(u"Stretch", [](Shape& e, const V& v) { e.Stretch(StretchOf(v)); });
    // Start and end caps are separate properties, so setting one in markup leaves the other as it
    // was.
    r.Prop<Shape>(u"StrokeStartLineCap", [](Shape& e, const V& v) { e.StrokeStartLineCap(CapOf(v)); });
    r.Prop<Shape>(u"StrokeEndLineCap", [](Shape& e, const V& v) { e.StrokeEndLineCap(CapOf(v)); });
    r.Prop<Shape>(u"StrokeLineJoin", [](Shape& e, const V& v) {
        e.StrokeLineJoin(EnumOf<PenLineJoin>(
            v, {{u"Miter", PenLineJoin::Miter}, {u"Bevel", PenLineJoin::Bevel}, {u"Round", PenLineJoin::Round}}));
    });
    r.Prop<Rectangle>(u"RadiusX", [](Rectangle& e, const V& v) { e.RadiusX(Num(v)); });
    r.Prop<Rectangle>(u"RadiusY", [](Rectangle& e, const V& v) { e.RadiusY(Num(v)); });
    r.Prop<Path>(u"Data", [](Path& e, const V& v) {
        // Data can be a Geometry object or path text, and only the text form is parsed. The try
        // block encloses the conversion and the setter, so an invalid_argument from either is
        // translated.
        try {
            e.Data(v.Value.has_value() ? ObjectOf<Geometry>(v) : Geometry::Parse(v.Text));
        } catch (const std::invalid_argument&) {
            // BadValue is the error the value conversions use, so malformed path text is reported
            // like any other bad attribute value. The parser's own message is dropped in the
            // translation. Other exception types pass through unchanged.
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
    // CompositeTransform repeats names such as ScaleX and CenterX that the single transforms also
    // have. Each class gets its own entry because the setters are called on the concrete type.
    r.Prop<CompositeTransform>(u"ScaleX", [](CompositeTransform& t, const V& v) { t.ScaleX(Num(v)); });
    r.Prop<CompositeTransform>(u"ScaleY", [](CompositeTransform& t, const V& v) { t.ScaleY(Num(v)); });
    r.Prop<CompositeTransform>(u"Rotation", [](CompositeTransform& t, const V& v) { t.Rotation(Num(v)); });
    r.Prop<CompositeTransform>(u"TranslateX", [](CompositeTransform& t, const V& v) { t.TranslateX(Num(v)); });
    r.Prop<CompositeTransform>(u"TranslateY", [](CompositeTransform& t, const V& v) { t.TranslateY(Num(v)); });
    r.Prop<CompositeTransform>(u"CenterX", [](CompositeTransform& t, const V& v) { t.CenterX(Num(v)); });
    r.Prop<CompositeTransform>(u"CenterY", [](CompositeTransform& t, const V& v) { t.CenterY(Num(v)); });

    // Controls
    r.Prop<Control>(u"HorizontalContentAlignment",
                    [](Control& e, const V& v) { e.HorizontalContentAlignment(HAlign(v)); });
    r.Prop<Control>(u"VerticalContentAlignment", [](Control& e, const V& v) { e.VerticalContentAlignment(VAlign(v)); });
    r.Prop<Control>(u"IsEnabled", [](Control& e, const V& v) { e.IsEnabled(BoolOf(v)); });
    r.Prop<Control>(u"IsTabStop", [](Control& e, const V& v) { e.IsTabStop(BoolOf(v)); });
    r.Prop<Control>(u"TabIndex", [](Control& e, const V& v) { e.TabIndex(static_cast<int>(Num(v))); });
    // The content of a control may be text or an object, hence AnyOf. ScrollViewer, Border and
    // Flyout demand a UIElement for theirs and use ObjectOf.
    r.Prop<ContentControl>(u"Content", [](ContentControl& e, const V& v) { e.Content(AnyOf(v)); });
    r.Prop<Button>(u"Flyout", [](Button& e, const V& v) { e.Flyout(ObjectOf<FlyoutBase>(v)); });
    r.Prop<HyperlinkButton>(u"NavigateUri", [](HyperlinkButton& e, const V& v) { e.NavigateUri(v.Text); });
    r.Prop<CheckBox>(u"IsChecked", [](CheckBox& e, const V& v) {
        // The box has three states: the exact text {x:Null} gives an empty optional, the
        // undetermined state, and other values go through BoolOf. With "True" the optional holds
        // true. The explicit optional<bool> is needed because nullopt and a plain bool have no
        // common type for the conditional expression.
        e.IsChecked(v.Text == u"{x:Null}" ? std::nullopt : std::optional<bool>(BoolOf(v)));
    });
    r.Prop<ToggleSwitch>(u"IsOn", [](ToggleSwitch& e, const V& v) { e.IsOn(BoolOf(v)); });
    r.Prop<ToggleSwitch>(u"OnContent", [](ToggleSwitch& e, const V& v) { e.OnContent(v.Text); });
    r.Prop<ToggleSwitch>(u"OffContent", [](ToggleSwitch& e, const V& v) { e.OffContent(v.Text); });
    r.Prop<ToggleSwitch>(u"Header", [](ToggleSwitch& e, const V& v) { e.Header(AnyOf(v)); });
    r.Prop<TextInputBase>(u"PlaceholderText", [](TextInputBase& e, const V& v) { e.PlaceholderText(v.Text); });
    r.Prop<TextInputBase>(u"Header", [](TextInputBase& e, const V& v) { e.Header(AnyOf(v)); });
    r.Prop<TextInputBase>(u"MaxLength", [](TextInputBase& e, const V& v) { e.MaxLength(static_cast<int>(Num(v))); });
    r.Prop<TextBox>(u"Text", [](TextBox& e, const V& v) { e.Text(v.Text); });
    r.Prop<TextBox>(u"TextWrapping", [](TextBox& e, const V& v) {
        // Only two of the wrapping modes are offered here. WrapWholeWords is listed for TextBlock
        // but not for TextBox, although both use the same enumeration.
        e.TextWrapping(EnumOf<TextWrapping>(v, {{u"NoWrap", TextWrapping::NoWrap}, {u"Wrap", TextWrapping::Wrap}}));
    });
    r.Prop<TextBox>(u"AcceptsReturn", [](TextBox& e, const V& v) { e.AcceptsReturn(BoolOf(v)); });
    r.Prop<TextBox>(u"IsReadOnly", [](TextBox& e, const V& v) { e.IsReadOnly(BoolOf(v)); });
    r.Prop<PasswordBox>(u"Password", [](PasswordBox& e, const V& v) { e.Password(v.Text); });
    r.Prop<PasswordBox>(u"PasswordChar", [](PasswordBox& e, const V& v) { e.PasswordChar(v.Text); });
    r.Prop<PasswordBox>(u"PasswordRevealMode", [](PasswordBox& e, const V& v) {
        e.PasswordRevealMode(EnumOf<PasswordRevealMode>(v, {{u"Peek", PasswordRevealMode::Peek},
                                                            {u"Hidden", PasswordRevealMode::Hidden},
                                                            {u"Visible", PasswordRevealMode::Visible}}));
    });
    // The index is not limited here, so a negative value reaches the control as written.
    r.Prop<ItemsControl>(u"SelectedIndex",
                         [](ItemsControl& e, const V& v) { e.SelectedIndex(static_cast<int>(Num(v))); });
    r.Prop<ComboBox>(u"PlaceholderText", [](ComboBox& e, const V& v) { e.PlaceholderText(v.Text); });
    r.Prop<ComboBox>(u"Header", [](ComboBox& e, const V& v) { e.Header(AnyOf(v)); });
    r.Prop<ListViewBase>(u"SelectionMode", [](ListViewBase& e, const V& v) {
        e.SelectionMode(EnumOf<ListViewSelectionMode>(v, {{u"None", ListViewSelectionMode::None},
                                                          {u"Single", ListViewSelectionMode::Single},
                                                          {u"Multiple", ListViewSelectionMode::Multiple},
                                                          {u"Extended", ListViewSelectionMode::Extended}}));
    });
    r.Prop<ListViewBase>(u"IsItemClickEnabled", [](ListViewBase& e, const V& v) { e.IsItemClickEnabled(BoolOf(v)); });
    r.Prop<RangeBase>(u"Value", [](RangeBase& e, const V& v) { e.Value(Num(v)); });
    r.Prop<RangeBase>(u"Minimum", [](RangeBase& e, const V& v) { e.Minimum(Num(v)); });
    r.Prop<RangeBase>(u"Maximum", [](RangeBase& e, const V& v) { e.Maximum(Num(v)); });
    r.Prop<ProgressRing>(u"IsActive", [](ProgressRing& e, const V& v) { e.IsActive(BoolOf(v)); });
    r.Prop<ProgressRing>(u"IsIndeterminate", [](ProgressRing& e, const V& v) { e.IsIndeterminate(BoolOf(v)); });
    // ProgressRing and ProgressBar each get an entry because the setter is registered on the two
    // classes and not on RangeBase, which holds Value, Minimum and Maximum.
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
        // Row and column definitions written directly inside a Grid go to their own collections,
        // in document order, and that order gives the tracks the indexes that Grid.Row and
        // Grid.Column refer to. The first definition is row 0.
        if (auto d = std::dynamic_pointer_cast<RowDefinition>(c)) {
            g.RowDefinitions().Append(d);
            return true;
        }
        if (auto d = std::dynamic_pointer_cast<ColumnDefinition>(c)) {
            g.ColumnDefinitions().Append(d);
            return true;
        }
        // An ordinary element is refused here so that the Panel adder below can take it, as a Grid
        // is also a Panel. Returning true would claim the child without adding it to the Children.
        return false;
    });
    r.Content<Panel>([](Panel& p, const std::shared_ptr<DependencyObject>& c) {
        // The inner lambda captures by reference, which is sound because AddElement calls it
        // before returning and does not keep it. The order of Children follows the order in which
        // the adder is called.
        return AddElement(c, [&](auto e) { p.Children().Append(e); });
    });
    r.Content<Border>([](Border& b, const std::shared_ptr<DependencyObject>& c) {
        // Border holds a single child, so this sets where Panel appends. Nothing here counts
        // children: a second one simply calls Child again.
        return AddElement(c, [&](auto e) { b.Child(e); });
    });
    r.Content<Viewbox>([](Viewbox& b, const std::shared_ptr<DependencyObject>& c) {
        return AddElement(c, [&](auto e) { b.Child(e); });
    });
    r.Content<ScrollViewer>([](ScrollViewer& s, const std::shared_ptr<DependencyObject>& c) {
        return AddElement(c, [&](auto e) { s.Content(e); });
    });
    r.Content<ContentControl>([](ContentControl& s, const std::shared_ptr<DependencyObject>& c) {
        // Unlike the UIElement-only parents, a ContentControl accepts whatever object the markup
        // holds, so the result is always true once the parent's class fits. The child is boxed to
        // match the type the Content property takes.
        s.Content(box_value(c));
        return true;
    });
    r.Content<ItemsControl>([](ItemsControl& s, const std::shared_ptr<DependencyObject>& c) {
        // Items are boxed like content but appended, so several children become several items in
        // document order, and an item need not be a UIElement.
        s.Items().Append(box_value(c));
        return true;
    });
    r.Content<TextBlock>([](TextBlock& t, const std::shared_ptr<DependencyObject>& c) {
        // Only Inline objects, the pieces of running text, fit in a TextBlock. For another child
        // nothing is appended and false is returned.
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
        // Items() is used as a plain container here, with push_back where the other collections
        // have Append. Entries are checked against MenuFlyoutItemBase, so an item and a separator
        // can stand in the same menu.
        if (i) m.Items().push_back(i);
        return i != nullptr;
    });
    r.Content<Flyout>([](Flyout& f, const std::shared_ptr<DependencyObject>& c) {
        return AddElement(c, [&](auto e) { f.Content(e); });
    });
    // The return type is Registry, so only the base part of the Table is kept. Nothing is lost,
    // because Table adds helper functions and no data; a data member added to Table would not
    // survive this line.
    return r;
}

}  // namespace

// Returns the one shared table by modifiable reference, so types, setters and adders can be added
// later by layers above this one. A registration must be made before the markup that relies on it
// is built.
Registry& TheRegistry()
{
    // The language runs this initialisation once, on first use, even when several threads arrive
    // together. That also makes the table usable from other files' static initialisers, whatever
    // their order. Only the construction is guarded: additions made through the reference take no
    // lock here.
    static Registry registry = BuildRegistry();
    return registry;
}

// The attribute names that count as events. The set is flat and says nothing about which class
// raises which event, so a name being found does not show that the element supports it. None of
// the names is also registered as a property above, and a new event should keep it that way so
// that an attribute has one meaning.
const std::set<std::u16string>& EventNames()
{
    // Built on the first call and constant afterwards, so the returned reference stays valid and
    // may be read from several threads. Lookup is by exact, case-sensitive name: "Click" is found,
    // "click" is not.
    static const std::set<std::u16string> names = {u"Click",
                                                   u"Tapped",
                                                   u"DoubleTapped",
                                                   u"RightTapped",
                                                   u"Holding",
                                                   u"PointerEntered",
                                                   u"PointerExited",
                                                   u"PointerPressed",
                                                   u"PointerReleased",
                                                   u"PointerMoved",
                                                   u"PointerWheelChanged",
                                                   u"GotFocus",
                                                   u"LostFocus",
                                                   u"TextChanged",
                                                   u"KeyDown",
                                                   u"KeyUp",
                                                   u"PreviewKeyDown",
                                                   u"PreviewKeyUp",
                                                   u"Paste",
                                                   u"SelectionChanged",
                                                   u"ItemClick",
                                                   u"Toggled",
                                                   u"Checked",
                                                   u"Unchecked",
                                                   u"Loaded",
                                                   u"Unloaded",
                                                   u"SizeChanged",
                                                   u"ViewChanged",
                                                   u"PasswordChanged",
                                                   u"ImageOpened",
                                                   u"ImageFailed",
                                                   u"Opened",
                                                   u"Closed",
                                                   u"Opening",
                                                   u"Closing",
                                                   u"PrimaryButtonClick",
                                                   u"SecondaryButtonClick",
                                                   u"CloseButtonClick",
                                                   u"ContextRequested"};
    return names;
}

}  // namespace plat::ui::detail::xaml
