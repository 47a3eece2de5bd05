// What a bubble answers to: a right tap opens the message menu, a double tap
// opens the message's media or starts a reply. Also the menu's local actions:
// copying a message's text and deleting a message from this client's view.
#include <algorithm>

#include "app/MainWindow.h"
#include "common/Cards.h"
#include "common/External.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Clock.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/Flyouts.h"
#include "platform/ui/FontIcon.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// An own delivered message can be taken back this long after it was sent.
constexpr std::int64_t kRevokeWindowMs = 130000;

bool ValidIndex(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

std::shared_ptr<MenuFlyoutItem> MakeMenuItem(const std::u16string& label, char16_t glyph,
                                             const std::shared_ptr<Brush>& danger, std::function<void()> action)
{
    auto item = make<MenuFlyoutItem>();
    item->Text(label);
    auto icon = veltra::MakeGlyph(glyph, 15, danger);
    item->Icon(icon);
    if (danger) item->Foreground(danger);
    item->Click([action = std::move(action)](const auto&, const auto&) { action(); });
    return item;
}

}  // namespace

bool MainWindow::IsRevocable(const UiMsg& msg, std::int64_t nowMs)
{
    if (!msg.mine || msg.isSystem || msg.serverId <= 0) return false;
    if (msg.createdMs <= 0) return true;
    // The age counts from the current whole second, as the service does.
    return (nowMs / 1000) * 1000 - msg.createdMs <= kRevokeWindowMs;
}

// The bubbles' gestures are routed up to the message panel and handled
// there: one pair of handlers for the view, not a pair and a copy of the
// message for each row. The message is read as it is at the tap.
void MainWindow::OnMessageRightTapped(const Sender&, const GestureRoutedEventArgs& args)
{
    int index = -1;
    auto bubble = TappedBubble(args, index);
    if (!bubble) return;
    args.Handled(true);
    ShowMessageMenu(bubble, m_convs[m_activeConv].messages[static_cast<std::size_t>(index)]);
}

void MainWindow::OnMessageDoubleTapped(const Sender&, const GestureRoutedEventArgs& args)
{
    int index = -1;
    if (!TappedBubble(args, index)) return;
    args.Handled(true);
    const UiMsg msg = m_convs[m_activeConv].messages[static_cast<std::size_t>(index)];
    // The first tap of the two already opened the file, played the voice or
    // handed the clip over: acting again would repeat it.
    if (msg.type == u"file") return;
    if ((msg.type == u"voice" || msg.type == u"video") && !msg.mediaUrl.empty()) return;
    OnBubbleDoubleTapped(msg);
}

std::shared_ptr<MenuFlyout> MainWindow::MakeMessageMenu(const UiMsg& msg)
{
    auto menu = make<MenuFlyout>();
    auto danger = make<SolidColorBrush>(Color{255, 225, 75, 75});
    const bool starred =
        ValidIndex(m_activeConv, m_convs.size()) && m_favKeys.contains(MakeFavKey(m_convs[m_activeConv], msg));
    auto weak = weak_from_this();
    auto act = [weak](std::function<void(MainWindow&)> f) {
        return [weak, f = std::move(f)] {
            if (auto self = weak.lock()) f(*self);
        };
    };
    auto& items = menu->Items();
    items.push_back(
        MakeMenuItem(u"转发", u'\uE72A', nullptr, act([msg](MainWindow& w) { w.ForwardMessagePicker(msg); })));
    items.push_back(MakeMenuItem(u"复制", u'\uE8C8', nullptr, act([msg](MainWindow& w) { w.CopyMessageText(msg); })));
    items.push_back(MakeMenuItem(u"引用", u'\uE97A', nullptr, act([msg](MainWindow& w) { w.BeginReply(msg); })));
    items.push_back(MakeMenuItem(starred ? u"取消收藏" : u"收藏", u'\uE734', nullptr, act([msg](MainWindow& w) {
                                     if (ValidIndex(w.m_activeConv, w.m_convs.size()))
                                         w.ToggleFavorite(w.m_activeConv, msg);
                                 })));
    if (IsRevocable(msg, plat::SystemNowMs()))
        items.push_back(MakeMenuItem(u"撤回", u'\uE7A7', nullptr, act([msg](MainWindow& w) { w.RevokeMessage(msg); })));
    else
        items.push_back(MakeMenuItem(u"删除", u'\uE74D', danger,
                                     act([rowKey = msg.rowKey](MainWindow& w) { w.DeleteMessage(rowKey); })));
    items.push_back(MakeMenuItem(u"多选", u'\uE762', nullptr, [] {}));
    return menu;
}

void MainWindow::ShowMessageMenu(const std::shared_ptr<FrameworkElement>& target, const UiMsg& msg)
{
    MakeMessageMenu(msg)->ShowAt(target);
}

void MainWindow::OnBubbleDoubleTapped(const UiMsg& msg)
{
    if (msg.type == u"image") ShowImageViewer(msg.mediaUrl);
    else if (msg.type == u"file")
        OpenFileAttachment(m_activeConv, msg.rowKey, msg.localPath, msg.mediaUrl, msg.fileName);
    else if (msg.type == u"voice") PlayMedia(msg.mediaUrl);
    else if (msg.type == u"video") veltra::OpenExternal(msg.mediaUrl, Content());
    else BeginReply(msg);
}

void MainWindow::CopyMessageText(const UiMsg& msg)
{
    const std::u16string& text = (msg.type.empty() || msg.type == u"text") ? msg.text : msg.mediaUrl;
    if (!text.empty()) veltra::CopyTextToClipboard(text);
}

plat::fire_and_forget MainWindow::DeleteMessage(std::int64_t rowKey)
{
    auto strong = shared_from_this();
    if (!ValidIndex(m_activeConv, m_convs.size())) co_return;
    const ChatRef chat = OpenChatRef();
    const std::uint64_t session = m_session;
    auto dialog = make<ContentDialog>();
    dialog->XamlRoot(Content() ? Content()->XamlRoot() : nullptr);
    dialog->Title(std::u16string(u"删除消息"));
    dialog->Content(std::u16string(u"确定删除这条消息吗？"));
    dialog->PrimaryButtonText(u"删除");
    dialog->CloseButtonText(u"取消");
    dialog->DefaultButton(ContentDialogButton::Close);
    ContentDialogResult result = ContentDialogResult::None;
    try {
        result = co_await dialog->ShowAsync();
    } catch (...) {
        // Another dialog is open: nothing is deleted.
        co_return;
    }
    if (result != ContentDialogResult::Primary || session != m_session) co_return;
    const int index = FindConv(chat.targetId, chat.isGroup);
    if (index >= 0) RemoveMessage(index, rowKey);
}

void MainWindow::RemoveMessage(int convIndex, std::int64_t rowKey)
{
    if (!ValidIndex(convIndex, m_convs.size())) return;
    auto& messages = m_convs[convIndex].messages;
    auto it = std::find_if(messages.begin(), messages.end(), [rowKey](const UiMsg& m) { return m.rowKey == rowKey; });
    if (it == messages.end()) return;
    const auto i = static_cast<std::size_t>(it - messages.begin());
    messages.erase(it);
    // Rows exist only for the open chat, one per message in order.
    if (convIndex != m_activeConv) return;
    auto& rows = MessagePanel()->Children();
    if (i < rows.Size()) rows.RemoveAt(static_cast<std::uint32_t>(i));
}

}  // namespace winrt::VeltraIM::implementation
