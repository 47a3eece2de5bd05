// The settings pages that show information or switches: account, language and
// region, notifications with quiet hours, privacy and the AI functions.
#include <cstdio>
#include <initializer_list>

#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Dialogs.h"
#include "common/Format.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Clock.h"
#include "platform/core/LocalTime.h"
#include "platform/core/Text.h"
#include "platform/desktop/TimeZone.h"
#include "service/Api.h"
#include "settings/OwnProfile.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// The spacing is the gap between neighbouring children. The pages here use 16 between sections and
// 0 inside a card, where dividers part the rows.
std::shared_ptr<StackPanel> Column(double spacing)
{
    auto panel = make<StackPanel>();
    panel->Spacing(spacing);
    return panel;
}

std::shared_ptr<TextBlock> Note(const std::u16string& text, Thickness margin)
{
    auto note = veltra::MakeText(text, 11.5, u"TextFaintBrush");
    note->Margin(margin);
    return note;
}

// "翎澜号 <number> · <phone>", either part alone when the other is missing.
std::u16string NumberLine(const OwnProfile& p)
{
    std::u16string line;
    if (!p.accountNo.empty()) line = u"翎澜号 " + p.accountNo;
    // The separator goes in only when a number already stands in the line, so a phone alone comes
    // out bare. With both parts missing the result is empty, which BuildPageAccount takes as no
    // line at all.
    if (!p.phone.empty()) line += line.empty() ? p.phone : u" · " + p.phone;
    return line;
}

// The text is fixed at the moment of the call and nothing here updates it, so the language page
// shows the time at which it was built.
std::u16string LocalTimeText()
{
    // The clock counts milliseconds and the conversion is given whole seconds, hence the division:
    // 1999 ms falls in second 1.
    const auto now = plat::ToLocalCivil(plat::SystemNowMs() / 1000);
    // A failed conversion gives an empty text, so the row still appears, only without a value.
    if (!now) return {};
    char buf[64];
    // With a four-digit year this takes 19 characters and the terminator, well within the 64;
    // snprintf would cut a longer text instead of writing past the buffer.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", now->year, now->month, now->day, now->hour,
                  now->minute, now->second);
    return plat::Utf8ToUtf16(buf);
}

}  // namespace

std::shared_ptr<StackPanel> MainWindow::BuildPageAccount()
{
    auto page = Column(16);
    // One OwnProfile feeds both the text block and the avatar, so the name beside the picture and
    // the one the picture is made from agree.
    const OwnProfile p = ReadOwnProfile(veltra::Api::Instance().CurrentUser(), m_myName);

    auto texts = Column(3);
    texts->VerticalAlignment(VerticalAlignment::Center);
    texts->Children().Append(veltra::MakeText(veltra::BoundedLine(p.name), 16, u"TextPrimaryBrush"));
    // A missing number line or signature adds no child at all: an empty text block would still
    // claim a line's height and the column's gap of 3.
    if (const std::u16string line = NumberLine(p); !line.empty())
        texts->Children().Append(veltra::MakeText(line, 12, u"TextFaintBrush"));
    if (!p.signature.empty()) {
        auto signature = veltra::MakeText(p.signature, 12.5, u"TextMutedBrush");
        signature->TextWrapping(TextWrapping::Wrap);
        texts->Children().Append(signature);
    }
    auto current = make<StackPanel>();
    current->Orientation(Orientation::Horizontal);
    current->Spacing(16);
    current->Padding(Thickness{0, 4, 0, 4});
    current->Children().Append(veltra::MakeAvatar(p.name, m_myAvatarUrl, 64, true, true));
    current->Children().Append(texts);
    page->Children().Append(MakeSettingsSection(u"当前账号", current));

    auto about = Column(0);
    // The platform and version are fixed text written here, not values read at run time. The
    // nullptr stands where the storage page passes a click handler, so this row has no action.
    about->Children().Append(MakeRowLink(u"平台 / 版本", u"desktop · 1.3.4", nullptr));
    page->Children().Append(MakeSettingsSection(u"关于", about));
    return page;
}

