// veltra-demo: a chat-like window built from the UI layer's elements — a
// scrolling message list, a composer (Enter sends, Shift+Enter breaks the
// line), a toggle, a check box, a combo box, a menu, a spinning ring and a
// dialog — to try input by hand or drive it with xdotool under Xvfb.
//
//   veltra-demo [--screenshot-on-f12 PATH]    F12 saves the window as a PNG (the
//                                               tree painted afresh, and PATH.shown.png
//                                               read back from the screen)
//   veltra-demo --serve-clipboard TEXT SECONDS  owns the clipboard with TEXT
//                                               (what a desktop copy does)
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/async/DispatcherTimer.h"
#include "platform/async/FireAndForget.h"
#include "platform/core/Text.h"
#include "platform/desktop/Clipboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollViewer.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/Window.h"

using namespace plat::ui;

namespace {

std::u16string FromUtf8(const std::string& s)
{
    return plat::Utf8ToUtf16(s);
}
std::string ToUtf8(const std::u16string& s)
{
    return plat::Utf16ToUtf8(s);
}

std::shared_ptr<SolidColorBrush> Brush(Color c)
{
    return make<SolidColorBrush>(c);
}

// The constructor builds the whole tree and shows the window. Handlers capture this, so the object
// has to outlive the window's event handling, and it must be created once the application is
// running, as main does in its start callback.
class Demo {
public:
    explicit Demo(std::string shotPath) : m_shotPath(std::move(shotPath)) { Build(); }

private:
    void Build()
    {
        m_window.Title(u"翎澜 · 界面演示");
        m_window.AppWindow().Resize({900, 620});

        // The first column has no width of its own and takes what the fixed one leaves: 900 - 300
        // = 600 at the initial size.
        auto root = make<Grid>();
        root->Background(Brush(Color{255, 243, 243, 243}));
        root->ColumnDefinitions().Append(make<ColumnDefinition>());
        auto side = make<ColumnDefinition>();
        side->Width(GridLength::Pixel(300));
        root->ColumnDefinitions().Append(side);

        // Left: the message list and the composer.
        auto left = make<Grid>();
        left->RowDefinitions().Append(make<RowDefinition>());
        auto composerRow = make<RowDefinition>();
        composerRow->Height(GridLength::Auto());
        left->RowDefinitions().Append(composerRow);
        // Has to exist before the loop below, because AddMessage appends to it.
        m_messages = make<StackPanel>();
        m_messages->Spacing(6);
        m_messages->Padding(Thickness{16});
        // Multiples of three are shown as the user's own messages, which makes 13 of the 40 (3, 6,
        // up to 39).
        for (int i = 1; i <= 40; ++i)
            AddMessage(u"第 " + FromUtf8(std::to_string(i)) + u" 条消息：你好，世界 👋", i % 3 == 0);
        m_scroll = make<ScrollViewer>();
        m_scroll->Name(u"MessageScroll");
        m_scroll->Content(m_messages);
        left->Children().Append(m_scroll);

        auto composer = make<Grid>();
        composer->Margin(Thickness{16, 8, 16, 16});
        composer->ColumnSpacing(8);
        composer->ColumnDefinitions().Append(make<ColumnDefinition>());
        auto sendColumn = make<ColumnDefinition>();
        sendColumn->Width(GridLength::Auto());
        composer->ColumnDefinitions().Append(sendColumn);
        m_box = make<TextBox>();
        m_box->Name(u"ComposerBox");
        m_box->PlaceholderText(u"输入消息，Enter 发送");
        // Lets the box take a line break for Shift+Enter. Plain Enter would insert one as well,
        // which is why the preview handler catches it first.
        m_box->AcceptsReturn(true);
        m_box->TextWrapping(TextWrapping::Wrap);
        m_box->MaxLength(500);
        m_box->PreviewKeyDown([this](auto&&, const KeyRoutedEventArgs& e) {
            const bool shift =
                InputKeyboardSource::GetKeyStateForCurrentThread(VirtualKey::Shift) & CoreVirtualKeyStates::Down;
            if (e.Key() == VirtualKey::Enter && !shift) {
                // Marking the key handled in the preview stage keeps the box from adding a line
                // break to the text about to be sent.
                e.Handled(true);
                Send();
            }
        });
        composer->Children().Append(m_box);
        auto send = make<Button>();
        send->Content(u"发送");
        send->Name(u"SendButton");
        send->Click([this](auto&&, auto&&) { Send(); });
        Grid::SetColumn(send, 1);
        composer->Children().Append(send);
        Grid::SetRow(composer, 1);
        left->Children().Append(composer);
        root->Children().Append(left);

        // Right: settings-like controls.
        auto panel = make<StackPanel>();
        panel->Spacing(12);
        panel->Padding(Thickness{16});
        panel->Background(Brush(Colors::White));
        auto title = make<TextBlock>();
        title->Text(u"设置");
        title->FontSize(20);
        title->FontWeight(FontWeights::SemiBold);
        panel->Children().Append(title);
        m_status = make<TextBlock>();
        m_status->Text(u"状态：就绪");
        m_status->TextWrapping(TextWrapping::Wrap);
        panel->Children().Append(m_status);

        auto toggle = make<ToggleSwitch>();
        // The lambda holds a raw pointer to its own control. A shared pointer stored in the
        // control's handler would make the control own itself and never be freed; the raw one is
        // valid whenever the control raises the event.
        toggle->Toggled(
            [this, t = toggle.get()](auto&&, auto&&) { Status(t->IsOn() ? u"消息通知：开" : u"消息通知：关"); });
        panel->Children().Append(toggle);
        auto check = make<CheckBox>();
        check->Content(u"记住密码");
        check->Click([this, c = check.get()](auto&&, auto&&) {
            // IsChecked is an optional; a box with no value counts as not ticked.
            Status(c->IsChecked().value_or(false) ? u"已勾选记住密码" : u"未勾选记住密码");
        });
        panel->Children().Append(check);
        auto combo = make<ComboBox>();
        for (auto s : {u"跟随系统", u"浅色", u"深色"}) combo->Items().Append(box_value(s));
        // Chosen before the handler is attached, so the initial selection does not report a
        // status.
        combo->SelectedIndex(0);
        combo->SelectionChanged([this, c = combo.get()](auto&&, auto&&) {
            Status(u"主题：" + unbox_value_or<std::u16string>(c->SelectedItem()));
        });
        panel->Children().Append(combo);

        auto menuButton = make<Button>();
        menuButton->Content(u"更多…");
        auto menu = make<MenuFlyout>();
        for (auto s : {u"置顶会话", u"消息免打扰", u"删除会话"}) {
            auto item = make<MenuFlyoutItem>();
            item->Text(s);
            // A string copy, because the handler runs long after the loop and because two plain
            // literal pointers could not be joined with +.
            std::u16string text = s;
            item->Click([this, text](auto&&, auto&&) { Status(u"菜单：" + text); });
            menu->Items().push_back(item);
        }
        menuButton->Flyout(menu);
        panel->Children().Append(menuButton);

        auto dialogButton = make<Button>();
        dialogButton->Content(u"删除消息…");
        dialogButton->Click([this](auto&&, auto&&) { AskDelete(); });
        panel->Children().Append(dialogButton);

        auto ring = make<ProgressRing>();
        ring->IsActive(true);
        ring->HorizontalAlignment(HorizontalAlignment::Left);
        panel->Children().Append(ring);
        ToolTipService::SetToolTip(ring, box_value(u"正在同步"));

        Grid::SetColumn(panel, 1);
        root->Children().Append(panel);
        // F12 anywhere saves a screenshot (keys tunnel from the root first).
        root->PreviewKeyDown([this](auto&&, const KeyRoutedEventArgs& e) {
            // The key is not marked handled, so it still travels on to the focused element.
            if (e.Key() == VirtualKey::F12) SaveShot();
        });
        // The content is set before activation, so the window does not appear empty first.
        m_window.Content(root);
        m_window.Activate();
    }

