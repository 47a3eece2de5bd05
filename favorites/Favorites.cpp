// Favorites, in their least form: the starred keys of the signed-in user and
// the page's count, chips and empty state.
#include "app/MainWindow.h"
#include "common/AppFolder.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/JsonHelpers.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "platform/json/JsonArray.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

// Keeps the starred message keys of the signed-in user in m_favKeys and draws a plain page from
// them: a count, six chips and an empty line. Loading empties the set and records the owner before
// it touches the file, so keys of a previous user can't linger. The search handler stores the
// typed text first and then redraws, because the redraw reads m_favQuery to choose its wording.
void MainWindow::LoadFavorites()
{
    m_favKeys.clear();
    m_favOwnerId = veltra::JsonGetInt64Any(veltra::Api::Instance().CurrentUser(), {u"id", u"userId"});
    try {
        const std::u16string path = veltra::AppFilePath(u"favorites." + plat::Int64ToText(m_favOwnerId) + u".json");
        // No file, or one that doesn't parse as an array, leaves the set empty with the owner
        // already set.
        if (!plat::FileExists(path)) return;
        plat::JsonArray keys;
        if (!plat::JsonArray::TryParse(plat::ReadFileBytes(path), keys)) return;
        for (std::uint32_t i = 0; i < keys.Size(); ++i) {
            const plat::JsonValue v = keys.GetAt(i);
            // Entries that aren't strings are skipped singly; a repeated key is held once.
            if (v && v.ValueType() == plat::JsonValueType::String) m_favKeys.insert(v.GetString());
        }
    } catch (...) {
        // What was read stays.
    }
}

void MainWindow::OnFavSearchChanged(const Sender& sender, const TextChangedEventArgs&)
{
    if (auto box = std::dynamic_pointer_cast<TextBox>(sender)) m_favQuery = box->Text();
    RenderFavorites();
}

void MainWindow::RenderFavorites()
{
    FavCountText()->Text(u"共 " + plat::Int64ToText(static_cast<std::int64_t>(m_favKeys.size())) + u" 项");
    FavChipsPanel()->Children().Clear();
    const char16_t* chips[] = {u"全部", u"图片", u"视频", u"文件", u"链接", u"笔记"};
    for (int i = 0; i < 6; ++i) {
        // The chip's index in this array is what m_favFilter is compared with.
        auto label = veltra::MakeText(chips[i], 12.5, i == m_favFilter ? u"TextPrimaryBrush" : u"TextMutedBrush");
        auto chip = make<Border>();
        chip->CornerRadius(CornerRadius{14});
        chip->Padding(Thickness{12, 4, 12, 4});
        chip->Background(veltra::BrushRes(i == m_favFilter ? u"SelectedBrush" : u"FieldFillBrush"));
        chip->Child(label);
        FavChipsPanel()->Children().Append(chip);
    }
    FavContentPanel()->Children().Clear();
    // The wording depends only on whether a search was typed.
    auto empty = veltra::MakePaneText(m_favQuery.empty() ? u"暂无收藏" : u"没有找到相关收藏");
    std::static_pointer_cast<FrameworkElement>(empty)->Margin(Thickness{0, 60, 0, 0});
    FavContentPanel()->Children().Append(empty);
}

}  // namespace winrt::VeltraIM::implementation
