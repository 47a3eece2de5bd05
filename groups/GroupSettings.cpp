// The owner's switches and introduction on the settings tab, the announcement
// editor, and the one update request that sends each of them.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Dialogs.h"
#include "common/GroupReply.h"
#include "common/JsonHelpers.h"
#include "platform/async/WeakRef.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

// Builds one settings row: the glyph and the switch take their own width and the label takes what
// is left between them. The key travels unchanged to OnGroupSwitchToggled, where it becomes the
// name of the field sent to the service. A member who is not the owner sees the stored state but
// cannot change it.
void MainWindow::MakeGroupSwitchRow(const std::shared_ptr<StackPanel>& panel, std::int64_t groupId, bool isOwner,
                                    const std::u16string& glyph, const std::u16string& label, bool value,
                                    const std::u16string& key)
{
    auto row = make<Grid>();
    row->Padding(Thickness{12});
    row->CornerRadius(CornerRadius{8});
    for (const GridLength& w : {GridLength::Auto(), GridLength::Star(), GridLength::Auto()}) {
        auto column = make<ColumnDefinition>();
        column->Width(w);
        row->ColumnDefinitions().Append(column);
    }
    auto icon = make<FontIcon>();
    icon->FontFamily(FontFamily{u"Segoe MDL2 Assets"});
    icon->Glyph(glyph);
    icon->FontSize(15);
    icon->Foreground(veltra::BrushRes(u"TextMutedBrush"));
    icon->VerticalAlignment(VerticalAlignment::Center);
    icon->Margin(Thickness{0, 0, 12, 0});
    row->Children().Append(icon);
    auto text = make<TextBlock>();
    text->Text(label);
    text->FontSize(13);
    text->Foreground(veltra::BrushRes(u"TextPrimaryBrush"));
    text->VerticalAlignment(VerticalAlignment::Center);
    Grid::SetColumn(text, 1);
    row->Children().Append(text);
    auto toggle = make<ToggleSwitch>();
    toggle->VerticalAlignment(VerticalAlignment::Center);
    toggle->OnContent(u"");
    toggle->OffContent(u"");
    toggle->IsOn(value);
    toggle->IsEnabled(isOwner);
    // Attached only now: setting the stored value is no toggle.
    toggle->Toggled(
        plat::weak_handler(weak_from_this(), [groupId, key](MainWindow& self, const Sender& s, const RoutedEventArgs&) {
            self.OnGroupSwitchToggled(s, groupId, key);
        }));
    Grid::SetColumn(toggle, 2);
    row->Children().Append(toggle);
    panel->Children().Append(row);
}

// Sends one field only, so that the other settings are not written back from a stale page:
// switching on "muteAll" sends just muteAll = true. The empty editor view marks the request as
// none of the announcement's, which decides how DoUpdateGroup treats a refusal.
void MainWindow::OnGroupSwitchToggled(const Sender& sender, std::int64_t groupId, const std::u16string& key)
{
    auto toggle = std::dynamic_pointer_cast<ToggleSwitch>(sender);
    if (!toggle) return;
    plat::JsonObject fields;
    fields.SetNamedValue(key, plat::JsonValue::CreateBooleanValue(toggle->IsOn()));
    DoUpdateGroup(groupId, fields, {});
}

// The last parameter is the introduction as the page was drawn with it. Comparing against it keeps
// a mere click into the box and out again from sending anything, while an emptied box differs from
// a stored text and is sent as an empty string.
void MainWindow::OnGroupIntroLostFocus(const Sender& sender, std::int64_t groupId, const std::u16string& described)
{
    auto box = std::dynamic_pointer_cast<TextBox>(sender);
    // A box that a render took out of the window (another tab, another group)
    // loses its focus on the way out: what was typed is sent all the same,
    // unless the account it was typed for has signed out meanwhile.
    if (!box || box->Text() == described || !veltra::Api::Instance().HasSignIn()) return;
    plat::JsonObject fields;
    fields.SetNamedValue(u"description", plat::JsonValue::CreateStringValue(box->Text()));
    DoUpdateGroup(groupId, fields, {});
}

