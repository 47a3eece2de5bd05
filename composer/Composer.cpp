// The composer, in its least form: text goes into the open conversation (and
// to the service when it is a signed-in chat); Enter sends; emoji and "@" are
// typed into the box. Pickers, screenshots and recording come with the
// composer's own subsystem.
#include "app/LeastForms.h"
#include "app/MainWindow.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "platform/core/Guid.h"
#include "platform/core/Text.h"
#include "platform/ui/Progress.h"
#include "platform/ui/RoutedEvents.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// The new text appended at the end of the box, with the caret after it.
void AppendToBox(TextBox& box, const std::u16string& text)
{
    box.Text(box.Text() + text);
    box.Select(static_cast<int>(box.Text().size()), 0);
}

}  // namespace

void MainWindow::DoSendMessage()
{
    if (m_activeConv < 0 || m_activeConv >= static_cast<int>(m_convs.size())) return;
    const std::u16string text = veltra::Trim(ComposerBox()->Text());
    if (text.empty()) return;
    const int index = m_activeConv;
    ConvItem& conv = m_convs[index];
    UiMsg msg;
    msg.text = text;
    msg.mine = true;
    msg.rowKey = m_nextRowKey++;
    const bool toService = m_online && conv.targetId > 0;
    msg.sending = toService;
    const ReplyState reply = m_reply;
    if (reply.active) {
        msg.replyToId = reply.messageId;
        msg.replySenderId = reply.senderId;
        msg.replySenderName = reply.senderLabel;
        msg.replyText = reply.preview;
        msg.replyType = reply.type;
        ClearReply();
    }
    conv.messages.push_back(msg);
    conv.preview = text;
    ComposerBox()->Text(u"");
    RenderMessages();
    RenderConvList();
    if (!toService) return;

    auto strong = shared_from_this();
    [](std::shared_ptr<MainWindow> self, std::int64_t targetId, bool group, std::u16string content, std::int64_t rowKey,
       std::uint64_t session, ReplyState quoted) -> plat::fire_and_forget {
        const plat::JsonObject reply = co_await veltra::Api::Instance().SendTextMessage(
            targetId, group ? u"group" : u"private", content, plat::Guid::NewGuid().ToBracedString(), quoted.messageId,
            quoted.senderId, quoted.senderLabel, quoted.preview, quoted.type);
        if (session != self->m_session) co_return;
        for (ConvItem& c : self->m_convs)
            for (UiMsg& m : c.messages)
                if (m.rowKey == rowKey) {
                    m.sending = false;
                    m.failed = !veltra::IsSuccess(reply);
                    m.meta = m.failed ? u"发送失败" : u"已送达";
                }
        self->RenderMessages();
    }(strong, conv.targetId, conv.isGroup, text, msg.rowKey, m_session, reply);
}

void MainWindow::OnComposerKeyDown(const Sender&, const KeyRoutedEventArgs& args)
{
    if (args.Key() != VirtualKey::Enter || Has(args.KeyModifiers(), VirtualKeyModifiers::Shift)) return;
    args.Handled(true);
    DoSendMessage();
}

void MainWindow::OnComposerPaste(const Sender&, const TextControlPasteEventArgs&)
{
    // Text pastes as text; files and pictures join the attachment tray once it exists.
}

void MainWindow::OnEmojiItemClick(const ItemClickEventArgs& args)
{
    std::u16string emoji = unbox_value_or<std::u16string>(args.ClickedItem);
    if (auto text = as<TextBlock>(args.ClickedItem)) emoji = text->Text();
    if (!emoji.empty()) AppendToBox(*ComposerBox(), emoji);
}

void MainWindow::OnMentionButton()
{
    AppendToBox(*ComposerBox(), u"@");
}

void MainWindow::ClearAttachTray()
{
    m_attachments.clear();
    m_mergeImages = true;
    AttachTrayPanel()->Children().Clear();
    AttachTray()->Visibility(Visibility::Collapsed);
}

plat::fire_and_forget MainWindow::PickImagesToTray()
{
    NoteLeastFormCall(u"PickImagesToTray");
    co_return;
}

plat::fire_and_forget MainWindow::PickFilesToTray()
{
    NoteLeastFormCall(u"PickFilesToTray");
    co_return;
}

plat::fire_and_forget MainWindow::SendScreenshot(int)
{
    NoteLeastFormCall(u"SendScreenshot");
    co_return;
}

plat::fire_and_forget MainWindow::StartRecording(bool video, int)
{
    NoteLeastFormCall(video ? u"StartRecording(video)" : u"StartRecording(voice)");
    co_return;
}

void MainWindow::UpdateUploadProgress(const std::u16string& localKey, int percent)
{
    auto found = m_uploadViews.find(localKey);
    if (found == m_uploadViews.end()) return;
    if (found->second.ring) found->second.ring->Value(percent);
    if (found->second.text) found->second.text->Text(plat::Utf8ToUtf16(std::to_string(percent)) + u"%");
}

plat::fire_and_forget MainWindow::ResendFailedMedia(std::u16string, int)
{
    NoteLeastFormCall(u"ResendFailedMedia");
    co_return;
}

plat::fire_and_forget MainWindow::UploadExistingImage(std::u16string, int, std::shared_ptr<plat::StorageFile>)
{
    NoteLeastFormCall(u"UploadExistingImage");
    co_return;
}

plat::fire_and_forget MainWindow::ResendImageSet(std::int64_t)
{
    NoteLeastFormCall(u"ResendImageSet");
    co_return;
}

}  // namespace winrt::VeltraIM::implementation
