// Layout fixtures: a tree, a viewport, and the rectangles that must come out.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/ui/Border.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "tests/platform/ui/Elements.h"

using namespace plat::ui;
using plat::ui::test::Box;

namespace {

// Lays out small element trees directly on a viewport size and compares the resulting rectangles
// with numbers worked out by hand. Each table case has a builder that makes a tree and registers
// the interesting elements by name; the parameterised test runs the builder, calls LayoutAsRoot,
// then looks the names up again and reads their rectangles. Positions and sizes mean something
// only after that layout call. The separate tests at the end cover what a table of rectangles
// cannot: scrolling, which branches are measured again after a change, and parent links.
struct Named {
    std::map<std::string, std::shared_ptr<FrameworkElement>> map;
    template <class T>
    std::shared_ptr<T> Add(const std::string& name, std::shared_ptr<T> e)
    {
        // A repeated name replaces the earlier element, so names must be unique within a case.
        map[name] = e;
        return e;
    }
};

Rect RectOf(const FrameworkElement& e)
{
    // The element's own origin mapped up the tree gives its position in root coordinates, so
    // expected values include every parent's offset.
    const Point p = e.TransformToAncestor({0, 0});
    return {p.X, p.Y, e.ActualWidth(), e.ActualHeight()};
}

struct LayoutCase {
    const char* name;
    Size viewport;
    // The builder returns the root, which need not be named; names used in expected must be added
    // to the map here.
    std::function<std::shared_ptr<UIElement>(Named&)> build;
    std::map<std::string, Rect> expected;
};

// An empty list adds no definitions, and the grid then behaves as one row or column filling the
// whole extent.
std::shared_ptr<Grid> GridOf(std::vector<GridLength> cols, std::vector<GridLength> rows)
{
    auto g = make<Grid>();
    for (auto c : cols) {
        auto d = make<ColumnDefinition>();
        d->Width(c);
        g->ColumnDefinitions().Append(d);
    }
    for (auto r : rows) {
        auto d = make<RowDefinition>();
        d->Height(r);
        g->RowDefinitions().Append(d);
    }
    return g;
}

// Returns the element it was given, so placing a child and appending it fit in one expression.
template <class T>
std::shared_ptr<T> At(std::shared_ptr<T> e, int row, int col, int rowSpan = 1, int colSpan = 1)
{
    Grid::SetRow(e, row);
    Grid::SetColumn(e, col);
    Grid::SetRowSpan(e, rowSpan);
    Grid::SetColumnSpan(e, colSpan);
    return e;
}

const LayoutCase kCases[] = {
    {"grid pixel auto star",
     {300, 100},
     [](Named& n) {
         // Columns come out as 50, 70 (the width of b) and 300 - 50 - 70 = 180. The fixed-size
         // boxes are centred in their cells: a lands at x (50 - 10) / 2 = 20 and y (100 - 10) / 2
         // = 45.
         auto g = GridOf({GridLength::Pixel(50), GridLength::Auto(), GridLength::Star()}, {});
         g->Children().Append(At(n.Add("a", Box(10, 10)), 0, 0));
         g->Children().Append(At(n.Add("b", Box(70, 20)), 0, 1));
         auto c = n.Add("c", make<Border>());
         g->Children().Append(At(c, 0, 2));
         return g;
     },
     {{"a", {20, 45, 10, 10}}, {"b", {50, 40, 70, 20}}, {"c", {120, 0, 180, 100}}}},
    {"grid star weights and spacing",
     {310, 100},
     [](Named& n) {
         // Spacing is taken off before the stars share: 310 - 10 = 300 splits 1:2 into 100 and
         // 200, and 100 - 20 = 80 gives two rows of 40. So b starts at 100 + 10 and 40 + 20.
         auto g = GridOf({GridLength::Star(1), GridLength::Star(2)}, {GridLength::Star(), GridLength::Star()});
         g->ColumnSpacing(10);
         g->RowSpacing(20);
         g->Children().Append(At(n.Add("a", make<Border>()), 0, 0));
         g->Children().Append(At(n.Add("b", make<Border>()), 1, 1));
         return g;
     },
     {{"a", {0, 0, 100, 40}}, {"b", {110, 60, 200, 40}}}},
    {"grid span grows auto columns equally",
     {400, 50},
     [](Named& n) {
         // The spanned gap counts towards the child's width, so the two auto columns need 104 - 4
         // = 100 together, 50 each. The star column starts after them and two gaps, at 108, and
         // gets 400 - 108 = 292.
         auto g = GridOf({GridLength::Auto(), GridLength::Auto(), GridLength::Star()}, {GridLength::Auto()});
         g->ColumnSpacing(4);
         g->Children().Append(At(n.Add("wide", Box(104, 10)), 0, 0, 1, 2));
         g->Children().Append(At(n.Add("rest", make<Border>()), 0, 2));
         return g;
     },
     {{"wide", {0, 0, 104, 10}}, {"rest", {108, 0, 292, 10}}}},
    {"grid auto row with collapsed child takes no space",
     {100, 200},
     [](Named& n) {
         // The first auto row has just the collapsed box in it and shrinks to 0, so second starts
         // at y 0 and the star row gets 200 - 30 = 170.
         auto g = GridOf({}, {GridLength::Auto(), GridLength::Auto(), GridLength::Star()});
         auto hidden = Box(50, 50);
         hidden->Visibility(Visibility::Collapsed);
         g->Children().Append(At(hidden, 0, 0));
         g->Children().Append(At(n.Add("second", Box(100, 30)), 1, 0));
         g->Children().Append(At(n.Add("fill", make<Border>()), 2, 0));
         return g;
     },
     {{"second", {0, 0, 100, 30}}, {"fill", {0, 30, 100, 170}}}},
    {"alignment inside a larger slot",
     {200, 100},
     [](Named& n) {
         auto g = make<Grid>();
         auto a = n.Add("right-bottom", Box(20, 10));
         a->HorizontalAlignment(HorizontalAlignment::Right);
         a->VerticalAlignment(VerticalAlignment::Bottom);
         auto b = n.Add("centre", Box(40, 20));
         b->HorizontalAlignment(HorizontalAlignment::Center);
         b->VerticalAlignment(VerticalAlignment::Center);
         auto c = n.Add("stretch-fixed", Box(60, 10));  // Stretch with a size centres
         g->Children().Append(a);
         g->Children().Append(b);
         g->Children().Append(c);
         return g;
     },
     {{"right-bottom", {180, 90, 20, 10}}, {"centre", {80, 40, 40, 20}}, {"stretch-fixed", {70, 45, 60, 10}}}},
    {"negative margin overlaps the neighbour",
     {200, 100},
     [](Named& n) {
         // The margin moves second back to 50 - 10 = 40 and also shortens the space it uses up to
         // 40, so third follows at 90, not 100.
         auto s = make<StackPanel>();
         s->Orientation(Orientation::Horizontal);
         s->Children().Append(n.Add("first", Box(50, 20)));
         auto second = n.Add("second", Box(50, 20));
         second->Margin(Thickness{-10, 0, 0, 0});
         s->Children().Append(second);
         s->Children().Append(n.Add("third", Box(50, 20)));
         return s;
     },
     {{"first", {0, 40, 50, 20}}, {"second", {40, 40, 50, 20}}, {"third", {90, 40, 50, 20}}}},
    {"border padding and thickness",
     {200, 100},
     [](Named& n) {
         // Each side adds thickness and padding: 1 + 10 + 30 + 10 + 3 = 54 wide and 2 + 10 + 20 +
         // 10 + 4 = 46 high. Left and Top alignment keep the border at that size instead of
         // filling the viewport.
         auto b = n.Add("border", make<Border>());
         b->BorderThickness(Thickness{1, 2, 3, 4});
         b->Padding(Thickness{10});
         b->HorizontalAlignment(HorizontalAlignment::Left);
         b->VerticalAlignment(VerticalAlignment::Top);
         b->Child(n.Add("child", Box(30, 20)));
         return b;
     },
     {{"border", {0, 0, 54, 46}}, {"child", {11, 12, 30, 20}}}},
    {"stack panel spacing skips collapsed",
     {100, 200},
     [](Named& n) {
         // The collapsed child adds neither its height nor a gap: b starts at 10 + 8 = 18 and c at
         // 18 + 10 + 8 = 36.
         auto s = make<StackPanel>();
         s->Spacing(8);
         s->Children().Append(n.Add("a", Box(100, 10)));
         auto hidden = Box(100, 10);
         hidden->Visibility(Visibility::Collapsed);
         s->Children().Append(hidden);
         s->Children().Append(n.Add("b", Box(100, 10)));
         auto c = n.Add("c", Box(30, 10));
         c->HorizontalAlignment(HorizontalAlignment::Right);
         s->Children().Append(c);
         return s;
     },
     {{"a", {0, 0, 100, 10}}, {"b", {0, 18, 100, 10}}, {"c", {70, 36, 30, 10}}}},
    {"margins shrink the slot, min and max clamp",
     {200, 100},
     [](Named& n) {
         // The margins leave a slot of 170 by 80 for a. MaxWidth cuts the width to 100, and the
         // stretched element is then centred in what is left: 10 + (170 - 100) / 2 = 45.
         auto g = make<Grid>();
         auto a = n.Add("a", make<Border>());
         a->Margin(Thickness{10, 5, 20, 15});
         a->MaxWidth(100);
         auto b = n.Add("b", make<Border>());
         b->MinHeight(150);  // taller than the slot: kept, top-aligned
         b->Width(10);
         b->HorizontalAlignment(HorizontalAlignment::Left);
         g->Children().Append(a);
         g->Children().Append(b);
         return g;
     },
     {{"a", {45, 5, 100, 80}}, {"b", {0, 0, 10, 150}}}},
    {"canvas places children absolutely",
     {200, 100},
     [](Named& n) {
         auto c = make<Canvas>();
         auto a = n.Add("a", Box(10, 10));
         Canvas::SetLeft(a, 30);
         Canvas::SetTop(a, 40);
         c->Children().Append(a);
         return c;
     },
     {{"a", {30, 40, 10, 10}}}},
};

class LayoutFixture : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutFixture, ProducesTheExpectedRectangles)
{
    const LayoutCase& c = GetParam();
    Named named;
    auto root = c.build(named);
    // Must come before any rectangle is read; the builder alone computes no sizes.
    root->LayoutAsRoot(c.viewport);
    for (const auto& [name, rect] : c.expected) {
        SCOPED_TRACE(name);
        // A name in expected that the builder did not add makes at() throw, which fails the case.
        const Rect actual = RectOf(*named.map.at(name));
        EXPECT_NEAR(actual.X, rect.X, 0.01);
        EXPECT_NEAR(actual.Y, rect.Y, 0.01);
        EXPECT_NEAR(actual.Width, rect.Width, 0.01);
        EXPECT_NEAR(actual.Height, rect.Height, 0.01);
    }
}

