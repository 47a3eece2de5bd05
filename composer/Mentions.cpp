// Two composer aids: "@" mentions (in a group chat through a card listing the
// group's members, fetched anew each time) and emoji, both appended as plain
// text at the end of the composer's text.
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "common/Urls.h"
#include "platform/ui/ScrollViewer.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// The member's shown name: its own keys, else those of its "user" object.
std::u16string MemberName(const plat::JsonObject& member)
{
    // The member's own keys are asked first. A member that has only {"user":{"username":"ann"}}
    // gets "ann" from the second lookup, and with no match there either the name stays empty,
    // which makes the caller skip that member.
    std::u16string name = veltra::JsonGetStringAny(member, {u"nickname", u"remark", u"name"});
    if (name.empty() && member.HasKey(u"user"))
        name = veltra::JsonGetStringAny(veltra::JsonGetObject(member, u"user"), {u"nickname", u"name", u"username"});
    return name;
}

// Same two-step lookup as MemberName. An empty result does not drop the member: the row is still
// built, and MakeAvatar gets the name along with whatever ResolveAvatarUrl gives.
std::u16string MemberAvatar(const plat::JsonObject& member)
{
    std::u16string url = veltra::JsonGetStringAny(member, {u"avatar", u"avatarUrl"});
    if (url.empty() && member.HasKey(u"user"))
        url = veltra::JsonGetStringAny(veltra::JsonGetObject(member, u"user"), {u"avatar", u"avatarUrl"});
    return url;
}

// Fills the card's list; a reply that comes after the card closed fills a
// list no longer shown.
plat::fire_and_forget LoadMentionMembers(std::weak_ptr<MainWindow> window, std::int64_t groupId,
                                         std::shared_ptr<StackPanel> list)
{
    // Stays null when the request throws, so a failed load ends in the same "no members" line as
    // an empty group and no exception leaves this fire-and-forget coroutine from the request.
    plat::JsonObject reply{nullptr};
    try {
        reply = co_await veltra::Api::Instance().GetGroupMembers(groupId);
    } catch (...) {
        reply = plat::JsonObject{nullptr};
    }
    list->Children().Clear();
    const plat::JsonArray members = veltra::ExtractListArray(reply);
    if (members.Size() == 0) {
        auto none = make<TextBlock>();
        none->Text(u"暂无成员");
        none->FontSize(12.5);
        none->Foreground(veltra::BrushRes(u"TextFaintBrush"));
        list->Children().Append(none);
        co_return;
    }
    for (std::uint32_t i = 0; i < members.Size(); ++i) {
        const plat::JsonValue value = members.GetAt(i);
        // GetObject is only valid on an object, so entries of another type are passed over before
        // it is called.
        if (value.ValueType() != plat::JsonValueType::Object) continue;
        const plat::JsonObject member = value.GetObject();
        const std::u16string name = MemberName(member);
        // Without a name the row would insert a bare "@ ".
        if (name.empty()) continue;

        auto line = make<StackPanel>();
        line->Orientation(Orientation::Horizontal);
        line->Spacing(10);
        line->Children().Append(
            veltra::MakeAvatar(name, veltra::ResolveAvatarUrl(MemberAvatar(member)), 30, false, false));
        auto label = make<TextBlock>();
        // Only the label is shortened; the tap handler below keeps the full name, and that is what
        // goes into the message text.
        label->Text(veltra::BoundedLine(name));
        label->FontSize(13.5);
        label->Foreground(veltra::BrushRes(u"TextPrimaryBrush"));
        label->VerticalAlignment(VerticalAlignment::Center);
        line->Children().Append(label);

        auto row = make<Border>();
        row->CornerRadius(CornerRadius{8});
        row->Padding(Thickness{8, 6, 8, 6});
        // Fully transparent, yet still a brush: in XAML a Border without a background takes taps
        // only on its content, so the padding and gaps of the row would not react.
        row->Background(make<SolidColorBrush>(Color{0, 0, 0, 0}));
        row->Child(line);
        // The name is copied because the loop's variable is gone by the time of the tap. The
        // window is held weakly, so a row in its own overlay does not keep it alive.
        row->Tapped([window, name](const std::shared_ptr<DependencyObject>&, const TappedRoutedEventArgs&) {
            if (auto self = window.lock()) self->InsertMention(name);
        });
        list->Children().Append(row);
    }
}

