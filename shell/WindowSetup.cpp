// MainWindow construction: the members get their initial values in the
// constructor; Create then runs the rest of the set-up in its fixed order
// (settings, markup, title, size, icon, title bar, activation, code bindings,
// demo or stored sign-in, first render, first layout, theme). The desktop's
// colour scheme, when the theme follows it, is asked right after the settings
// and answers on a worker thread while the markup loads and the first layout
// runs.
#include "app/MainWindow.h"
#include "app/Package.h"
#include "common/StoreFiles.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/desktop/ColorScheme.h"
#include "service/Api.h"
#include "shell/DemoContent.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

MainWindow::MainWindow() = default;

MainWindow::~MainWindow()
{
    // The realtime client's tasks refer to it without owning it.
    m_socketClient.Stop();
}

std::shared_ptr<MainWindow> MainWindow::Create()
{
    auto window = std::make_shared<MainWindow>();
    window->SetUp();
    return window;
}

void MainWindow::SetUp()
{
    // Writes a crash cut short left their temporaries beside the stores.
    veltra::RemoveStaleStoreTemporaries();
    LoadSettings();
    if (ThemeFollowsDesktop()) plat::desktop::SystemColorScheme::BeginRead();
    InitializeComponent();
    Title(u"翎澜");
    m_hwnd = WindowHandle();
    if (m_hwnd) {
        plat::ui::AppWindow& appWindow = AppWindow();
        appWindow.Resize({1024, 700});
        if (IconHandle icon = MakeWindowIcon(0)) {
            SetWindowIconHandle(appWindow, icon);
            m_windowIconHandle = icon;  // the previous one is released with its last reference
        } else {
            appWindow.SetIcon(AppxPath(u"Assets/app.png"));
        }
    }
    ApplyTitleBarTheme(m_isDark);

    Activated(
        plat::weak_handler(weak_from_this(), [](MainWindow& self, const std::shared_ptr<void>&,
                                                const WindowActivatedEventArgs& args) { self.OnActivated(args); }));

    const auto weak = weak_from_this();
    ChatScroll()->SizeChanged(plat::weak_handler(
        weak, [](MainWindow& self, const Sender& s, const SizeChangedEventArgs& a) { self.OnChatSizeChanged(s, a); }));
    MessagePanel()->SizeChanged(plat::weak_handler(
        weak,
        [](MainWindow& self, const Sender& s, const SizeChangedEventArgs& a) { self.OnMessagesSizeChanged(s, a); }));
    MessagePanel()->RightTapped(plat::weak_handler(
        weak, [](MainWindow& self, const Sender& s, const GestureRoutedEventArgs& a) { self.OnMessageRightTapped(s, a); }));
    MessagePanel()->DoubleTapped(plat::weak_handler(
        weak, [](MainWindow& self, const Sender& s, const GestureRoutedEventArgs& a) { self.OnMessageDoubleTapped(s, a); }));
    ChatScroll()->ViewChanged(
        plat::weak_handler(weak, [](MainWindow& self, const Sender& s, const ScrollViewerViewChangedEventArgs& a) {
            self.OnChatViewChanged(s, a);
        }));
    ComposerBox()->Paste(plat::weak_handler(
        weak,
        [](MainWindow& self, const Sender& s, const TextControlPasteEventArgs& a) { self.OnComposerPaste(s, a); }));
    ComposerBox()->PreviewKeyDown(plat::weak_handler(
        weak, [](MainWindow& self, const Sender& s, const KeyRoutedEventArgs& a) { self.OnComposerKeyDown(s, a); }));

    const bool signedIn = veltra::Api::Instance().HasSignIn();
    if (!signedIn) LoadDemoData();
    RenderConvList();
    OpenConversation(0);
    SelectNav(0);
    // The first layout measures the texts of the first frame, loading their
    // fonts, while the desktop's answer comes; the theme changes no sizes.
    UpdateNow();
    ResolveTheme();
    ApplyDetailPanelVisibility();
    SetLoginMode(false);
    if (signedIn) EnterApp();
}

void MainWindow::StartTimer(plat::DispatcherTimer& timer, plat::TimeSpan interval,
                            std::function<void(MainWindow&)> onTick)
{
    if (!timer) {
        timer = plat::DispatcherTimer();
        timer.Tick(plat::weak_handler(weak_from_this(), std::move(onTick)));
    }
    timer.Interval(interval);
    timer.Start();
}

bool MainWindow::ActiveConvHasTarget() const
{
    return m_activeConv >= 0 && m_activeConv < static_cast<int>(m_convs.size()) && m_convs[m_activeConv].targetId > 0;
}

void MainWindow::LoadDemoData()
{
    m_convs = MakeDemoConversations();
}

void MainWindow::LoadSettings()
{
    m_settings = veltra::ReadSettingsFile(&m_settingsDamaged);
}

void MainWindow::SaveSettings()
{
    veltra::WriteSettingsFile(m_settings, &m_settingsDamaged);
}

}  // namespace winrt::VeltraIM::implementation