// Test names may hold just letters, digits and underscores, so a title such as "grid pixel auto
// star" becomes "grid_pixel_auto_star". Two titles that differ in punctuation alone would collide.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutFixture, testing::ValuesIn(kCases), [](const auto& info) {
    std::string s = info.param.name;
    for (auto& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

TEST(ScrollViewerLayout, ExtentViewportAndClampedOffset)
{
    auto list = make<StackPanel>();
    for (int i = 0; i < 50; ++i) list->Children().Append(Box(80, 20));
    auto sv = make<ScrollViewer>();
    sv->Content(list);
    sv->LayoutAsRoot({100, 300});
    // 50 rows of 20 give 1000; less the viewport of 300, that leaves 700 to scroll.
    EXPECT_DOUBLE_EQ(sv->ExtentHeight(), 1000);
    EXPECT_DOUBLE_EQ(sv->ViewportHeight(), 300);
    EXPECT_DOUBLE_EQ(sv->ScrollableHeight(), 700);
    EXPECT_DOUBLE_EQ(sv->ExtentWidth(), 100);  // horizontal scrolling is off: content gets the width

    // The empty first argument leaves the horizontal offset alone; 5000 is past the end and is
    // clamped to 700.
    sv->ChangeView(std::nullopt, 5000.0);
    EXPECT_DOUBLE_EQ(sv->VerticalOffset(), 700);
    auto last = std::static_pointer_cast<FrameworkElement>(list->Children().GetAt(49));
    // Row 49 starts at 49 * 20 = 980 in the list, and 980 - 700 = 280: the position includes the
    // scroll offset.
    EXPECT_DOUBLE_EQ(RectOf(*last).Y, 280);  // the last row sits at the viewport's bottom
}

TEST(LayoutInvalidation, OnlyTheChangedBranchIsMeasuredAgain)
{
    auto outer = make<StackPanel>();
    auto a = make<StackPanel>();
    auto b = make<StackPanel>();
    auto text = make<TextBlock>();
    text->Text(u"one");
    a->Children().Append(text);
    b->Children().Append(Box(10, 10));
    outer->Children().Append(a);
    outer->Children().Append(b);
    // Measuring text needs the application's fonts, so this has to run before the first layout.
    EnsureGuiApplication();
    outer->LayoutAsRoot({200, 200});
    ASSERT_TRUE(b->IsMeasureValid());

    const double before = text->ActualHeight();
    // The change marks the text's ancestors up to the root as unmeasured, but not the sibling b,
    // which keeps its result.
    text->FontSize(40);
    EXPECT_FALSE(a->IsMeasureValid());
    EXPECT_FALSE(outer->IsMeasureValid());
    EXPECT_TRUE(b->IsMeasureValid());
    outer->UpdateLayout();
    EXPECT_GT(text->ActualHeight(), before);
    // The text is the sole child of a, so b must have moved down by exactly the new text height.
    EXPECT_DOUBLE_EQ(b->TransformToAncestor({0, 0}).Y, text->ActualHeight());
}

TEST(ElementTree, ParentLinksFollowTheChildren)
{
    auto panel = make<Grid>();
    auto child = Box(1, 1);
    panel->Children().Append(child);
    EXPECT_EQ(child->Parent(), panel.get());
    // Starts at a value that cannot be right, so the 0 below proves that IndexOf wrote it.
    std::uint32_t index = 9;
    EXPECT_TRUE(panel->Children().IndexOf(child, index));
    EXPECT_EQ(index, 0u);
    auto other = make<Grid>();
    // An element has one parent at a time: it must be removed from the old panel before another
    // accepts it.
    EXPECT_THROW(other->Children().Append(child), std::invalid_argument);
    panel->Children().RemoveAt(0);
    EXPECT_EQ(child->Parent(), nullptr);
    other->Children().Append(child);
    EXPECT_EQ(child->Parent(), other.get());
}

}  // namespace