    // One flag decides both colour and side: own messages are green on the right, the others white
    // on the left. The message stack must already exist.
    void AddMessage(const std::u16string& text, bool mine)
    {
        auto bubble = make<Border>();
        bubble->Background(Brush(mine ? Color{255, 149, 236, 105} : Colors::White));
        bubble->CornerRadius(CornerRadius{8});
        bubble->Padding(Thickness{12, 8, 12, 8});
        bubble->HorizontalAlignment(mine ? HorizontalAlignment::Right : HorizontalAlignment::Left);
        // Narrower than the column (600 less 16 of padding on either side is 568), so that even a
        // long message shows which side it belongs to.
        bubble->MaxWidth(420);
        auto t = make<TextBlock>();
        t->Text(text);
        t->TextWrapping(TextWrapping::Wrap);
        t->IsTextSelectionEnabled(true);
        bubble->Child(t);
        // The text is captured by value; the parameter is a reference that may be gone by the time
        // of a double tap.
        bubble->DoubleTapped([this, text](auto&&, const DoubleTappedRoutedEventArgs& e) {
            e.Handled(true);
            Status(u"双击了：" + text);
        });
        m_messages->Children().Append(bubble);
    }

    void Send()
    {
        // A copy, so the text survives the clearing of the box below. Both Enter and the button
        // come here, and only a completely empty text is refused: spaces alone are sent.
        const std::u16string text = m_box->Text();
        if (text.empty()) return;
        AddMessage(text, true);
        m_box->Text(u"");
        Status(u"已发送：" + text);
        std::printf("sent: %s\n", ToUtf8(text).c_str());
        // Standard output is buffered in blocks when it goes to a pipe, so without the flush a
        // script driving the window would not see the line in time.
        std::fflush(stdout);
        // The scrollable height is known only after layout. Read before it, the height would lack
        // the new bubble and the view would stop short of the end.
        m_scroll->UpdateLayout();
        const double bottom = m_scroll->ScrollableHeight();
        // The null arguments leave the horizontal offset and the zoom as they are.
        m_scroll->ChangeView(nullptr, &bottom, nullptr, false);
    }

