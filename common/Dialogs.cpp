/*
 * Builds two kinds of dialog: a confirm card laid over a host grid, and information notices shown
 * as content dialogs one after the other. The notices share the one InfoDialogState: the first
 * ShowInfoDialog call becomes the loop that shows and empties the queue, calls made meanwhile only
 * add to it, and CloseDialogs takes entries out. The state has no lock, so its users must stay on
 * one thread.
 */
#include "common/Dialogs.h"

#include <algorithm>
#include <deque>

#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/JsonHelpers.h"
#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "platform/ui/Window.h"

namespace veltra {

using namespace plat::ui;

namespace {

// Both a label and a switch: ShowConfirmDialog picks its one-button form by comparing confirmText
// with this exact text.
constexpr std::u16string_view kNoticeText = u"知道了";
constexpr Color kDanger{255, 239, 68, 68};
constexpr Color kConfirm{255, 7, 193, 96};

std::shared_ptr<Button> CardButton(std::u16string text)
{
    auto button = make<Button>();
    button->Content(std::move(text));
    button->Padding(Thickness{18, 8, 18, 8});
    button->CornerRadius(CornerRadius{8});
    return button;
}

std::shared_ptr<TextBlock> CardText(std::u16string text, double fontSize, std::shared_ptr<Brush> foreground)
{
    auto block = make<TextBlock>();
    block->Text(std::move(text));
    block->FontSize(fontSize);
    block->Foreground(std::move(foreground));
    return block;
}

// One information dialog at a time; the ones asked for meanwhile wait here.
struct PendingNotice {
    // Weak, so a waiting notice does not keep a closed window's content alive.
    std::weak_ptr<UIElement> windowContent;
    std::u16string text;
};
struct InfoDialogState {
    // Stays true between two queued dialogs too, until the queue is empty, so that only one loop
    // runs.
    bool showing = false;
    std::deque<PendingNotice> pending;
    std::function<void(const std::shared_ptr<ContentDialog>&)> observer;
};
InfoDialogState& InfoDialogs()
{
    static InfoDialogState state;
    return state;
}

}  // namespace

void ShowConfirmDialog(const std::shared_ptr<Grid>& host, std::u16string title, std::u16string message,
                       std::u16string confirmText, bool danger, OptionalAction onConfirm)
{
    auto card = MakeCardFrame(360);

    auto content = make<StackPanel>();
    content->Spacing(10);
    auto titleBlock = CardText(std::move(title), 15.5, BrushRes(u"TextPrimaryBrush"));
    titleBlock->FontWeight(FontWeights::SemiBold);
    content->Children().Append(titleBlock);
    auto messageBlock = CardText(std::move(message), 13, BrushRes(u"TextMutedBrush"));
    messageBlock->TextWrapping(TextWrapping::Wrap);
    content->Children().Append(messageBlock);

    auto row = make<StackPanel>();
    row->Orientation(Orientation::Horizontal);
    row->Spacing(10);
    row->HorizontalAlignment(HorizontalAlignment::Right);
    row->Margin(Thickness{0, 6, 0, 0});

    // Must be read before confirmText is moved into the button.
    const bool notice = confirmText == kNoticeText;
    auto confirm = CardButton(std::move(confirmText));
    confirm->Foreground(make<SolidColorBrush>(Color{255, 255, 255, 255}));
    confirm->Background(make<SolidColorBrush>(danger ? kDanger : kConfirm));
    confirm->Click(MakeRunIfSetAction(std::move(onConfirm)));
    if (notice) {
        confirm->Click(MakeCloseAction(host));  // after the action
    } else {
        auto cancel = CardButton(u"取消");
        cancel->Click(MakeCloseAction(host));
        row->Children().Append(cancel);
    }
    row->Children().Append(confirm);
    content->Children().Append(row);
    card->Child(content);
    ShowOverlay(*host, card);
}

std::u16string RefusalText(const plat::JsonObject& reply)
{
    return ReplyText(reply, {u"message", u"error", u"msg"}, u"操作失败，请稍后重试");
}

plat::fire_and_forget ShowInfoDialog(std::shared_ptr<UIElement> windowContent, std::u16string text)
{
    auto& state = InfoDialogs();
    if (state.showing) {
        // Only the waiting texts are compared, not the one on show: while A is shown, calls with
        // A, A and B leave A and B waiting.
        const bool waiting = std::any_of(state.pending.begin(), state.pending.end(),
                                         [&](const PendingNotice& p) { return p.text == text; });
        if (!waiting) state.pending.push_back({windowContent, std::move(text)});
        co_return;
    }
    state.showing = true;
    // The first pass shows the caller's own notice; later passes reuse the two parameters for the
    // queued ones. An exception leaving the loop would keep showing true, and later notices would
    // wait forever, hence the catch inside.
    for (;;) {
        try {
            // Without a content or a root nothing is shown, and the loop goes straight on to the
            // next notice.
            if (auto root = windowContent ? windowContent->XamlRoot() : nullptr) {
                auto dialog = make<ContentDialog>();
                dialog->XamlRoot(root);
                dialog->Content(text);
                dialog->CloseButtonText(std::u16string(kNoticeText));
                dialog->DefaultButton(ContentDialogButton::Close);
                if (state.observer) state.observer(dialog);
                // While this waits, other calls may add to the queue or CloseDialogs may shorten
                // it, so the queue is looked at only afterwards.
                co_await dialog->ShowAsync();
            }
        } catch (...) {
            // Refused by the platform (another dialog is open) or the window
            // is gone: the notice is dropped rather than the program.
        }
        if (state.pending.empty()) break;
        // Both values are taken out before pop_front destroys the entry. A window that has gone
        // gives null here, which drops its notice in the next pass.
        windowContent = state.pending.front().windowContent.lock();
        text = std::move(state.pending.front().text);
        state.pending.pop_front();
    }
    state.showing = false;
}

void CloseDialogs(const std::shared_ptr<UIElement>& windowContent)
{
    auto root = windowContent ? windowContent->XamlRoot() : nullptr;
    if (!root) return;
    // The waiting ones first: closing the shown one lets the next show.
    std::erase_if(InfoDialogs().pending, [&](const PendingNotice& p) {
        auto content = p.windowContent.lock();
        // Entries whose window content is gone go as well; those for other windows stay.
        return !content || content->XamlRoot() == root;
    });
    for (const auto& dialog : OpenContentDialogs(*root)) dialog->Hide();
}

void SetInfoDialogObserverForTesting(std::function<void(const std::shared_ptr<ContentDialog>&)> observer)
{
    // An empty function switches the observer off, since it is tested before the call.
    InfoDialogs().observer = std::move(observer);
}

}  // namespace veltra
