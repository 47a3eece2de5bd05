/*
 * Turns a single list of (class, name) pairs into the window's typed element storage by expanding
 * it with different macros. MainWindowGenerated expands the list once for accessors and once for
 * fields, and Connect expands it again to look up, store and check each element. A pair added or
 * removed therefore changes all of these together, and a pair whose element the markup lacks makes
 * Connect throw. The getters return null until Connect has stored the elements, so code that
 * touches them has to run after InitializeComponent. The list macro stays defined after this
 * header because Connect needs it.
 */
#pragma once
// The generated part of MainWindow, written by hand: one field and one accessor
// per named element of MainWindow.xaml, and the markup-loaded flag. Connect
// (MainWindow.g.cpp) fills the fields from the markup loader's name map and
// attaches the markup's event bindings.
#include <memory>

#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FontIcon.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/Window.h"

// (class, name) of every named element, in markup order.
#define VELTRA_MAINWINDOW_ELEMENTS(X)                                                                                  \
    X(Grid, RootGrid)                                                                                                  \
    X(Grid, OverlayHost) X(Grid, LoginOverlay) X(Button, LoginThemeButton) X(FontIcon, LoginThemeGlyph) X(             \
        StackPanel, PasswordModePanel) X(StackPanel, CodeModePanel) X(Button, PasswordTab) X(Button, CodeTab)          \
        X(TextBox, AccountBox) X(PasswordBox, PasswordField) X(Button, RevealButton) X(FontIcon, RevealGlyph) X(       \
            TextBox, PhoneBox) X(TextBox, CodeBox) X(Button, SendCodeButton) X(TextBlock, SendCodeText)                \
            X(Border, LoginFieldFrame1) X(Border, LoginFieldFrame2) X(Border, LoginFieldFrame3) X(                     \
                Border, LoginFieldFrame4) X(Border, LoginErrorBox) X(TextBlock, LoginErrorText) X(Button, LoginButton) \
                X(ProgressRing, LoginProgress) X(Grid, NavAvatarHost) X(Button, NavChatsButton) X(                     \
                    Button, NavContactsButton) X(Button, NavCallsButton) X(Button, NavFavoritesButton)                 \
                    X(Button, NavExtraButton) X(Button, NavSettingsButton) X(Border, NavChatsMark) X(                  \
                        Border,                                                                                        \
                        NavContactsMark) X(Border,                                                                     \
                                           NavCallsMark) X(Border,                                                     \
                                                           NavFavoritesMark) X(Border,                                 \
                                                                               NavExtraMark) X(Border,                 \
                                                                                               NavSettingsMark)        \
                        X(Border, NavChatsBadge) X(TextBlock, NavChatsBadgeText) X(Border, NavContactsBadge) X(        \
                            TextBlock, NavContactsBadgeText) X(Button, NavThemeButton)                                 \
                            X(FontIcon, NavThemeGlyph) X(Grid, ChatsPage) X(Grid, ContactsPage) X(Grid, CallsPage) X(  \
                                Grid,                                                                                  \
                                FavoritesPage) X(ScrollViewer,                                                         \
                                                 ExtraPage) X(Grid, SettingsPage)                                      \
                                X(TextBox, ConvSearchBox) X(Border, FilterAllTab) X(Border, FilterUnreadTab) X(        \
                                    Border,                                                                            \
                                    FilterGroupsTab) X(TextBlock, FilterAllText)                                       \
                                    X(TextBlock, FilterUnreadText) X(TextBlock, FilterGroupsText) X(                   \
                                        StackPanel,                                                                    \
                                        ConvListPanel) X(Grid,                                                         \
                                                         ChatArea) X(Grid,                                             \
                                                                     ChatAvatarHost) X(TextBlock, ChatTitleText)       \
                                        X(TextBlock, ChatStatusText) X(Ellipse, ChatOnlineDot) X(                      \
                                            Grid,                                                                      \
                                            ChatBadgeHost) X(Button,                                                   \
                                                             DetailToggleButton) X(ScrollViewer,                       \
                                                                                   ChatScroll) X(StackPanel,           \
                                                                                                 MessagePanel)         \
                                            X(Border,                                                                  \
                                              ReplyBar) X(Border, AttachTray)                                          \
                                                X(StackPanel, AttachTrayPanel) X(TextBox, ComposerBox) X(              \
                                                    Button,                                                            \
                                                    ImageButton) X(Button,                                             \
                                                                   FileButton) X(Button,                               \
                                                                                 ScreenshotButton) X(Button,           \
                                                                                                     MentionButton)    \
                                                    X(Button, VoiceButton) X(Button, VideoButton) X(                   \
                                                        GridView,                                                      \
                                                        EmojiList) X(ColumnDefinition,                                 \
                                                                     DetailColumn) X(ScrollViewer, DetailPanelScroll)  \
                                                        X(StackPanel, DetailPanel) X(                                  \
                                                            TextBox, ContactSearchBox) X(StackPanel, ContactListPanel) \
                                                            X(Border, NewFriendsTab) X(Border, GroupsTab)              \
                                                                X(Border, TagsTab) X(Border, RequestBadge) X(          \
                                                                    TextBlock, RequestBadgeText) X(Grid,               \
                                                                                                   ContactsRightPane)  \
                                                                    X(TextBox, CallSearchBox) X(                       \
                                                                        StackPanel,                                    \
                                                                        CallTabsPanel) X(TextBlock, CallCountText)     \
                                                                        X(StackPanel,                                  \
                                                                          CallListPanel) X(Grid, CallDetailHost)       \
                                                                            X(Button, CallReloadButton)                \
                                                                                X(Button, NewCallButton) X(            \
                                                                                    TextBox, FavSearchBox)             \
                                                                                    X(TextBlock, FavCountText) X(      \
                                                                                        StackPanel,                    \
                                                                                        FavChipsPanel)                 \
                                                                                        X(StackPanel, FavContentPanel) \
                                                                                            X(StackPanel,              \
                                                                                              SettingsCategoryList)    \
                                                                                                X(ScrollViewer,        \
                                                                                                  SettingsScroll)      \
                                                                                                    X(Grid,            \
                                                                                                      SettingsContent)