    // A coroutine: it returns to the click handler at co_await and goes on when the dialog closes,
    // using this again, so the Demo must still exist then. Neither answer removes a message; only
    // the status changes.
    plat::fire_and_forget AskDelete()
    {
        auto dialog = make<ContentDialog>();
        dialog->XamlRoot(m_window.Content()->XamlRoot());
        dialog->Title(box_value(u"删除消息"));
        dialog->Content(u"确定删除这条消息吗？");
        dialog->PrimaryButtonText(u"删除");
        dialog->CloseButtonText(u"取消");
        // Makes cancelling the default, so a stray Enter does not confirm the deletion.
        dialog->DefaultButton(ContentDialogButton::Close);
        dialog->PreviewKeyDown([this](auto&&, const KeyRoutedEventArgs& e) {
            if (e.Key() == VirtualKey::F12) SaveShot();
        });
        const auto result = co_await dialog->ShowAsync();
        // Any result other than the primary button is reported as a cancel.
        Status(result == ContentDialogResult::Primary ? u"对话框：删除" : u"对话框：取消");
    }

    // Reports to the window and to standard output alike, so a person and a script can follow the
    // same events. The printed line carries its own prefix in place of the one shown on screen.
    void Status(const std::u16string& text)
    {
        m_status->Text(u"状态：" + text);
        std::printf("status: %s\n", ToUtf8(text).c_str());
        std::fflush(stdout);
    }

    void SaveShot()
    {
        // Without a path on the command line F12 does nothing.
        if (m_shotPath.empty()) return;
        // Taken into a variable first, so both pictures are attempted even if one fails, and both
        // are made before the new status text can appear in them. For /tmp/a.png this one goes to
        // /tmp/a.png.shown.png.
        const bool shown = automation::CaptureShown(m_window, m_shotPath + ".shown.png");
        Status(m_window.SaveScreenshot(m_shotPath) && shown ? u"截图已保存" : u"截图失败");
    }

    Window m_window;
    std::string m_shotPath;
    // Only the elements that handlers reach after Build are kept here; the rest are held by the
    // tree alone.
    std::shared_ptr<StackPanel> m_messages;
    std::shared_ptr<ScrollViewer> m_scroll;
    std::shared_ptr<TextBox> m_box;
    std::shared_ptr<TextBlock> m_status;
};

// Owns the clipboard for a while, as a copying program does on X11.
int ServeClipboard(const char* text, int seconds)
{
    // Declared outside the start callback so that the timer outlives it, and left empty until the
    // application is running.
    plat::DispatcherTimer timer{nullptr};
    return Application::Start([&] {
        // On X11 the owner of the clipboard hands out the text on request, so the process has to
        // stay alive for others to paste it.
        plat::desktop::Clipboard::SetText(FromUtf8(text));
        timer = plat::DispatcherTimer();
        timer.Interval(std::chrono::seconds(seconds));
        // The first tick ends the program, so the interval is the whole time the text is offered.
        timer.Tick([] { Application::Current().Exit(); });
        timer.Start();
    });
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi turns text that is not a number into 0, which makes the timer due at once.
    if (argc == 4 && std::strcmp(argv[1], "--serve-clipboard") == 0) return ServeClipboard(argv[2], std::atoi(argv[3]));
    std::string shot;
    // Arguments of another shape are ignored: the window opens with F12 switched off.
    if (argc == 3 && std::strcmp(argv[1], "--screenshot-on-f12") == 0) shot = argv[2];
    // Held outside the callback so the window lives until Start returns, but filled inside it
    // because elements need the running application.
    std::unique_ptr<Demo> demo;
    return Application::Start([&] { demo = std::make_unique<Demo>(shot); });
}
