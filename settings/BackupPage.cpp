// The chat backup page and its export: the JSON built from the conversations
// on the UI thread, written on the pool beside the picked file and renamed
// over it, so a failure leaves the picked file as it was.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Dialogs.h"
#include "platform/async/Resume.h"
#include "platform/async/WeakRef.h"
#include "platform/core/File.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/desktop/Pickers.h"
#include "platform/json/JsonObject.h"
#include "platform/json/JsonValue.h"
#include "settings/Backup.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

plat::JsonArray BackupJson(const std::vector<ConvItem>& convs)
{
    using plat::JsonValue;
    plat::JsonArray all;
    for (const ConvItem& c : convs) {
        plat::JsonArray messages;
        for (const UiMsg& m : c.messages) {
            plat::JsonObject msg;
            msg.Insert(u"text", JsonValue::CreateStringValue(m.text));
            msg.Insert(u"mine", JsonValue::CreateBooleanValue(m.mine));
            msg.Insert(u"system", JsonValue::CreateBooleanValue(m.isSystem));
            msg.Insert(u"meta", JsonValue::CreateStringValue(m.meta));
            if (m.serverId > 0) msg.Insert(u"serverId", JsonValue::CreateNumberValue(static_cast<double>(m.serverId)));
            messages.Append(msg);
        }
        plat::JsonObject conv;
        conv.Insert(u"name", JsonValue::CreateStringValue(c.title));
        conv.Insert(u"isGroup", JsonValue::CreateBooleanValue(c.isGroup));
        conv.Insert(u"targetId", JsonValue::CreateNumberValue(static_cast<double>(c.targetId)));
        conv.Insert(u"messages", messages);
        all.Append(conv);
    }
    return all;
}

std::shared_ptr<StackPanel> MainWindow::BuildPageBackup()
{
    auto body = make<StackPanel>();
    body->Spacing(12);
    auto note = veltra::MakeText(u"导出会把本地数据库（包含会话与消息）保存为一个 .db 文件，可用于迁移或还原。", 12.5,
                                 u"TextMutedBrush");
    note->TextWrapping(TextWrapping::Wrap);
    body->Children().Append(note);

    const auto white = make<SolidColorBrush>(Color{255, 255, 255, 255});
    auto icon = make<FontIcon>();
    icon->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
    icon->Glyph(u"\uE896");
    icon->FontSize(14);
    icon->Foreground(white);
    auto label = make<TextBlock>();
    label->Text(u"导出聊天备份");
    label->FontSize(13);
    label->Foreground(white);
    auto content = make<StackPanel>();
    content->Orientation(Orientation::Horizontal);
    content->Spacing(8);
    content->Children().Append(icon);
    content->Children().Append(label);

    auto button = make<Button>();
    button->Height(36);
    button->Padding(Thickness{14, 0, 14, 0});
    button->CornerRadius(CornerRadius{10});
    button->Background(veltra::BrushRes(u"NavActiveBrush"));
    button->BorderThickness(Thickness{0});
    button->Content(std::static_pointer_cast<UIElement>(content));
    button->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.DoExportBackup(); }));
    body->Children().Append(button);

    auto page = make<StackPanel>();
    page->Spacing(16);
    page->Children().Append(MakeSettingsSection(u"备份", body));
    return page;
}

plat::fire_and_forget MainWindow::DoExportBackup()
{
    auto strong = shared_from_this();
    auto ui = plat::DispatcherQueue::GetForCurrentThread();
    const std::uint64_t session = m_session;
    plat::desktop::FileSavePicker picker;
    picker.InitializeWithWindow(m_hwnd);
    picker.SuggestedFileName(u"VeltraIM_backup");
    picker.FileTypeChoices().push_back({u"JSON 备份", {u".json"}});
    // A picker that cannot be shown answers as a cancel.
    const std::shared_ptr<plat::StorageFile> file = co_await picker.PickSaveFileAsync();
    // Signed out or in as someone else meanwhile: these are no longer the chats asked for.
    if (!file || session != m_session) co_return;

    // Built here, on the UI thread, from the conversations as they stand now;
    // the model is this coroutine's alone, so the pool serialises it.
    const plat::JsonArray backup = BackupJson(m_convs);
    std::u16string failure;
    co_await plat::resume_background();
    try {
        const std::string bytes = backup.StringifyUtf8();
        // A temporary beside the file, flushed, then renamed over it.
        plat::WriteFileAtomic(file->Path(), bytes);
    } catch (const plat::PlatformError& e) {
        failure = e.Message();
    } catch (const std::exception& e) {
        failure = plat::Utf8ToUtf16(e.what());
        if (failure.empty()) failure = u"未知错误";
    }
    if (!co_await plat::resume_foreground(ui)) co_return;
    veltra::ShowInfoDialog(Content(), failure.empty() ? u"已导出到：" + file->Path() : u"导出失败：" + failure);
}

}  // namespace winrt::VeltraIM::implementation