std::shared_ptr<StackPanel> MainWindow::BuildPageLanguage()
{
    auto page = Column(16);
    auto language = Column(0);
    language->Children().Append(MakeRowLink(u"界面语言", u"简体中文", nullptr));
    language->Children().Append(MakeSettingsDivider());
    language->Children().Append(Note(u"目前仅提供简体中文，更多语言后续支持。", Thickness{0, 4, 0, 4}));
    page->Children().Append(MakeSettingsSection(u"语言", language));

    std::u16string zone = plat::desktop::TimeZoneStandardName();
    // The fallback fills only this label. LocalTimeText does its own conversion, so the time in
    // the row below does not depend on the zone text.
    if (zone.empty()) zone = u"GMT+8";
    auto region = Column(0);
    region->Children().Append(MakeRowLink(u"时区", zone, nullptr));
    region->Children().Append(MakeSettingsDivider());
    region->Children().Append(MakeRowLink(u"当前时间", LocalTimeText(), nullptr));
    page->Children().Append(MakeSettingsSection(u"地区", region));
    return page;
}

std::shared_ptr<StackPanel> MainWindow::BuildPageNotifications()
{
    auto page = Column(16);
    auto alerts = Column(0);
    alerts->Children().Append(MakeSettingSwitch(u"接收消息时显示桌面通知", &veltra::AppSettings::desktopNotify));
    alerts->Children().Append(MakeSettingsDivider());
    alerts->Children().Append(MakeSettingSwitch(u"新消息提示音", &veltra::AppSettings::soundOnMessage));
    page->Children().Append(MakeSettingsSection(u"消息提醒", alerts));

    auto quiet = Column(0);
    // The time row shows only while quiet hours are on, so the switch rebuilds the page.
    quiet->Children().Append(
        MakeSettingSwitch(u"开启勿扰（时段内静音且不弹通知）", &veltra::AppSettings::dndEnabled, true));
    // The setting is read once per build. While quiet hours are off neither time box exists, and
    // the stored start and end stay as they are until the row returns.
    if (m_settings.dndEnabled) {
        auto times = make<StackPanel>();
        times->Orientation(Orientation::Horizontal);
        times->Spacing(10);
        times->VerticalAlignment(VerticalAlignment::Center);
        // Each pair joins a word to the member its box edits: the first pass takes dndStart, the
        // second dndEnd. The deduced pairs turn both literals into plain pointers, which gives the
        // list one element type.
        for (auto [word, field] :
             {std::pair{u"从", &veltra::AppSettings::dndStart}, std::pair{u"到", &veltra::AppSettings::dndEnd}}) {
            auto label = veltra::MakeText(word, 13, u"TextMutedBrush");
            label->VerticalAlignment(VerticalAlignment::Center);
            times->Children().Append(label);
            times->Children().Append(MakeDndTimeBox(field));
        }
        auto row = make<Border>();
        row->Padding(Thickness{0, 10, 0, 10});
        row->Child(times);
        quiet->Children().Append(MakeSettingsDivider());
        quiet->Children().Append(row);
    }
    page->Children().Append(MakeSettingsSection(u"勿扰时段", quiet));

    auto system = Column(0);
    system->Children().Append(MakeSettingSwitch(u"开机自动启动", &veltra::AppSettings::autoLaunch));
    system->Children().Append(MakeSettingsDivider());
    system->Children().Append(MakeSettingSwitch(u"关闭主窗口时最小化到系统托盘", &veltra::AppSettings::minimizeToTray));
    page->Children().Append(MakeSettingsSection(u"系统", system));
    return page;
}

