// Renders the shared UI helpers to PNG files for looking at them:
//   common_ui_shots <folder>
// Not a test: nothing is checked here, the pictures are for the eye.
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Dialogs.h"
#include "common/InputFields.h"
#include "platform/core/Text.h"
#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "tests/common_ui/UiFixture.h"

using namespace plat::ui;
using namespace veltra;

namespace {

// Set once at the start of main, before the first picture is saved. File names are joined to it
// with a slash.
std::string g_out;

void Save(UIElement& root, Size size, const char* name)
{
    RenderOptions options;
    // Two pixels per layout unit: a size of 740 by 100 gives a picture of 1480 by 200.
    options.Scale = 2;
    options.Background = Color{255, 250, 250, 250};
    const std::string path = g_out + "/" + name;
    // A failed write is reported and the run goes on, so one bad file does not cost the other
    // pictures.
    if (!RenderToImage(root, size, options).SavePng(path)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    else std::printf("%s\n", path.c_str());
}

std::shared_ptr<TextBlock> Label(std::u16string text, double size = 12)
{
    auto t = make<TextBlock>();
    t->Text(std::move(text));
    t->FontSize(size);
    t->Foreground(BrushRes(u"TextMutedBrush"));
    t->HorizontalAlignment(HorizontalAlignment::Center);
    return t;
}

std::shared_ptr<StackPanel> Row(double spacing = 16)
{
    auto row = make<StackPanel>();
    row->Orientation(Orientation::Horizontal);
    row->Spacing(spacing);
    row->Margin(Thickness{16});
    return row;
}

std::shared_ptr<StackPanel> Captioned(std::shared_ptr<UIElement> e, std::u16string caption)
{
    auto cell = make<StackPanel>();
    cell->Spacing(6);
    // The cast is unchecked, so the caller must pass a FrameworkElement. Whatever horizontal
    // alignment the element had is replaced.
    std::static_pointer_cast<FrameworkElement>(e)->HorizontalAlignment(HorizontalAlignment::Center);
    cell->Children().Append(e);
    cell->Children().Append(Label(std::move(caption)));
    return cell;
}

// Uses pictures[0] and pictures[1], so the list must hold at least two.
void AvatarRow(const std::vector<std::u16string>& pictures)
{
    auto row = Row(18);
    row->Children().Append(Captioned(MakeAvatar(u"alice bob", u"", 42, true, true), u"initials 42 online"));
    row->Children().Append(Captioned(MakeAvatar(u"张三", u"", 42, false, true), u"张三 offline"));
    row->Children().Append(Captioned(MakeAvatar(u"bo", u"", 40, true, true), u"bo 40"));
    row->Children().Append(Captioned(MakeAvatar(u"carol", pictures[0], 42, true, true), u"picture 42"));
    row->Children().Append(Captioned(MakeAvatar(u"dave", pictures[1], 34, false, true), u"picture 34"));
    // A string that is no URL at all shows what the avatar falls back to when there is no picture
    // to load.
    row->Children().Append(Captioned(MakeAvatar(u"eve", u"not a url", 42, false, false), u"bad url"));

    auto name = make<StackPanel>();
    name->Orientation(Orientation::Horizontal);
    name->VerticalAlignment(VerticalAlignment::Top);
    name->Margin(Thickness{0, 12, 0, 0});
    auto text = make<TextBlock>();
    text->Text(u"翎澜团队");
    text->FontSize(15);
    text->Foreground(BrushRes(u"TextPrimaryBrush"));
    name->Children().Append(MakeAvatar(u"翎澜团队", u"", 34, false, false));
    // The gap is an empty element 8 wide because Spacing on the panel would also push the badge
    // away from the name.
    auto spacer = make<Border>();
    spacer->Width(8);
    name->Children().Append(spacer);
    text->VerticalAlignment(VerticalAlignment::Center);
    name->Children().Append(text);
    name->Children().Append(MakeOfficialBadge(10));
    row->Children().Append(name);
    Save(*row, {740, 100}, "avatar_row.png");
}

void Collages(const std::vector<std::u16string>& pictures)
{
    auto row = Row(14);
    // Covers no picture, each count from one to nine, and twelve to show what happens beyond nine.
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
        std::vector<std::u16string> urls;
        // The pictures are reused in turn: with six of them, n = 9 takes 0 to 5 and then 0 to 2.
        // The list must not be empty, as its size is the divisor.
        for (int i = 0; i < n; ++i) urls.push_back(pictures[i % pictures.size()]);
        auto avatar =
            n == 0 ? MakeGroupCollage(u"dev team", urls, 56) : MakeAvatar(u"group", u"", 56, true, n == 9, urls);
        // With no pictures the collage is built directly, from a name and an empty list; the other
        // counts go through MakeAvatar, the way a group's avatar is asked for with its pictures.
        row->Children().Append(Captioned(avatar, plat::Utf8ToUtf16(std::to_string(n))));
    }
    Save(*row, {860, 110}, "collages.png");
}

void ConfirmCards()
{
    // Only the danger flag and the confirm text differ between the three cards; the third text
    // gives the form with a single button.
    for (auto [danger, text, name] :
         {std::tuple{true, u"清空", "confirm_danger.png"}, std::tuple{false, u"确定", "confirm_normal.png"},
          std::tuple{false, u"知道了", "confirm_notice.png"}}) {
        auto overlay = make<Grid>();
        // An alpha of 102 out of 255 is 40 percent black, the same backdrop as HostWindow gives
        // its layer.
        overlay->Background(make<SolidColorBrush>(Color{102, 0, 0, 0}));
        ShowConfirmDialog(overlay, u"清空聊天记录", u"将清空与该联系人的全部聊天记录，清空后无法恢复。", text, danger,
                          {});
        auto page = make<Grid>();
        // The page lies under the translucent backdrop and fills the picture, so no background is
        // set in the render options.
        page->Background(BrushRes(u"AppBgBrush"));
        page->Children().Append(overlay);
        RenderOptions options;
        options.Scale = 2;
        const std::string path = g_out + "/" + name;
        if (RenderToImage(*page, {480, 260}, options).SavePng(path)) std::printf("%s\n", path.c_str());
    }
}

void Fields()
{
    auto panel = make<StackPanel>();
    panel->Spacing(12);
    panel->Margin(Thickness{16});
    panel->Background(BrushRes(u"PanelBgBrush"));
    auto search = MakeSearchField(u"搜索", 36);
    search->Width(280);
    search->HorizontalAlignment(HorizontalAlignment::Left);
    panel->Children().Append(search);
    auto filled = MakeSearchField(u"搜索", 40);
    filled->Width(280);
    filled->HorizontalAlignment(HorizontalAlignment::Left);
    // Reaches into the field's tree: its child is a Grid whose second child is the text box. Both
    // casts are unchecked, so a change to what MakeSearchField builds has to be followed here.
    std::static_pointer_cast<TextBox>(std::static_pointer_cast<Grid>(filled->Child())->Children().GetAt(1))
        ->Text(u"产品周会");
    panel->Children().Append(filled);
    auto single = MakeInputBox(u"例如 项目对接人", false, 36);
    single->Width(280);
    single->HorizontalAlignment(HorizontalAlignment::Left);
    panel->Children().Append(single);
    auto multi = MakeInputBox(u"验证信息", true, 72);
    multi->Width(280);
    multi->HorizontalAlignment(HorizontalAlignment::Left);
    panel->Children().Append(multi);
    Save(*panel, {320, 260}, "fields.png");
}

}  // namespace

