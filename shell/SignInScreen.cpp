// The sign-in screen: password and SMS-code modes, the error line, the busy
// state, the focus frames of the inputs, the password reveal, the sign-in
// flow and the SMS-code request with its 60-second countdown.
#include <chrono>

#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Format.h"
#include "common/JsonHelpers.h"
#include "platform/core/Text.h"
#include "service/Api.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Alpha comes first: an opaque blue (124, 165, 250), the same in both themes, whereas the frame
// without focus takes its brush from the palette.
constexpr Color kFocusedFrame{255, 124, 165, 250};

void StyleTab(const std::shared_ptr<Button>& tab, const std::shared_ptr<Brush>& background,
              const std::shared_ptr<Brush>& text)
{
    tab->Background(background);
    // A tab whose content is not a TextBlock keeps its text colour.
    if (auto label = as<TextBlock>(tab->Content())) label->Foreground(text);
}

std::u16string MessageOr(const plat::JsonObject& reply, const char16_t* fallback)
{
    return veltra::ReplyText(reply, {u"message"}, fallback);
}

}  // namespace

// Switches the visible panel and restyles both tabs; what was typed in either mode stays.
// ApplyTheme also calls it with the mode unchanged, so it must stay harmless to repeat.
void MainWindow::SetLoginMode(bool codeMode)
{
    m_loginMode = codeMode;
    PasswordModePanel()->Visibility(codeMode ? Visibility::Collapsed : Visibility::Visible);
    CodeModePanel()->Visibility(codeMode ? Visibility::Visible : Visibility::Collapsed);
    const auto activeBackground = veltra::BrushRes(u"PanelBgBrush");
    const auto activeText = veltra::BrushRes(u"TextPrimaryBrush");
    const auto inactiveText = veltra::BrushRes(u"TextMutedBrush");
    const auto transparent = make<SolidColorBrush>(Color{0, 0, 0, 0});
    // The two calls mirror each other: with codeMode true the code tab gets the active look and
    // the password tab the transparent one, and the reverse otherwise.
    StyleTab(codeMode ? CodeTab() : PasswordTab(), activeBackground, activeText);
    StyleTab(codeMode ? PasswordTab() : CodeTab(), transparent, inactiveText);
    // An error belongs to the mode it arose in. Because this hides the box, a message meant to be
    // seen must be set after this call, as OnSignInLost does once ResetToSignIn has returned.
    LoginErrorBox()->Visibility(Visibility::Collapsed);
}

// An empty text clears the error: the box is collapsed, not left on screen as an empty frame.
void MainWindow::SetLoginError(const std::u16string& text)
{
    LoginErrorText()->Text(text);
    LoginErrorBox()->Visibility(text.empty() ? Visibility::Collapsed : Visibility::Visible);
}

void MainWindow::SetLoginBusy(bool busy)
{
    LoginProgress()->Visibility(busy ? Visibility::Visible : Visibility::Collapsed);
    LoginButton()->IsEnabled(!busy);
}

// Starts at the element itself and climbs through its parents to the nearest Border tagged
// "loginField". The result is null when there is none or when the element is null, and the focus
// handlers then change nothing.
std::shared_ptr<Border> MainWindow::FindLoginField(const std::shared_ptr<UIElement>& element)
{
    for (UIElement* e = element.get(); e; e = e->Parent()) {
        auto* border = dynamic_cast<Border*>(e);
        if (border && unbox_value_or<std::u16string>(border->Tag()) == u"loginField")
            return std::static_pointer_cast<Border>(border->SharedFromThis());
    }
    return nullptr;
}

void MainWindow::OnLoginFieldFocused(const Sender& sender)
{
    if (auto frame = FindLoginField(std::dynamic_pointer_cast<UIElement>(sender))) {
        frame->BorderBrush(make<SolidColorBrush>(kFocusedFrame));
        // Twice the normal width; OnLoginFieldBlurred has to undo both the brush and this
        // thickness.
        frame->BorderThickness(Thickness{2});
    }
}

void MainWindow::OnLoginFieldBlurred(const Sender& sender)
{
    if (auto frame = FindLoginField(std::dynamic_pointer_cast<UIElement>(sender))) {
        // This is the shared resource brush, which ApplyTheme recolours in place, so an input
        // without focus follows a later theme change.
        frame->BorderBrush(veltra::BrushRes(u"DividerBrush"));
        frame->BorderThickness(Thickness{1});
    }
}

void MainWindow::TogglePasswordReveal()
{
    m_passwordRevealed = !m_passwordRevealed;
    PasswordField()->PasswordRevealMode(m_passwordRevealed ? PasswordRevealMode::Visible : PasswordRevealMode::Hidden);
    RevealGlyph()->Glyph(m_passwordRevealed ? u"\uED1A" : u"\uE7B3");
}

