// Settings and profile, in their least form: the category list and a heading
// for the selected category's page; the own profile card.
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/JsonHelpers.h"
#include "platform/async/WeakRef.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

constexpr const char16_t* kCategories[] = {u"账号",   u"通知", u"外观", u"语言",   u"隐私",
                                           u"音视频", u"存储", u"备份", u"AI 助手"};

}  // namespace

void MainWindow::BuildSettingsCategories()
{
    SettingsCategoryList()->Children().Clear();
    for (const char16_t* name : kCategories) {
        const bool selected = m_settingsCategory == name;
        auto label = veltra::MakeText(name, 14, selected ? u"TextPrimaryBrush" : u"TextMutedBrush");
        auto row = make<Border>();
        row->CornerRadius(CornerRadius{8});
        row->Padding(Thickness{12, 9, 12, 9});
        row->Background(selected ? veltra::BrushRes(u"SelectedBrush") : make<SolidColorBrush>(Color{0, 0, 0, 0}));
        row->Child(label);
        row->Tapped(plat::weak_handler(weak_from_this(), [name = std::u16string(name)](MainWindow& self, const Sender&,
                                                                                       const TappedRoutedEventArgs&) {
            self.m_settingsCategory = name;
            self.BuildSettingsCategories();
            self.RenderSettingsPage();
        }));
        SettingsCategoryList()->Children().Append(row);
    }
}

void MainWindow::RenderSettingsPage()
{
    SettingsContent()->Children().Clear();
    auto page = make<StackPanel>();
    page->Spacing(8);
    auto heading = veltra::MakeText(m_settingsCategory, 20, u"TextPrimaryBrush");
    heading->FontWeight(FontWeights::SemiBold);
    page->Children().Append(heading);
    SettingsContent()->Children().Append(page);
}

void MainWindow::ShowMyProfile()
{
    const plat::JsonObject user = veltra::Api::Instance().CurrentUser();
    auto avatar = veltra::MakeAvatar(m_myName, m_myAvatarUrl, 64, false, false);
    avatar->HorizontalAlignment(HorizontalAlignment::Left);
    const std::u16string account = veltra::JsonGetStringAny(user, {u"veltraId", u"veltra_id", u"username"});
    ShowOverlay(veltra::MakeCard(m_myName, {avatar, veltra::MakePaneText(account)},
                                 plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.HideOverlay(); }),
                                 340));
}

}  // namespace winrt::VeltraIM::implementation
