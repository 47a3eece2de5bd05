// The navigation rail: six pages, one visible at a time, and the buttons that
// open them (each click also refreshes its page).
#include "app/MainWindow.h"
#include "common/Brushes.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// A collapsed element takes no room in the layout, so hidden pages leave the space to the one that
// shows.
Visibility VisibleIf(bool condition)
{
    return condition ? Visibility::Visible : Visibility::Collapsed;
}

}  // namespace

// Switches only what is visible and highlighted; the click handlers do the refreshing, so another
// caller must refresh the page itself. Page 0 governs three elements together, and a number
// outside 0 to 5 would hide every page and highlight no button.
void MainWindow::SelectNav(int page)
{
    const auto active = veltra::BrushRes(u"NavActiveBrush");
    const auto muted = veltra::BrushRes(u"TextMutedBrush");

    ChatsPage()->Visibility(VisibleIf(page == 0));
    ChatArea()->Visibility(VisibleIf(page == 0));
    DetailPanelScroll()->Visibility(VisibleIf(page == 0));
    ContactsPage()->Visibility(VisibleIf(page == 1));
    CallsPage()->Visibility(VisibleIf(page == 2));
    FavoritesPage()->Visibility(VisibleIf(page == 3));
    ExtraPage()->Visibility(VisibleIf(page == 4));
    SettingsPage()->Visibility(VisibleIf(page == 5));

    // The position in both arrays is the page number used above, for example 3 for favorites. A
    // new page needs its entry at the same index in each, and a higher loop bound.
    const std::shared_ptr<Border> marks[] = {NavChatsMark(),     NavContactsMark(), NavCallsMark(),
                                             NavFavoritesMark(), NavExtraMark(),    NavSettingsMark()};
    const std::shared_ptr<Button> buttons[] = {NavChatsButton(),     NavContactsButton(), NavCallsButton(),
                                               NavFavoritesButton(), NavExtraButton(),    NavSettingsButton()};
    for (int i = 0; i < 6; ++i) {
        marks[i]->Visibility(VisibleIf(page == i));
        buttons[i]->Foreground(page == i ? active : muted);
    }
}

void MainWindow::OnNavChatsClick(const Sender&, const RoutedEventArgs&)
{
    SelectNav(0);
    // What came to the open chat while another page showed is seen now.
    ReadShownConversation();
}

void MainWindow::OnNavContactsClick(const Sender&, const RoutedEventArgs&)
{
    SelectNav(1);
    RefreshContactsPage();
}

void MainWindow::OnNavCallsClick(const Sender&, const RoutedEventArgs&)
{
    SelectNav(2);
    RenderCallTabs();
    // Records loaded before are drawn at once, and the load below is started on every click; until
    // a first load has finished, the list is not drawn here.
    if (m_callsLoaded) RenderCallList();
    RenderCallDetail();
    LoadCallRecords();
}

void MainWindow::OnNavFavoritesClick(const Sender&, const RoutedEventArgs&)
{
    SelectNav(3);
    RenderFavorites();
}

void MainWindow::OnNavExtraClick(const Sender&, const RoutedEventArgs&)
{
    SelectNav(4);
}

void MainWindow::OnNavSettingsClick(const Sender&, const RoutedEventArgs&)
{
    SelectNav(5);
    // The categories are built on each click, whatever the flag says, and before the page itself
    // is rendered.
    BuildSettingsCategories();
    m_settingsCatsBuilt = true;
    RenderSettingsPage();
}

void MainWindow::OnThemeToggleClick(const Sender&, const RoutedEventArgs&)
{
    ApplyTheme(!m_isDark);
}

}  // namespace winrt::VeltraIM::implementation