// Empties the password and the code but leaves the account and the phone number. Both DoLogin,
// after success, and ResetToSignIn use it.
void MainWindow::ClearLoginSecrets()
{
    PasswordField()->Password(u"");
    CodeBox()->Text(u"");
    // The toggle flips the state, so it runs only when the password is revealed; calling it
    // regardless would reveal a hidden field.
    if (m_passwordRevealed) TogglePasswordReveal();
}

plat::fire_and_forget MainWindow::DoLogin()
{
    // Keeps the window alive until the coroutine ends, since it touches members again after the
    // await.
    auto strong = shared_from_this();
    SetLoginError(u"");
    const bool codeMode = m_loginMode;
    std::u16string first, second;
    if (codeMode) {
        first = veltra::Trim(PhoneBox()->Text());
        second = veltra::Trim(CodeBox()->Text());
        if (first.empty() || second.empty()) {
            SetLoginError(u"请输入手机号和验证码");
            co_return;
        }
    } else {
        first = veltra::Trim(AccountBox()->Text());
        // Without trimming, a password made only of spaces passes the empty check below, while an
        // account of spaces does not.
        second = PasswordField()->Password();  // sent exactly as typed
        if (first.empty() || second.empty()) {
            SetLoginError(u"请输入账号和密码");
            co_return;
        }
    }
    // Set only after the input checks, so their early returns cannot leave the button disabled.
    SetLoginBusy(true);
    veltra::Api& api = veltra::Api::Instance();
    // Two plain awaits: GCC 12 mishandles co_await inside a conditional expression.
    plat::JsonObject reply;
    if (codeMode) reply = co_await api.LoginByCode(first, second);
    else reply = co_await api.Login(first, second);
    // Cleared before the reply is judged, so each outcome below finds the button usable again.
    SetLoginBusy(false);
    if (!veltra::IsSuccess(reply)) {
        SetLoginError(MessageOr(reply, u"登录失败，请检查账号或网络"));
        co_return;
    }
    // A "success" without a token or a user would enter a state with no session.
    if (!api.HasSignIn()) {
        api.ClearSignIn();
        SetLoginError(u"登录失败，请检查账号或网络");
        co_return;
    }
    // The password is not kept on the screen the next sign-in will show.
    ClearLoginSecrets();
    // Comes last, as it starts a new session, hides this screen and replaces the listed
    // conversations, demo ones included.
    EnterApp();
}

// Passes through three states: idle, sending (m_codeSending) and counting down (m_codeCountdown
// above 0). A request starts only from idle; a failure returns there at once, a success after the
// countdown.
plat::fire_and_forget MainWindow::DoSendCode()
{
    auto strong = shared_from_this();
    // The countdown guards repeated requests, and so does a request in flight.
    if (m_codeCountdown > 0 || m_codeSending) co_return;
    const std::u16string phone = veltra::Trim(PhoneBox()->Text());
    if (phone.empty()) {
        SetLoginError(u"请输入手机号");
        co_return;
    }
    SendCodeText()->Text(u"发送中");
    // Covers the time before the reply, when the countdown is still 0 and would let a second tap
    // through.
    m_codeSending = true;
    const plat::JsonObject reply = co_await veltra::Api::Instance().SendLoginCode(phone);
    m_codeSending = false;
    if (!veltra::IsSuccess(reply)) {
        SendCodeText()->Text(u"获取验证码");
        SetLoginError(MessageOr(reply, u"验证码发送失败"));
        co_return;
    }
    // Only a successful request starts the wait, so after a failure the user can try again
    // immediately.
    m_codeCountdown = 60;
    SendCodeText()->Text(u"60s");
    // StartTimer creates the timer and its handler on the first use and afterwards only restarts
    // it, so repeated requests do not stack up ticks.
    StartTimer(m_codeTimer, std::chrono::seconds(1), [](MainWindow& self) { self.OnCodeCountdownTick(); });
}

// Runs once a second: the first tick turns 60 into 59 and shows "59s", the 59th shows "1s", and
// the 60th reaches 0, stops the timer and restores the label, which lets DoSendCode run again.
void MainWindow::OnCodeCountdownTick()
{
    m_codeCountdown -= 1;
    if (m_codeCountdown > 0) {
        SendCodeText()->Text(plat::Int64ToText(m_codeCountdown) + u"s");
        return;
    }
    m_codeCountdown = 0;
    m_codeTimer.Stop();
    SendCodeText()->Text(u"获取验证码");
}

}  // namespace winrt::VeltraIM::implementation