int main(int argc, char** argv)
{
    g_out = argc > 1 ? argv[1] : ".";
    // Must come before any drawing, since the helpers look up their brushes by name in these
    // resources.
    veltra::test::LoadAppResources();
    // Lives until main returns, because the avatars load their pictures from this folder while
    // they are rendered.
    veltra::test::TempDir dir;
    // One pair per picture, the top half's colour and then the bottom half's, alpha first. The
    // loop below counts to six, so the two must change together.
    const Color colours[][2] = {{{255, 14, 165, 233}, {255, 99, 102, 241}}, {{255, 244, 63, 94}, {255, 236, 72, 153}},
                                {{255, 16, 185, 129}, {255, 20, 184, 166}}, {{255, 245, 158, 11}, {255, 249, 115, 22}},
                                {{255, 139, 92, 246}, {255, 217, 70, 239}}, {{255, 71, 85, 105}, {255, 148, 163, 184}}};
    std::vector<std::u16string> pictures;
    for (int i = 0; i < 6; ++i) {
        const std::string path = dir.Path() + "/p" + std::to_string(i) + ".png";
        veltra::test::WritePng(path, colours[i][0], colours[i][1], 80, 80);
        pictures.push_back(veltra::test::FileUrl(path));
    }
    AvatarRow(pictures);
    Collages(pictures);
    ConfirmCards();
    Fields();
    return 0;
}