// Fields and editor are taken by value because the coroutine goes on after its caller has
// returned. The editor comes from a click handler whose button may be gone by the time the reply
// arrives.
plat::fire_and_forget MainWindow::DoUpdateGroup(std::int64_t groupId, plat::JsonObject fields,
                                                AnnouncementEditorView editor)
{
    // Holds the window through the wait, since the members used after the reply need it alive.
    auto strong = shared_from_this();
    const std::uint64_t session = m_session;
    const plat::JsonObject reply = co_await GroupReply(veltra::Api::Instance().UpdateGroup(groupId, fields));
    // A session number that changed during the wait means the reply belongs to an earlier session.
    // It is dropped before it can reload a group, close an overlay or show a message in the
    // present one.
    if (session != m_session) co_return;

    const auto card = editor.card.lock();
    // The editor counts as open while its card is still in the overlay.
    const bool editorOpen = card && card->Parent() != nullptr;
    // The detail is loaded again instead of patching the sent field into the page. The overlay is
    // closed only if this editor's card is still in it, so a card opened meanwhile stays; for a
    // switch or the introduction the card reference is empty and the overlay is left alone.
    if (veltra::IsSuccess(reply)) {
        LoadGroupDetail(groupId);
        if (editorOpen) HideOverlay();
        co_return;
    }
    if (editor.sent) {
        // A refused announcement: the typed text stays, with the reason.
        const std::u16string why = veltra::ReplyText(reply, {u"message"}, u"发布失败，请稍后重试");
        auto error = editor.error.lock();
        auto publish = editor.publish.lock();
        if (editorOpen && error) {
            error->Text(why);
            error->Visibility(Visibility::Visible);
            if (publish) publish->IsEnabled(true);
        } else {
            // Without an open editor there is no error line to fill, so the reason is told in a
            // dialog.
            veltra::ShowInfoDialog(Content(), why);
        }
        co_return;
    }
    // A refused switch or introduction: the page shows the stored values
    // again instead of what the user set.
    if (m_contactsMode == 2 && m_selectedGroupId == groupId) RenderGroups();
}

void MainWindow::ShowAnnouncementEditor(std::int64_t groupId, const std::u16string& current)
{
    const auto primary = veltra::BrushRes(u"TextPrimaryBrush");
    const auto white = make<SolidColorBrush>(Color{255, 255, 255, 255});

    auto card = veltra::MakeCardFrame(460);
    card->Padding(Thickness{20, 20, 20, 16});
    auto stack = make<StackPanel>();
    stack->Spacing(12);

    auto title = make<TextBlock>();
    title->Text(u"群公告");
    title->FontSize(15);
    title->Foreground(primary);
    stack->Children().Append(title);

    auto box = make<TextBox>();
    box->Text(current);
    box->AcceptsReturn(true);
    box->TextWrapping(TextWrapping::Wrap);
    box->Height(160);
    box->FontSize(13);
    box->PlaceholderText(u"编辑群公告，所有成员可见");
    stack->Children().Append(box);

    // Empty and collapsed until the service refuses a publication.
    auto error = make<TextBlock>();
    error->FontSize(12);
    error->TextWrapping(TextWrapping::Wrap);
    error->Foreground(make<SolidColorBrush>(Color{255, 239, 68, 68}));
    error->Visibility(Visibility::Collapsed);
    stack->Children().Append(error);

    auto buttons = make<StackPanel>();
    buttons->Orientation(Orientation::Horizontal);
    buttons->Spacing(8);
    buttons->HorizontalAlignment(HorizontalAlignment::Right);
    auto cancel = make<Button>();
    cancel->Height(32);
    cancel->Padding(Thickness{14, 0, 14, 0});
    cancel->CornerRadius(CornerRadius{6});
    cancel->Content(box_value(u"取消"));
    cancel->Click(plat::weak_handler(
        weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) { self.HideOverlay(); }));
    buttons->Children().Append(cancel);
    auto publish = make<Button>();
    publish->Height(32);
    publish->Padding(Thickness{14, 0, 14, 0});
    publish->CornerRadius(CornerRadius{6});
    publish->Background(veltra::BrushRes(u"NavActiveBrush"));
    publish->BorderThickness(Thickness{0});
    auto publishText = make<TextBlock>();
    publishText->Text(u"发布公告");
    publishText->FontSize(12.5);
    publishText->Foreground(white);
    publish->Content(std::shared_ptr<UIElement>(publishText));
    // The view refers to its controls weakly and is locked at each use. The publish button owns
    // the handler that holds this view, so a strong reference to the button in it would keep the
    // button alive through itself.
    const AnnouncementEditorView view{true, card, box, publish, error};
    publish->Click(
        plat::weak_handler(weak_from_this(), [groupId, view](MainWindow& self, const Sender&, const RoutedEventArgs&) {
            self.PublishAnnouncement(groupId, view);
        }));
    buttons->Children().Append(publish);
    stack->Children().Append(buttons);

    card->Child(stack);
    ShowOverlay(card);
}

// Sends the text as typed, an empty one included, which stores an empty announcement. Publishing
// is disabled during the request so that a second click cannot send it twice; DoUpdateGroup
// enables it again on a refusal, while success closes the editor.
void MainWindow::PublishAnnouncement(std::int64_t groupId, const AnnouncementEditorView& editor)
{
    auto box = editor.box.lock();
    if (!box) return;
    plat::JsonObject fields;
    fields.SetNamedValue(u"announcement", plat::JsonValue::CreateStringValue(box->Text()));
    // The editor stays until the reply: a refusal must find the text still there.
    if (auto publish = editor.publish.lock()) publish->IsEnabled(false);
    // The reason for an earlier refusal is hidden before the next try, or it would seem to speak
    // of the request now under way.
    if (auto error = editor.error.lock()) error->Visibility(Visibility::Collapsed);
    DoUpdateGroup(groupId, fields, editor);
}

}  // namespace winrt::VeltraIM::implementation
