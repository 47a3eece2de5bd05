// The generated part of MainWindow, written by hand: loading MainWindow.xaml,
// storing its named elements and attaching the markup's event bindings. Every
// markup binding resolves the window through a weak reference each time it
// fires and does nothing once the window is gone.
#include <functional>
#include <map>
#include <stdexcept>

#include "app/MainWindow.h"
#include "app/Package.h"
#include "platform/core/Text.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// The markup's root: the window with its content and its system backdrop.
// Only the content is taken over by the window; the backdrop is kept as
// state (the compositor here draws none).
class WindowMarkup : public DependencyObject {
public:
    std::u16string_view TypeName() const override { return u"Window"; }
    std::shared_ptr<UIElement> Content;
    std::shared_ptr<DependencyObject> SystemBackdrop;
};

class MicaBackdrop : public DependencyObject {
public:
    std::u16string_view TypeName() const override { return u"MicaBackdrop"; }
    std::u16string Kind = u"Base";
};

// Has to run before the markup is loaded, since the factory for the Window root is registered
// here. The static's initialiser runs once per process, so a second window does not register
// everything again.
void RegisterWindowMarkup()
{
    static const bool registered = [] {
        XamlReader::RegisterType(u"Window", [] { return std::make_shared<WindowMarkup>(); });
        XamlReader::RegisterType(u"MicaBackdrop", [] { return std::make_shared<MicaBackdrop>(); });
        // The setter is registered under the property name alone and may be handed another kind of
        // object, so it casts first and returns false, changing nothing, when the object is not
        // its own.
        XamlReader::RegisterProperty(u"SystemBackdrop", [](DependencyObject& o, const MarkupValue& v) {
            auto* w = dynamic_cast<WindowMarkup*>(&o);
            if (!w) return false;
            w->SystemBackdrop = as<DependencyObject>(v.Value);
            return true;
        });
        XamlReader::RegisterProperty(u"Kind", [](DependencyObject& o, const MarkupValue& v) {
            auto* m = dynamic_cast<MicaBackdrop*>(&o);
            if (!m) return false;
            m->Kind = v.Text;
            return true;
        });
        // A child that is no UIElement is refused; a second element child replaces the first, so
        // the last one wins.
        XamlReader::RegisterContent([](DependencyObject& parent, const std::shared_ptr<DependencyObject>& child) {
            auto* w = dynamic_cast<WindowMarkup*>(&parent);
            auto element = std::dynamic_pointer_cast<UIElement>(child);
            if (!w || !element) return false;
            w->Content = element;
            return true;
        });
        return true;
    }();
    (void)registered;
}

using Sender = MainWindow::Sender;
// The window comes in as an argument rather than a capture, so one table serves all windows and
// keeps none of them alive.
template <class Args>
using Handler = std::function<void(MainWindow&, const Sender&, const Args&)>;

// Handlers named by the markup, by the kind of event they serve.
struct HandlerTables {
    // There is one map per argument type, so a name is found only under its own kind:
    // Tapped="OnSendClick" fails in Find although click holds that name.
    std::map<std::u16string, Handler<RoutedEventArgs>> click;
    std::map<std::u16string, Handler<TappedRoutedEventArgs>> tapped;
    // GotFocus and LostFocus both look here, so the lookup accepts either login-field name for
    // either event; the markup has to pair them rightly.
    std::map<std::u16string, Handler<RoutedInputEventArgs>> focus;
    std::map<std::u16string, Handler<TextChangedEventArgs>> textChanged;
    std::map<std::u16string, Handler<ItemClickEventArgs>> itemClick;
};

