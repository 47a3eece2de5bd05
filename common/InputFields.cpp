/*
 * Builds flat input fields as a rounded Border that draws the fill around a TextBox whose own fill
 * and border are made invisible. Both factories take the Border from FieldBorder and the box from
 * NewTextBox, then pass the box through StripTextBoxChrome. Single-line boxes also go through
 * CentreSingleLine. The look is changed through keys in each box's own resources, so other text
 * boxes keep theirs.
 */
#include "common/InputFields.h"

#include <array>

#include "common/Brushes.h"
#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ResourceDictionary.h"

namespace veltra {

using namespace plat::ui;

namespace {

// Fill and border, each at rest, under the pointer, focused and disabled: a state left out would
// bring the template's own brush back in that state.
constexpr std::array<const char16_t*, 8> kTextControlBrushKeys{
    u"TextControlBackground",         u"TextControlBackgroundPointerOver", u"TextControlBackgroundFocused",
    u"TextControlBackgroundDisabled", u"TextControlBorderBrush",           u"TextControlBorderBrushPointerOver",
    u"TextControlBorderBrushFocused", u"TextControlBorderBrushDisabled",
};

constexpr Color kTransparent{0, 0, 0, 0};

}  // namespace

void StripTextBoxChrome(const std::shared_ptr<TextBox>& box)
{
    // One shared transparent brush for all eight state keys.
    auto& resources = box->Resources();
    // The brushes alone would only hide the border; zero thickness also gives back the room it
    // takes.
    resources.InsertBoxed(u"TextControlBorderThemeThickness", Object(Thickness{0, 0, 0, 0}));
    auto transparent = make<SolidColorBrush>(kTransparent);
    for (const char16_t* key : kTextControlBrushKeys) resources.Insert(key, transparent);
}

namespace {

// A single-line box that keeps no template minimum and centres its text.
void CentreSingleLine(TextBox& box, Thickness padding)
{
    // The minimum is cleared here and again under the template's key below, so that a box in a low
    // Border does not outgrow it.
    box.MinHeight(0);
    box.VerticalAlignment(VerticalAlignment::Center);
    box.VerticalContentAlignment(VerticalAlignment::Center);
    box.Padding(padding);
    // Plain values go in boxed by hand: the dictionary's Insert template only
    // compiles for tree objects.
    box.Resources().InsertBoxed(u"TextControlThemeMinHeight", Object(0.0));
    box.Resources().InsertBoxed(u"TextControlThemePadding", Object(padding));
}

std::shared_ptr<TextBox> NewTextBox(std::u16string_view placeholder)
{
    auto box = make<TextBox>();
    box->PlaceholderText(std::u16string(placeholder));
    box->FontSize(13);
    return box;
}

std::shared_ptr<Border> FieldBorder()
{
    auto border = make<Border>();
    border->CornerRadius(CornerRadius{8});
    border->Background(BrushResOrGray(u"FieldFillBrush"));
    return border;
}

}  // namespace

std::shared_ptr<Border> MakeSearchField(std::u16string_view placeholder, double height)
{
    auto border = FieldBorder();
    border->Height(height);

    auto grid = make<Grid>();
    auto iconColumn = make<ColumnDefinition>();
    // Auto keeps this column as wide as the icon and its margins; the second column's default star
    // width gives the box the rest.
    iconColumn->Width(GridLength::Auto());
    grid->ColumnDefinitions().Append(iconColumn);
    grid->ColumnDefinitions().Append(make<ColumnDefinition>());

    auto icon = make<FontIcon>();
    icon->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
    icon->Glyph(u"\uE721");
    icon->FontSize(14);
    icon->Foreground(make<SolidColorBrush>(Color{255, 163, 163, 163}));
    icon->VerticalAlignment(VerticalAlignment::Center);
    icon->Margin(Thickness{12, 0, 8, 0});
    grid->Children().Append(icon);

    auto box = NewTextBox(placeholder);
    // No left padding: the icon's right margin of 8 is already the gap before the text.
    CentreSingleLine(*box, Thickness{0, 0, 12, 0});
    StripTextBoxChrome(box);
    Grid::SetColumn(box, 1);
    // Appended after the icon, because callers find the box by its position among the children.
    grid->Children().Append(box);

    border->Child(grid);
    return border;
}

std::shared_ptr<Border> MakeInputBox(std::u16string_view placeholder, bool multiline, double size)
{
    auto border = FieldBorder();
    auto box = NewTextBox(placeholder);
    box->Background(make<SolidColorBrush>(kTransparent));
    if (multiline) {
        box->AcceptsReturn(true);
        box->TextWrapping(TextWrapping::Wrap);
        // The height includes the padding set next: a size of 80 leaves 80 - 16 = 64 for the text.
        box->Height(size);
        box->Padding(Thickness{12, 8, 12, 8});
    } else {
        border->Height(size);
        CentreSingleLine(*box, Thickness{12, 0, 12, 0});
    }
    StripTextBoxChrome(box);
    border->Child(box);
    return border;
}

}  // namespace veltra