// Appends text to the composer; what is typed next follows it.
void AppendToComposer(TextBox& box, const std::u16string& text)
{
    box.Text(box.Text() + text);
    // Setting the whole text does not place the caret, so it is put at the end with an empty
    // selection. The position counts UTF-16 units: "hi" plus "@Ann " gives 7, and an emoji outside
    // the basic plane counts as two.
    box.Select(static_cast<std::int32_t>(box.Text().size()), 0);
}

}  // namespace

void MainWindow::OnMentionButton()
{
    const int index = m_activeConv;
    // The negative test comes first and the size is cast to int; compared unsigned, an index of -1
    // would become a huge number.
    if (index < 0 || index >= static_cast<int>(m_convs.size())) return;
    if (m_convs[index].isGroup) {
        ShowMentionPicker(index);
        return;
    }
    // Outside a group there is no list to choose from, so just the sign is added, without a space,
    // and the name can be typed straight after it.
    AppendToComposer(*ComposerBox(), u"@");
    ComposerBox()->Focus(FocusState::Programmatic);
}

void MainWindow::ShowMentionPicker(int convIndex)
{
    // The index is checked again for callers other than the button. The target id is sent as the
    // group id, so it must be positive.
    if (convIndex < 0 || convIndex >= static_cast<int>(m_convs.size()) || m_convs[convIndex].targetId <= 0) return;

    auto list = make<StackPanel>();
    list->Spacing(2);
    auto scroller = make<ScrollViewer>();
    scroller->VerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    // Fits under the card's 440 limit: 330 plus 32 of padding and 10 of spacing leaves 68 for the
    // title, so long lists scroll instead of being cut off.
    scroller->MaxHeight(330);
    scroller->Content(list);

    auto title = make<TextBlock>();
    title->Text(u"提及群成员");
    title->FontSize(15);
    title->FontWeight(FontWeights::SemiBold);
    title->Foreground(veltra::BrushRes(u"TextPrimaryBrush"));

    auto body = make<StackPanel>();
    body->Padding(Thickness{18, 16, 18, 16});
    body->Spacing(10);
    body->Children().Append(title);
    body->Children().Append(scroller);

    auto card = make<Border>();
    card->Width(320);
    card->MaxHeight(440);
    card->Background(veltra::BrushRes(u"PanelBgBrush"));
    card->CornerRadius(CornerRadius{14});
    card->BorderBrush(veltra::BrushRes(u"DividerBrush"));
    card->BorderThickness(Thickness{1});
    card->HorizontalAlignment(HorizontalAlignment::Center);
    card->VerticalAlignment(VerticalAlignment::Center);
    card->Child(body);

    ShowOverlay(card);
    // The card is already up with an empty list, and rows appear in that same panel when the reply
    // comes. The group's id is passed, not its index, so a chat list reordered during the wait
    // changes nothing.
    LoadMentionMembers(weak_from_this(), m_convs[convIndex].targetId, list);
}

void MainWindow::InsertMention(const std::u16string& name)
{
    auto box = ComposerBox();
    // The name refers to the string held by the tapped row's handler, so it is used before
    // HideOverlay lets the card go. "Ann" becomes "@Ann ", the space parting it from what follows.
    AppendToComposer(*box, u"@" + name + u" ");
    HideOverlay();
    box->Focus(FocusState::Programmatic);
}

void MainWindow::OnEmojiItemClick(const ItemClickEventArgs& args)
{
    if (!args.ClickedItem.has_value()) return;
    // An item that is no boxed string gives an empty one here instead of throwing; a text block
    // then replaces it below.
    std::u16string emoji = unbox_value_or<std::u16string>(args.ClickedItem);
    // The markup's emoji stand in the list as text blocks of one emoji each.
    if (auto text = as<TextBlock>(args.ClickedItem)) emoji = text->Text();
    AppendToComposer(*ComposerBox(), emoji);
}

}  // namespace winrt::VeltraIM::implementation
