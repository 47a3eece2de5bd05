#pragma once
// Private to platform/ui: the markup's value converters, from an attribute's
// text (or a resource's object) to a property's type. A text that does not
// convert throws BadValue, which the reader reports with the line and property.
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/Types.h"
#include "platform/ui/XamlReader.h"

namespace plat::ui {
class Brush;
}

namespace plat::ui::detail::xaml {

using V = MarkupValue;

struct BadValue {};

V Txt(const std::u16string& s);
// A number; "Auto" and "NaN" are FrameworkElement::Auto, "Infinity" its Infinity.
double Num(const V& v);
Thickness Thick(const V& v);
CornerRadius Corner(const V& v);
Point Pt(const V& v);
// Named colours and #RRGGBB / #AARRGGBB.
Color ColorOf(const V& v);
std::shared_ptr<Brush> BrushOf(const V& v);
bool BoolOf(const V& v);
GridLength GridLen(const std::u16string& t);
FontWeight WeightOf(const V& v);
HorizontalAlignment HAlign(const V& v);
VerticalAlignment VAlign(const V& v);
Stretch StretchOf(const V& v);
Orientation OrientationOf(const V& v);
ElementTheme ThemeOf(const V& v);
ScrollBarVisibility BarOf(const V& v);
ScrollMode ModeOf(const V& v);
// The object as given, or the text boxed.
Object AnyOf(const V& v);

template <class T>
std::shared_ptr<T> ObjectOf(const V& v)
{
    if (std::any_cast<std::nullptr_t>(&v.Value)) return nullptr;
    auto o = as<T>(v.Value);
    if (!o) throw BadValue{};
    return o;
}

template <class E>
E EnumOf(const V& v, std::initializer_list<std::pair<const char16_t*, E>> names)
{
    for (auto& [n, e] : names)
        if (v.Text == n) return e;
    throw BadValue{};
}

}  // namespace plat::ui::detail::xaml
