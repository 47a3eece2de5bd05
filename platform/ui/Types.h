#pragma once
// Value types of the element tree: colours, sizes, thicknesses, grid lengths,
// the enumerations of layout and text, and boxed values (Object) for Tag,
// Content and resources.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace plat::ui {

class DependencyObject;

// Elements, brushes and the other tree objects are reference counted.
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args)
{
    return std::make_shared<T>(std::forward<Args>(args)...);
}

struct Color {
    std::uint8_t A = 0, R = 0, G = 0, B = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

namespace Colors {
inline constexpr Color Transparent{0, 255, 255, 255};
inline constexpr Color Black{255, 0, 0, 0};
inline constexpr Color White{255, 255, 255, 255};
inline constexpr Color Red{255, 255, 0, 0};
inline constexpr Color Gray{255, 128, 128, 128};
}  // namespace Colors

struct Point {
    double X = 0, Y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double Width = 0, Height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double X = 0, Y = 0, Width = 0, Height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
    double Right() const { return X + Width; }
    double Bottom() const { return Y + Height; }
};

struct Thickness {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    constexpr Thickness() = default;
    constexpr explicit Thickness(double uniform) : Left(uniform), Top(uniform), Right(uniform), Bottom(uniform) {}
    constexpr Thickness(double h, double v) : Left(h), Top(v), Right(h), Bottom(v) {}
    constexpr Thickness(double l, double t, double r, double b) : Left(l), Top(t), Right(r), Bottom(b) {}
    friend bool operator==(const Thickness&, const Thickness&) = default;
};

struct CornerRadius {
    double TopLeft = 0, TopRight = 0, BottomRight = 0, BottomLeft = 0;
    constexpr CornerRadius() = default;
    constexpr explicit CornerRadius(double uniform)
        : TopLeft(uniform), TopRight(uniform), BottomRight(uniform), BottomLeft(uniform)
    {}
    constexpr CornerRadius(double tl, double tr, double br, double bl)
        : TopLeft(tl), TopRight(tr), BottomRight(br), BottomLeft(bl)
    {}
    bool IsZero() const { return TopLeft <= 0 && TopRight <= 0 && BottomRight <= 0 && BottomLeft <= 0; }
    friend bool operator==(const CornerRadius&, const CornerRadius&) = default;
};

enum class GridUnitType { Auto, Pixel, Star };

struct GridLength {
    double Value = 1;
    ui::GridUnitType GridUnitType = ui::GridUnitType::Star;
    static GridLength Auto() { return {1, ui::GridUnitType::Auto}; }
    static GridLength Pixel(double v) { return {v, ui::GridUnitType::Pixel}; }
    static GridLength Star(double v = 1) { return {v, ui::GridUnitType::Star}; }
    friend bool operator==(const GridLength&, const GridLength&) = default;
};

enum class HorizontalAlignment { Left, Center, Right, Stretch };
enum class VerticalAlignment { Top, Center, Bottom, Stretch };
enum class Visibility { Visible, Collapsed };
enum class Orientation { Vertical, Horizontal };
enum class Stretch { None, Fill, Uniform, UniformToFill };
enum class TextWrapping { NoWrap, Wrap, WrapWholeWords };
enum class TextTrimming { None, CharacterEllipsis, WordEllipsis, Clip };
enum class TextAlignment { Left, Center, Right, Justify };
enum class ElementTheme { Default, Light, Dark };
enum class ScrollBarVisibility { Disabled, Auto, Hidden, Visible };
enum class ScrollMode { Disabled, Enabled, Auto };

struct FontWeight {
    std::uint16_t Weight = 400;
    friend bool operator==(const FontWeight&, const FontWeight&) = default;
};

namespace FontWeights {
inline constexpr FontWeight Light{300};
inline constexpr FontWeight Normal{400};
inline constexpr FontWeight Medium{500};
inline constexpr FontWeight SemiBold{600};
inline constexpr FontWeight Bold{700};
}  // namespace FontWeights

// A font family as the client names it ("Segoe UI", "Microsoft YaHei UI",
// "Segoe MDL2 Assets"); the text engine maps it to the fonts installed here.
struct FontFamily {
    std::u16string Source;
    FontFamily() = default;
    FontFamily(std::u16string source) : Source(std::move(source)) {}
    FontFamily(const char16_t* source) : Source(source) {}
    friend bool operator==(const FontFamily&, const FontFamily&) = default;
};

// A boxed value of any kind: Tag, Content and resource values. Tree objects are
// always boxed as std::shared_ptr<DependencyObject> so that `as<T>` can cast them.
using Object = std::any;

// A shared pointer to a tree object. A concept, so that the base check is
// only looked at for types that have an element_type at all.
template <class T>
concept TreeObjectPointer = requires
{
    typename T::element_type;
}
&&std::is_base_of_v<DependencyObject, typename T::element_type>;

template <class T>
Object box_value(T value)
{
    if constexpr (TreeObjectPointer<T>) {
        return Object(std::shared_ptr<DependencyObject>(std::move(value)));
    } else if constexpr (std::is_same_v<std::decay_t<T>, const char16_t*>) {
        return Object(std::u16string(value));
    } else {
        return Object(std::move(value));
    }
}
inline Object box_value(const char16_t* text)
{
    return Object(std::u16string(text));
}

// The boxed value as T, or T{} when the box holds something else.
template <class T>
T unbox_value_or(const Object& box, T fallback = T{})
{
    if (auto* v = std::any_cast<T>(&box)) return *v;
    return fallback;
}

// The boxed tree object as T, or empty when it is something else.
template <class T>
std::shared_ptr<T> as(const Object& box)
{
    if (auto* v = std::any_cast<std::shared_ptr<DependencyObject>>(&box)) return std::dynamic_pointer_cast<T>(*v);
    if (auto* v = std::any_cast<std::shared_ptr<T>>(&box)) return *v;
    return nullptr;
}

}  // namespace plat::ui