namespace winrt::VeltraIM::implementation {

// Base class that gives MainWindow its elements under their bare markup names, so its methods
// write RootGrid() to read one. The window shares ownership of each stored element, which
// therefore stays alive while its field holds it, even when it is taken out of the visual tree.
// The fields are private, so MainWindow too goes through the accessors, while the loaded flag is
// protected because MainWindow::InitializeComponent tests and sets it directly.
class MainWindowGenerated : public plat::ui::Window {
public:
// Makes a getter and a setter that share the element's name and differ only in their parameter.
// For (TextBox, AccountBox) the results are AccountBox() const, returning a
// std::shared_ptr<plat::ui::TextBox>, and AccountBox(value), both working on m_AccountBox. The
// getter returns a copy of the pointer, so a caller keeps its element even if the field is
// replaced meanwhile. The list gives bare class names and plat::ui:: is put in front here, so a
// listed class has to be reachable in that namespace. A line comment inside the macro would
// swallow the lines continued after it.
#define VELTRA_ACCESSOR(Class, Name)                  \
    std::shared_ptr<plat::ui::Class> Name() const     \
    {                                                 \
        return m_##Name;                              \
    }                                                 \
    void Name(std::shared_ptr<plat::ui::Class> value) \
    {                                                 \
        m_##Name = std::move(value);                  \
    }
    // The bodies name fields that are declared further down, which works because member function
    // bodies are compiled as if the class were complete. Each name may stand in the list only
    // once, since a repeated one would define the same functions twice. A member of MainWindow
    // with an element's name would hide both of its accessors there. The helper macro is undefined
    // right after use, so it does not reach the files that include this header.
    VELTRA_MAINWINDOW_ELEMENTS(VELTRA_ACCESSOR)
#undef VELTRA_ACCESSOR

protected:
    // Kept per window, unlike the type registration, which happens once per process. It means that
    // loading has begun, not that the elements are there: InitializeComponent sets it first, so
    // while the file is being read, or after a load that threw, it is true and the getters can
    // still return null.
    bool m_markupLoaded = false;

private:
// For (Grid, RootGrid) this declares std::shared_ptr<plat::ui::Grid> m_RootGrid;, with the same ##
// pasting as the accessors, so the two macros must keep the same m_ prefix. The semicolon belongs
// to the macro because the list puts nothing between its entries. A shared_ptr starts out null, so
// no initialiser is needed for the state before Connect.
#define VELTRA_FIELD(Class, Name) std::shared_ptr<plat::ui::Class> m_##Name;
    // The fields are declared in list order and destroyed in the reverse. As members of the base
    // class they outlive the members that MainWindow itself declares, so the window still holds
    // its elements while its timers, rows and caches are being destroyed. Reordering the list
    // changes this order and the order in which Connect looks names up, but not which field
    // belongs to which element.
    VELTRA_MAINWINDOW_ELEMENTS(VELTRA_FIELD)
#undef VELTRA_FIELD
};

}  // namespace winrt::VeltraIM::implementation