// Built on the first call and const from then on, which is why Find can hand out references into
// it.
const HandlerTables& Handlers()
{
    static const HandlerTables tables = [] {
        HandlerTables t;
        auto& c = t.click;
        // std::function calls a member pointer with the window as its object, so methods that
        // already take sender and arguments go in directly; the lambdas adapt methods with other
        // parameters.
        c[u"OnThemeToggleClick"] = &MainWindow::OnThemeToggleClick;
        c[u"OnLoginClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) { w.DoLogin(); };
        c[u"OnSendCodeClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) { w.DoSendCode(); };
        c[u"OnRevealClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) { w.TogglePasswordReveal(); };
        c[u"OnPasswordTabClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) { w.SetLoginMode(false); };
        c[u"OnCodeTabClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) { w.SetLoginMode(true); };
        c[u"OnLogoutClick"] = &MainWindow::OnLogoutClick;
        c[u"OnCallReloadClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) { w.LoadCallRecords(); };
        c[u"OnCallNew"] = &MainWindow::OnCallNew;
        c[u"OnAddFriendClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) { w.StartAddFriend(); };
        c[u"OnSendClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) { w.DoSendMessage(); };
        c[u"OnImageButtonClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) {
            // Asked at the click, not when the handler is attached, because the open chat changes
            // while the binding stays.
            if (w.ActiveConvHasTarget()) w.PickImagesToTray();
        };
        c[u"OnFileButtonClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) {
            if (w.ActiveConvHasTarget()) w.PickFilesToTray();
        };
        c[u"OnScreenshotButtonClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) {
            if (w.ActiveConvHasTarget()) w.SendScreenshot(w.m_activeConv);
        };
        c[u"OnMentionButtonClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) { w.OnMentionButton(); };
        c[u"OnVoiceButtonClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) {
            if (w.ActiveConvHasTarget()) w.StartRecording(false, w.m_activeConv);
        };
        c[u"OnVideoButtonClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) {
            if (w.ActiveConvHasTarget()) w.StartRecording(true, w.m_activeConv);
        };
        c[u"OnChatSearchClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) {
            // m_activeConv starts at 0 while m_convs starts empty, so 0 < 0 stops a click made
            // before any chat is there. The cast keeps the comparison signed.
            if (w.m_activeConv >= 0 && w.m_activeConv < static_cast<int>(w.m_convs.size()))
                w.ShowChatSearch(w.m_activeConv);
        };
        c[u"OnDetailToggleClick"] = [](MainWindow& w, const Sender&, const RoutedEventArgs&) {
            w.m_detailOpen = !w.m_detailOpen;
            w.ApplyDetailPanelVisibility();
        };
        c[u"OnNewGroup"] = &MainWindow::OnNewGroup;
        c[u"OnNavChatsClick"] = &MainWindow::OnNavChatsClick;
        c[u"OnNavContactsClick"] = &MainWindow::OnNavContactsClick;
        c[u"OnNavCallsClick"] = &MainWindow::OnNavCallsClick;
        c[u"OnNavFavoritesClick"] = &MainWindow::OnNavFavoritesClick;
        c[u"OnNavExtraClick"] = &MainWindow::OnNavExtraClick;
        c[u"OnNavSettingsClick"] = &MainWindow::OnNavSettingsClick;

        auto& tap = t.tapped;
        tap[u"OnOverlayTapped"] = [](MainWindow& w, const Sender&, const TappedRoutedEventArgs& a) {
            w.OnOverlayTapped(a);
        };
        tap[u"OnNewFriendsTabTapped"] = &MainWindow::OnNewFriendsTabTapped;
        tap[u"OnTagsTabTapped"] = &MainWindow::OnTagsTabTapped;
        tap[u"OnGroupsTabTapped"] = [](MainWindow& w, const Sender&, const TappedRoutedEventArgs&) {
            w.OnGroupsTabTapped();
        };
        tap[u"OnFilterTabTapped"] = [](MainWindow& w, const Sender& s, const TappedRoutedEventArgs&) {
            w.OnFilterTabTapped(s);
        };

        t.focus[u"OnLoginFieldGotFocus"] = [](MainWindow& w, const Sender& s, const RoutedInputEventArgs&) {
            w.OnLoginFieldFocused(s);
        };
        t.focus[u"OnLoginFieldLostFocus"] = [](MainWindow& w, const Sender& s, const RoutedInputEventArgs&) {
            w.OnLoginFieldBlurred(s);
        };

        t.textChanged[u"OnFavSearchChanged"] = &MainWindow::OnFavSearchChanged;
        t.textChanged[u"OnCallSearchChanged"] = &MainWindow::OnCallSearchChanged;
        t.textChanged[u"OnContactSearchChanged"] = &MainWindow::OnContactSearchChanged;
        t.textChanged[u"OnConvSearchChanged"] = &MainWindow::OnConvSearchChanged;

        t.itemClick[u"OnEmojiItemClick"] = [](MainWindow& w, const Sender&, const ItemClickEventArgs& a) {
            w.OnEmojiItemClick(a);
        };
        return t;
    }();
    return tables;
}

// [[noreturn]] tells the compiler that nothing after a failed check is reached. With a name OnFoo
// that the click map lacks, the text reads MainWindow.xaml: Click="OnFoo": no such handler for
// this event.
[[noreturn]] void BadBinding(const MarkupEventBinding& b, const char* why)
{
    throw std::runtime_error("MainWindow.xaml: " + plat::Utf16ToUtf8(b.Event) + "=\"" + plat::Utf16ToUtf8(b.Handler) +
                             "\": " + why);
}

template <class Args>
const Handler<Args>& Find(const std::map<std::u16string, Handler<Args>>& table, const MarkupEventBinding& b)
{
    auto it = table.find(b.Handler);
    if (it == table.end()) BadBinding(b, "no such handler for this event");
    return it->second;
}

// The handler, holding the window weakly.
template <class Args>
auto Weak(std::weak_ptr<MainWindow> weak, Handler<Args> handler)
{
    // lock() gives a strong reference for the whole call, so the window cannot be destroyed under
    // its running handler, even if that handler drops the last other owner.
    return [weak = std::move(weak), handler = std::move(handler)](const Sender& sender, const Args& args) {
        if (auto self = weak.lock()) handler(*self, sender, args);
    };
}

}  // namespace

// The steps depend on each other: the types are registered, the file is loaded, the root's content
// moves into the window, and only then does Connect store the elements and attach handlers, using
// the names and events of the same load.
void MainWindow::InitializeComponent()
{
    if (m_markupLoaded) return;
    // Set before the load, so a call made while loading returns at once. A load that throws leaves
    // it set too, and calling again does not retry.
    m_markupLoaded = true;
    RegisterWindowMarkup();
    const MarkupResult markup =
        XamlReader::LoadComponentFromFile(plat::Utf16ToUtf8(AppxPath(u"ms-appx:///MainWindow.xaml")));
    auto root = std::dynamic_pointer_cast<WindowMarkup>(markup.Root);
    if (!root || !root->Content) throw std::runtime_error("MainWindow.xaml: the root must be a Window with content");
    Content(root->Content);
    Connect(markup);
}

// The window must already be owned by a shared_ptr: otherwise weak_from_this() gives an empty
// pointer and the attached handlers would do nothing. Elements are stored first, so a missing one
// throws before any handler is attached.
void MainWindow::Connect(const MarkupResult& markup)
{
// For (Button, LoginButton) this looks up u"LoginButton" as a plat::ui::Button, stores it through
// the setter, reads it back through the getter and throws if it is null. The first name that fails
// ends the whole set-up.
#define VELTRA_CONNECT_NAME(Class, Name)           \
    Name(markup.Find<plat::ui::Class>(u## #Name)); \
    if (!Name()) throw std::runtime_error("MainWindow.xaml: no " #Class " named " #Name);
    VELTRA_MAINWINDOW_ELEMENTS(VELTRA_CONNECT_NAME)
#undef VELTRA_CONNECT_NAME

    const std::weak_ptr<MainWindow> weak = weak_from_this();
    const HandlerTables& h = Handlers();
    // Each binding is either attached or ends in a throw, so a misspelt handler or a wrong element
    // type shows when the window is made, not when the user clicks.
    for (const MarkupEventBinding& b : markup.Events) {
        if (b.Event == u"Click") {
            auto button = std::dynamic_pointer_cast<ButtonBase>(b.Element);
            if (!button) BadBinding(b, "Click on an element that is no button");
            button->Click(Weak(weak, Find(h.click, b)));
        } else if (b.Event == u"Tapped") {
            auto element = std::dynamic_pointer_cast<UIElement>(b.Element);
            if (!element) BadBinding(b, "Tapped on an object that is no element");
            element->Tapped(Weak(weak, Find(h.tapped, b)));
        } else if (b.Event == u"GotFocus" || b.Event == u"LostFocus") {
            auto element = std::dynamic_pointer_cast<UIElement>(b.Element);
            if (!element) BadBinding(b, "focus event on an object that is no element");
            auto handler = Weak(weak, Find(h.focus, b));
            if (b.Event == u"GotFocus") element->GotFocus(handler);
            else element->LostFocus(handler);
        } else if (b.Event == u"TextChanged") {
            auto box = std::dynamic_pointer_cast<TextBox>(b.Element);
            if (!box) BadBinding(b, "TextChanged on an element that is no TextBox");
            box->TextChanged(Weak(weak, Find(h.textChanged, b)));
        } else if (b.Event == u"ItemClick") {
            auto list = std::dynamic_pointer_cast<ListViewBase>(b.Element);
            if (!list) BadBinding(b, "ItemClick on an element that is no list");
            list->ItemClick(Weak(weak, Find(h.itemClick, b)));
        } else {
            // Binding a further kind of event takes a branch above and, if its arguments have a
            // new type, a map of their own in HandlerTables.
            BadBinding(b, "event not bound by the window");
        }
    }
}

}  // namespace winrt::VeltraIM::implementation
