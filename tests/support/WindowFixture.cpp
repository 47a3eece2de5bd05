/*
 * Gives a window test its own folder, sign-in state, App and colour scheme, and takes them apart
 * again in an order that matters. SetUp prepares the surroundings, the test calls Build when it
 * wants the window, and TearDown lets the window go before it drains posted work, clears the
 * colour override and deletes the folder. The service fixture wraps this: the base SetUp runs
 * first and the base TearDown last, so its socket is stopped while the window still exists. Waits
 * pump the UI loop instead of sleeping, because the work they wait for runs on that loop.
 */
#include "tests/support/WindowFixture.h"

#include <unistd.h>

#include "common/Config.h"
#include "common/JsonHelpers.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "platform/desktop/ColorScheme.h"
#include "platform/net/NetworkInformation.h"
#include "platform/ui/Automation.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Render.h"
#include "service/Api.h"

namespace veltra::test {

using namespace plat::ui;
using winrt::VeltraIM::implementation::App;
using winrt::VeltraIM::implementation::MainWindow;

void WindowFixture::SetUpTestSuite()
{
    EnsureGuiApplication();
    plat::test::EnsureUiThread();
}

void WindowFixture::SetUp()
{
    static int counter = 0;
    // The process id keeps test programs running side by side apart, and the counter keeps tests
    // of one program apart: the second test of process 4321 gets veltra-shell-4321-2.
    m_root = std::filesystem::temp_directory_path() /
             ("veltra-shell-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // Process ids are reused, so a folder left by an earlier run can carry this very name.
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root);
    plat::SetEnv(u"LOCALAPPDATA", plat::Utf8ToUtf16(m_root.string()));
    veltra::Api::ResetForTesting();
    plat::desktop::SystemColorScheme::SetOverrideForTesting(plat::desktop::ColorScheme::Light);
    // A fresh App per test: the palette brushes it loads are recoloured by the theme.
    m_app = App::Create();
    Application::SetCurrent(m_app);
}

void WindowFixture::ReleaseWindow()
{
    // Work the window started (a reply on its way) may hold it a moment
    // longer, and what it owns, its paint store's warm-up thread among them,
    // must not live on into the next test or past the program's end.
    const std::weak_ptr<MainWindow> window = m_window;
    // From here only the weak pointer is left, so its expiry shows that the other owners have let
    // go too. With no window it is expired at once, which lets TearDown call this again after a
    // test has done so itself.
    m_window.reset();
    if (!plat::test::PumpUntil([&] { return window.expired(); }, std::chrono::seconds(30)))
        ADD_FAILURE() << "the window is still held 30 s after its test";
}

void WindowFixture::TearDown()
{
    // The window ends with its test.
    ReleaseWindow();
    // What the test posted runs while its fixture is still here, never in the next test.
    if (!plat::test::PumpUntilPostedRan()) ADD_FAILURE() << "work the test posted still waits 60 s after it";
    plat::desktop::SystemColorScheme::SetOverrideForTesting(std::nullopt);
    // The overload taking an error code does not throw for a file system error, so a failed
    // clean-up cannot end the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

MainWindow& WindowFixture::Build()
{
    // W() and the helpers dereference this pointer, so Build must come before them.
    m_window = MainWindow::Create();
    return *m_window;
}

void WindowFixture::WriteAppFile(const std::string& name, const std::string& bytes) const
{
    std::filesystem::create_directories(AppFolderPath());
    plat::WriteFileAtomic(plat::Utf8ToUtf16((AppFolderPath() / name).string()), bytes);
}

std::shared_ptr<Button> WindowFixture::UnnamedButton(const std::u16string& tipOrText)
{
    for (auto& b : automation::FindAll<Button>(*m_window)) {
        const Object tip = ToolTipService::GetToolTip(b);
        if (unbox_value_or<std::u16string>(tip) == tipOrText ||
            unbox_value_or<std::u16string>(b->Content()) == tipOrText)
            return b;
    }
    // The failure is recorded but does not stop the test, so the caller still gets the null
    // pointer and must allow for it.
    ADD_FAILURE() << "no button " << plat::Utf16ToUtf8(tipOrText);
    return nullptr;
}

void WindowFixture::Tap(const std::shared_ptr<UIElement>& element)
{
    GestureRoutedEventArgs args(Point{1, 1});
    args.SetOriginalSource(element);
    // An element whose InputIfAny() is null is passed over: nothing is raised and no failure is
    // reported.
    if (auto* in = element->InputIfAny()) in->Tapped.Raise(element, args);
}

void WindowFixture::Focus(const std::shared_ptr<UIElement>& element, bool got)
{
    RoutedInputEventArgs args;
    args.SetOriginalSource(element);
    if (auto* in = element->InputIfAny()) (got ? in->GotFocus : in->LostFocus).Raise(element, args);
}

void ServiceWindowFixture::SetUp()
{
    // Runs first so that the service's address is set after the base has reset the Api, not
    // before.
    WindowFixture::SetUp();
    m_svc = &DevService::Shared();
    m_svc->Reset();
    m_svc->Control("POST", "/_control/counts/reset");
    veltra::SetApiBaseUrlForTesting(m_svc->BaseUrl());
    plat::NetworkInformation::SetFakeForTesting(plat::NetworkConnectivityLevel::InternetAccess);
}

void ServiceWindowFixture::TearDown()
{
    // Null when the test built no window or has already released it.
    if (m_window) {
        m_window->m_socketClient.Stop();
        // Let a connection attempt under way wind down before the next test.
        plat::test::PumpUiFor(std::chrono::milliseconds(300));
    }
    // Done before the base teardown, so the window's release is not waited for with virtual time
    // still installed.
    if (plat::VirtualTime::Active()) plat::VirtualTime::Uninstall();
    WindowFixture::TearDown();
}

bool ServiceWindowFixture::SignedInAndLoaded(MainWindow& w)
{
    // Both are needed: the overlay can be gone while the conversation list is still loading.
    return w.LoginOverlay()->Visibility() != Visibility::Visible && w.m_convsLoaded;
}

void ServiceWindowFixture::SignIn()
{
    MainWindow& w = *m_window;
    w.AccountBox()->Text(u"demo");
    w.PasswordField()->Password(u"demo123");
    w.LoginButton()->RaiseClick();
    // A failed ASSERT_TRUE returns from this function only; the calling test goes on unless it
    // checks for the failure.
    ASSERT_TRUE(plat::test::PumpUntil([&] { return SignedInAndLoaded(w); }, std::chrono::seconds(10)))
        << SignInState(w);
}

bool ServiceWindowFixture::RestartRealtimeCaughtUp(MainWindow& w)
{
    w.m_socketClient.Stop();
    // Counted once the window has run what the connection posted: its catch-up begins first.
    auto connects = std::make_shared<int>(0);
    plat::DispatcherQueue queue = plat::DispatcherQueue::GetForCurrentThread();
    const veltra::SocketClient::Callbacks window = w.m_socketClient.GetCallbacks();
    // These callbacks stay installed after the function returns, so the lambda holds the counter,
    // the queue and the window's own handler by value.
    w.m_socketClient.SetCallbacks(
        {window.onEvent, [onConnection = window.onConnectionChanged, queue, connects](bool connected) {
             // The window's handler goes first, so the increment queues behind whatever that
             // handler posted. Counting directly could end the wait below too early, with both
             // flags still false because the catch-up had not begun.
             onConnection(connected);
             if (connected) queue.TryEnqueue([connects] { ++*connects; });
         }});
    w.m_socketClient.Start();
    return plat::test::PumpUntil([&] { return *connects >= 1 && !w.m_resyncRunning && !w.m_convsLoading; },
                                 std::chrono::seconds(10));
}

std::string ServiceWindowFixture::SignInState(MainWindow& w) const
{
    return std::string("overlay ") + (w.LoginOverlay()->Visibility() == Visibility::Visible ? "shown" : "hidden") +
           ", list loaded " + (w.m_convsLoaded ? "yes" : "no") + ", error \"" +
           plat::Utf16ToUtf8(w.LoginErrorText()->Text()) + "\"\nservice requests: " +
           m_svc->Control("GET", "/_control/requests?limit=12").body;
}

std::vector<plat::JsonObject> ServiceWindowFixture::Logged(const std::string& method, const std::string& path) const
{
    const plat::JsonObject reply = plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body);
    std::vector<plat::JsonObject> out;
    for (const plat::JsonObject& r : veltra::ListObjects(reply))
        if (r.GetNamedString(u"method") == plat::Utf8ToUtf16(method) &&
            r.GetNamedString(u"path") == plat::Utf8ToUtf16(path))
            out.push_back(r);
    // Empty when nothing matched within the 200 requests asked for; a busy test can push its early
    // requests out of that range.
    return out;
}

}  // namespace veltra::test
