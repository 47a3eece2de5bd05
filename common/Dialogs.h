#pragma once
// The standard confirm card (shown in the overlay layer) with its one-button
// notice form, and the platform information dialog for error notices.
#include <functional>
#include <memory>
#include <string>

#include "common/Overlay.h"
#include "platform/async/FireAndForget.h"

namespace plat {
class JsonObject;
}
namespace plat::ui {
class ContentDialog;
class Grid;
class UIElement;
}  // namespace plat::ui

namespace veltra {

// With confirmText "知道了" the card has that one button, which runs the action
// (when set) and then closes the card. Otherwise "取消" closes it and the
// confirm button (red when danger, else green) only runs the action: closing
// is then the action's business.
void ShowConfirmDialog(const std::shared_ptr<plat::ui::Grid>& host, std::u16string title, std::u16string message,
                       std::u16string confirmText, bool danger, OptionalAction onConfirm);

// Shows the text in a content dialog with the single default button "知道了",
// over the window that shows windowContent. Only one content dialog can be open
// per window: a notice asked for while one of ours is open waits and shows
// after it (the same text is not queued twice); one refused by the platform
// (another dialog is open) or whose window has gone is dropped. Never throws.
plat::fire_and_forget ShowInfoDialog(std::shared_ptr<plat::ui::UIElement> windowContent, std::u16string text);

// How a refused or failed action of the user's is said: the reply's message,
// error or msg, else "操作失败，请稍后重试".
std::u16string RefusalText(const plat::JsonObject& reply);

// Closes the content dialogs open over the window that shows windowContent and
// drops the notices waiting for it: a sign-in that ends takes its dialogs along.
void CloseDialogs(const std::shared_ptr<plat::ui::UIElement>& windowContent);

// Tests: called with each information dialog just before it is shown.
void SetInfoDialogObserverForTesting(std::function<void(const std::shared_ptr<plat::ui::ContentDialog>&)> observer);

}  // namespace veltra