// The member pointer says which setting the box shows and, carried into the handler, which one it
// writes, so start and end share one path. Nothing is checked while typing: "22:3" on the way to
// "22:30" is not judged unless the focus leaves.
std::shared_ptr<UIElement> MainWindow::MakeDndTimeBox(std::u16string veltra::AppSettings::*field)
{
    auto box = make<TextBox>();
    box->Text(m_settings.*field);
    box->FontSize(13);
    box->Width(72);
    box->TextAlignment(TextAlignment::Center);
    box->PlaceholderText(u"HH:mm");
    // The box becomes part of the window's own content, so the handler refers to the window
    // weakly; a strong reference would let the two keep each other alive. The field is captured by
    // value because the handler runs after this method has returned.
    box->LostFocus(plat::weak_handler(weak_from_this(),
                                      [field](MainWindow& self, const Sender& sender, const RoutedInputEventArgs&) {
                                          self.OnDndTimeLostFocus(sender, field);
                                      }));
    return box;
}

void MainWindow::OnDndTimeLostFocus(const Sender& sender, std::u16string veltra::AppSettings::*field)
{
    auto box = std::dynamic_pointer_cast<TextBox>(sender);
    if (!box) return;
    const std::u16string typed = box->Text();
    // A time that cannot be read would leave quiet hours off without a word:
    // it is refused here, and the box shows the time that stays stored.
    if (!veltra::ParseQuietTime(typed)) {
        // Put back before the dialog is asked for, so the refused text is already gone when the
        // message appears.
        box->Text(m_settings.*field);
        veltra::ShowInfoDialog(Content(), u"时间格式不正确，未保存：请按 HH:mm 填写，如 22:00");
        return;
    }
    // Stored exactly as typed once it parses, so any spelling ParseQuietTime accepts can turn up
    // in the settings. Leaving the box without a change comes through here as well and saves the
    // same text again.
    m_settings.*field = typed;
    SaveSettings();
}

namespace {

// One row of a switch page. The label is borrowed, not copied, which suits the string literals
// passed below; the field names the setting itself rather than its present value.
struct SwitchSpec {
    const char16_t* label;
    bool veltra::AppSettings::*field;
};

// A page of one card: its switches, each followed by a divider, then the note.
std::shared_ptr<StackPanel> SwitchCardPage(MainWindow& w, const std::u16string& title,
                                           std::initializer_list<SwitchSpec> switches, const std::u16string& note)
{
    auto page = Column(16);
    auto body = Column(0);
    // The divider after the last switch parts it from the note: three switches make three dividers
    // and, with the note, seven children.
    for (const SwitchSpec& s : switches) {
        // The third argument that makes the quiet-hours switch rebuild its page is left out, since
        // no row built here depends on a switch's state.
        body->Children().Append(w.MakeSettingSwitch(s.label, s.field));
        body->Children().Append(w.MakeSettingsDivider());
    }
    body->Children().Append(Note(note, Thickness{0, 6, 0, 2}));
    page->Children().Append(w.MakeSettingsSection(title, body));
    return page;
}

}  // namespace

// The entries appear in the order listed, and one more entry is all a further switch takes. Its
// member must be a bool, the only type SwitchSpec can point to.
std::shared_ptr<StackPanel> MainWindow::BuildPagePrivacy()
{
    return SwitchCardPage(*this, u"隐私",
                          {{u"加好友需要验证", &veltra::AppSettings::requireFriendConfirm},
                           {u"发送已读回执", &veltra::AppSettings::readReceipts},
                           {u"向好友展示在线状态", &veltra::AppSettings::showOnlineStatus}},
                          u"隐私偏好本地保存；服务端联动将随版本逐步开放。");
}

std::shared_ptr<StackPanel> MainWindow::BuildPageAI()
{
    return SwitchCardPage(*this, u"智能功能",
                          {{u"智能回复建议", &veltra::AppSettings::aiSmartReply},
                           {u"自动翻译外语消息", &veltra::AppSettings::aiAutoTranslate},
                           {u"长对话一键总结", &veltra::AppSettings::aiSummary}},
                          u"开关会本地保存；具体能力需服务端 AI 接口支持后生效。");
}

}  // namespace winrt::VeltraIM::implementation
