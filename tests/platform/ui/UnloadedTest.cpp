// Unloaded: raised once on each listener of a subtree that leaves a live
// window's tree, whatever takes it out, and never for trees outside a window.
#include <functional>
#include <string>
#include <vector>

#include "LiveFixture.h"
#include "platform/ui/Border.h"
#include "platform/ui/StackPanel.h"

namespace live {

namespace {

class UnloadedTest : public LiveWindowTest {
protected:
    // The panel shows a card (a Border) holding a text; both listen.
    void SetUp() override
    {
        LiveWindowTest::SetUp();
        panel = make<StackPanel>();
        card = make<Border>();
        inner = make<Border>();
        card->Child(inner);
        panel->Children().Append(card);
        Listen(card, "card");
        Listen(inner, "inner");
    }
    void Listen(const std::shared_ptr<FrameworkElement>& e, std::string name)
    {
        e->Unloaded(
            [this, name, raw = e.get()](const std::shared_ptr<DependencyObject>& sender, const RoutedEventArgs&) {
                heard.push_back(name);
                EXPECT_EQ(sender.get(), raw);
                // Already out of the window's tree when it hears.
                EXPECT_EQ(raw->XamlRoot(), nullptr);
            });
    }

    std::shared_ptr<StackPanel> panel;
    std::shared_ptr<Border> card;
    std::shared_ptr<Border> inner;
    std::vector<std::string> heard;
};

}  // namespace

TEST_F(UnloadedTest, EveryWayOutOfTheLiveTreeRaisesItOnceOnEachListener)
{
    struct Case {
        const char* name;
        std::function<void()> takeOut;
    };
    const Case cases[] = {
        {"removed from its panel", [this] { panel->Children().RemoveAt(0); }},
        {"panel cleared", [this] { panel->Children().Clear(); }},
        {"replaced in a single-child slot",
         [this] {
             auto host = make<Border>();
             panel->Children().RemoveAt(0);
             heard.clear();
             host->Child(card);
             Show(host);
             host->Child(make<Border>());
         }},
        {"an ancestor removed", [this] { window->Content(make<Border>()); }},
        {"the window destroyed", [this] { window.reset(); }},
    };
    bool first = true;
    for (const Case& c : cases) {
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        Show(panel);
        heard.clear();
        c.takeOut();
        EXPECT_EQ(heard, (std::vector<std::string>{"card", "inner"})) << c.name;
    }
}

TEST_F(UnloadedTest, NotRaisedOutsideAWindowNorAfterTheHandlerIsRemoved)
{
    // Never shown: leaving a detached tree is no unloading.
    panel->Children().Clear();
    EXPECT_TRUE(heard.empty());

    auto other = make<Border>();
    const event_token token = other->Unloaded([this](const auto&, const auto&) { heard.push_back("other"); });
    other->Unloaded(token);
    auto root = make<StackPanel>();
    root->Children().Append(other);
    root->Children().Append(card);
    Show(root);
    root->Children().Clear();
    EXPECT_EQ(heard, (std::vector<std::string>{"card", "inner"}));

    // Moving within the window after being shown again raises it once more.
    heard.clear();
    root->Children().Append(card);
    root->Children().RemoveAt(0);
    EXPECT_EQ(heard, (std::vector<std::string>{"card", "inner"}));
}

}  // namespace live
