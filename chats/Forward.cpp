// Forwarding a message to a friend: a picker of the friends, then one send to
// that friend's private chat. Media go again by their URL, with no upload;
// nothing is added locally (the chat shows it when it is fetched again).
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Format.h"
#include "common/Avatar.h"
#include "common/Dialogs.h"
#include "common/JsonHelpers.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Guid.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/ItemsControls.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

bool IsMediaType(const std::u16string& type)
{
    return type == u"image" || type == u"file" || type == u"voice" || type == u"video";
}

// A media message that has no URL yet (uploading, or its upload failed) has
// nothing the service could send again.
bool CanForward(const UiMsg& msg)
{
    if (IsMediaType(msg.type)) return !msg.mediaUrl.empty();
    if (msg.type == u"imageset")
        return std::any_of(msg.setItems.begin(), msg.setItems.end(),
                           [](const ImageSetItem& item) { return !item.url.empty(); });
    return true;
}

std::u16string NewClientId()
{
    return plat::Guid::NewGuid().ToBracedString();
}

}  // namespace

void MainWindow::ForwardMessagePicker(const UiMsg& msg)
{
    if (m_contacts.empty() || !CanForward(msg)) return;
    auto dialog = make<ContentDialog>();
    dialog->XamlRoot(Content()->XamlRoot());
    // A dialog sits over the window, not inside the content: it is told the theme.
    dialog->RequestedTheme(m_isDark ? ElementTheme::Dark : ElementTheme::Light);
    dialog->Title(box_value(u"转发给"));
    dialog->CloseButtonText(u"取消");

    auto list = make<ListView>();
    list->MaxHeight(380);
    list->IsItemClickEnabled(true);
    list->SelectionMode(ListViewSelectionMode::None);
    for (const ContactItem& c : m_contacts) {
        auto item = make<StackPanel>();
        item->Orientation(Orientation::Horizontal);
        item->Spacing(10);
        item->Tag(box_value(c.id));
        item->Children().Append(veltra::MakeAvatar(c.name, c.avatar, 32, false, false, {}));
        auto name = make<TextBlock>();
        name->Text(veltra::BoundedLine(c.name));
        name->FontSize(14);
        name->VerticalAlignment(VerticalAlignment::Center);
        item->Children().Append(name);
        list->Items().Append(box_value(item));
    }
    std::weak_ptr<ContentDialog> weakDialog = dialog;
    list->ItemClick(plat::weak_handler(
        weak_from_this(),
        [msg, weakDialog](MainWindow& self, const std::shared_ptr<DependencyObject>&, const ItemClickEventArgs& args) {
            if (auto d = weakDialog.lock()) self.ForwardMessageTo(msg, d, args);
        }));
    dialog->Content(box_value(list));
    try {
        (void)dialog->ShowAsync();
    } catch (...) {
        // Another dialog is open: the forward is not offered now.
    }
}

void MainWindow::ForwardMessageTo(const UiMsg& msg, const std::shared_ptr<ContentDialog>& dialog,
                                  const ItemClickEventArgs& args)
{
    if (auto element = as<FrameworkElement>(args.ClickedItem)) {
        const std::int64_t friendId = unbox_value_or<std::int64_t>(element->Tag(), 0);
        if (friendId != 0) ForwardMessage(msg, friendId);
    }
    dialog->Hide();
}

plat::fire_and_forget MainWindow::ForwardMessage(UiMsg msg, std::int64_t friendId)
{
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    auto& api = veltra::Api::Instance();
    std::vector<plat::JsonObject> replies;
    try {
        if (IsMediaType(msg.type)) {
            replies.push_back(co_await api.SendMediaMessage(friendId, u"private", msg.type, msg.fileName, msg.mediaUrl,
                                                            msg.durationSec, NewClientId()));
        } else if (msg.type == u"imageset") {
            // Each uploaded image of the set goes by its URL; the set's text is only a placeholder.
            for (const ImageSetItem& item : msg.setItems) {
                if (item.url.empty()) continue;
                replies.push_back(
                    co_await api.SendMediaMessage(friendId, u"private", u"image", u"", item.url, 0, NewClientId()));
                // The next account's token must not send the rest of this account's set.
                if (session != m_session) co_return;
                if (!veltra::IsSuccess(replies.back())) break;
            }
        } else {
            // No reply data: the quote belongs to the chat it was written in.
            replies.push_back(
                co_await api.SendTextMessage(friendId, u"private", msg.text, NewClientId(), 0, 0, u"", u"", u""));
        }
    } catch (...) {
        replies.push_back(plat::JsonObject());
    }
    if (session != m_session) co_return;
    for (const plat::JsonObject& reply : replies) KeepConversationId(ChatRef{friendId, false}, reply);
    for (const plat::JsonObject& reply : replies) {
        if (veltra::IsSuccess(reply)) continue;
        veltra::ShowInfoDialog(Content(), veltra::ReplyText(reply, {u"message", u"error", u"msg"}, u"转发失败"));
        break;
    }
}

}  // namespace winrt::VeltraIM::implementation
