#pragma once
// The window offscreen with one open chat of messages made by the test, for
// the message view and its bubbles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Border.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "tests/support/WindowFixture.h"

namespace plat::ui {
class Button;
class Grid;
}  // namespace plat::ui

namespace veltra::test {

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;

class MessageViewFixture : public WindowFixture {
protected:
    // The window with only these chats, the first one open and rendered.
    MainWindow& OpenWith(std::vector<ConvItem> convs)
    {
        MainWindow& w = Build();
        w.m_convs = std::move(convs);
        w.m_activeConv = 0;
        w.RenderMessages();
        return w;
    }

    static ConvItem Chat(std::int64_t targetId, bool group, std::vector<UiMsg> messages)
    {
        ConvItem c;
        c.title = group ? u"项目讨论组" : u"张伟";
        c.targetId = targetId;
        c.isGroup = group;
        c.historyLoaded = true;
        c.messages = std::move(messages);
        return c;
    }

    static UiMsg Text(const std::u16string& text, bool mine, const std::u16string& meta = u"10:00")
    {
        UiMsg m;
        m.text = text;
        m.mine = mine;
        m.meta = meta;
        return m;
    }

    std::shared_ptr<plat::ui::UIElement> Row(std::size_t i) { return W().MessagePanel()->Children().GetAt(i); }
};

template <class T>
std::shared_ptr<T> ChildAt(const std::shared_ptr<plat::ui::UIElement>& panel, std::size_t i)
{
    auto p = std::dynamic_pointer_cast<plat::ui::Panel>(panel);
    if (!p || i >= p->Children().Size()) return nullptr;
    return std::dynamic_pointer_cast<T>(p->Children().GetAt(i));
}

// Every text of a subtree, in tree order, joined by "|".
std::u16string TextsOf(const std::shared_ptr<plat::ui::UIElement>& element);
// The detail panel's row whose label is that text (a Grid of height 34).
std::shared_ptr<plat::ui::Grid> DetailRow(MainWindow& w, const std::u16string& label);
// The button of the card the overlay shows whose text is that; null when none.
std::shared_ptr<plat::ui::Button> CardButton(MainWindow& w, const std::u16string& text);

}  // namespace veltra::test
