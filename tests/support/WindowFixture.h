#pragma once
// The window tests' ground: a fresh application folder (LOCALAPPDATA), a fresh
// sign-in state, the App with App.xaml's resources, the desktop's colour scheme
// pinned, and the MainWindow built offscreen exactly as the program builds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainWindow.h"
#include "tests/support/DevService.h"

namespace veltra::test {

class WindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Builds the window (the constructor's whole set-up).
    winrt::VeltraIM::implementation::MainWindow& Build();
    winrt::VeltraIM::implementation::MainWindow& W() { return *m_window; }
    // Lets the window go and waits until the work it started has let it go
    // too: a test that points it at a server of its own calls this while that
    // server still answers, so no late request goes elsewhere.
    void ReleaseWindow();

    // The application folder of this test.
    std::filesystem::path AppFolderPath() const { return m_root / "VeltraIM"; }
    void WriteAppFile(const std::string& name, const std::string& bytes) const;

    // A button of the markup that has no name, found by its tooltip or text.
    std::shared_ptr<plat::ui::Button> UnnamedButton(const std::u16string& tipOrText);
    // Raises an element's Tapped as the input router would for a tap on it.
    static void Tap(const std::shared_ptr<plat::ui::UIElement>& element);
    static void Focus(const std::shared_ptr<plat::ui::UIElement>& element, bool got);

    std::filesystem::path m_root;
    std::shared_ptr<winrt::VeltraIM::implementation::App> m_app;
    std::shared_ptr<winrt::VeltraIM::implementation::MainWindow> m_window;
};

// The window against the shared local service, reset for each test, with the
// network reported up. SignIn() goes through the sign-in screen as demo.
class ServiceWindowFixture : public WindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in as demo/demo123 through the screen and waits for the list.
    void SignIn();
    static bool SignedInAndLoaded(winrt::VeltraIM::implementation::MainWindow& w);
    // Starts the window's realtime channel again and waits until the window
    // has taken the new connection and its catch-up, and any list load that
    // started, has ended. On a busy machine the first connection can come
    // late, and its catch-up would undo a change a test made meanwhile or
    // take a pushed message before its push. False when that never came.
    static bool RestartRealtimeCaughtUp(winrt::VeltraIM::implementation::MainWindow& w);
    // Where a sign-in stands, for the message of a test that waited for it in vain.
    std::string SignInState(winrt::VeltraIM::implementation::MainWindow& w) const;
    int Count(const std::string& path) const { return m_svc->CountFor(path); }
    // The requests of that method and path in the service's log (its last 200), oldest first.
    std::vector<plat::JsonObject> Logged(const std::string& method, const std::string& path) const;

    DevService* m_svc = nullptr;
};

}  // namespace veltra::test
