// A live window under virtual time for the input tests (offscreen platform).
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

namespace live {

using namespace plat::ui;
namespace au = plat::ui::automation;

class LiveWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureGuiApplication();
        plat::test::EnsureUiThread();
    }
    void SetUp() override
    {
        plat::VirtualTime::Install();
        window = std::make_unique<Window>();
        window->AppWindow().Resize({400, 300});
    }
    void TearDown() override
    {
        window.reset();
        plat::VirtualTime::Uninstall();
    }
    // Shows root as the window's content and lays it out.
    template <class T>
    std::shared_ptr<T> Show(std::shared_ptr<T> root)
    {
        window->Content(root);
        window->UpdateNow();
        return root;
    }
    // Lets time pass so that the next click is not the second half of a double tap.
    void Pause() { au::AdvanceTime(*window, std::chrono::milliseconds(600)); }

    std::unique_ptr<Window> window;
};

// A grid that counts the times it is drawn.
class CountingGrid : public Grid {
public:
    int painted = 0;

protected:
    void OnRender(RenderContext& context) override
    {
        ++painted;
        Grid::OnRender(context);
    }
};

template <class T>
std::shared_ptr<T> Named(std::shared_ptr<T> e, std::u16string name)
{
    e->Name(std::move(name));
    return e;
}

}  // namespace live
