#include "platform/ui/Window.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_set>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/core/Clock.h"
#include "platform/qt/ImageReading.h"
#include "platform/qt/QtText.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FrameClock.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/detail/Adorners.h"
#include "platform/ui/detail/KeyMap.h"
#include "platform/ui/detail/RenderContext.h"
#include "platform/ui/detail/TextEngine.h"
#include "platform/ui/detail/WindowImpl.h"
#include "platform/ui/detail/WindowManager.h"

namespace plat::ui {

namespace {

bool g_framePending = false;
bool g_inFrame = false;

// A visual change records its area in its window and asks for a frame; the
// frame repaints what was recorded.
void OnVisualInvalidated(UIElement& e)
{
    if (WindowImpl* w = WindowOf(e)) w->AddDamage(e);
    if (g_framePending || g_inFrame) return;
    g_framePending = true;
    for (WindowImpl* w : LiveWindows())
        if (w->qwindow) w->qwindow->requestUpdate();
}

void InstallFrameHooks()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    UIElement::SetVisualInvalidatedHook(&OnVisualInvalidated);
    FrameClock::SetFrameRequester([] {
        for (WindowImpl* w : LiveWindows()) w->RequestFrame();
    });
}

Point ToPoint(const QPointF& p)
{
    return {p.x(), p.y()};
}

MouseButton ButtonOf(const QMouseEvent& e)
{
    return e.button() == Qt::RightButton    ? MouseButton::Right
           : e.button() == Qt::MiddleButton ? MouseButton::Middle
                                            : MouseButton::Left;
}

}  // namespace

std::vector<WindowImpl*>& LiveWindows()
{
    static std::vector<WindowImpl*> windows;
    return windows;
}

WindowImpl* WindowOf(const UIElement& element)
{
    const UIElement* top = &element;
    while (top->Parent()) top = top->Parent();
    for (WindowImpl* w : LiveWindows())
        if (w->root.get() == top) return w;
    return nullptr;
}

// ---------------------------------------------------------------- the Qt window

LiveWindow::LiveWindow(WindowImpl& owner) : m_owner(owner)
{
    setSurfaceType(QSurface::RasterSurface);
    setFlag(Qt::WindowStaysOnTopHint, false);
}

void LiveWindow::exposeEvent(QExposeEvent*)
{
    if (!isExposed()) return;
    WindowImpl& w = m_owner;
    // The window system shows a window again (mapped, uncovered): a painting
    // that is still current is handed over as it is, as a widget's backing
    // store would be; only a stale one is drawn again, whole.
    if (w.paintedGeneration != 0 && w.paintedGeneration == UIElement::VisualGeneration() && !w.fullDamage &&
        w.damage.isEmpty() && w.store->size() == size()) {
        w.store->flush(QRegion(QRect(QPoint(0, 0), size())));
        return;
    }
    w.paintedGeneration = 0;  // everything must be drawn again
    w.Frame();
}

void LiveWindow::resizeEvent(QResizeEvent*)
{
    const ui::Size s{static_cast<double>(width()), static_cast<double>(height())};
    if (s == m_owner.size) return;
    m_owner.size = s;
    m_owner.paintedGeneration = 0;
    m_owner.fullDamage = true;
    m_owner.sizeChanged.Raise(nullptr, s);
    m_owner.RequestFrame();
}

bool LiveWindow::event(QEvent* e)
{
    WindowImpl& w = m_owner;
    switch (e->type()) {
    case QEvent::UpdateRequest: w.Frame(); return true;
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        router::PointerMove(w, ToPoint(me->position()), keys::FromQt(me->modifiers()));
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Double taps are recognised by the router from two presses, so that
        // synthesised and real input behave alike.
        auto* me = static_cast<QMouseEvent*>(e);
        router::PointerDown(w, ToPoint(me->position()), ButtonOf(*me), keys::FromQt(me->modifiers()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        router::PointerUp(w, ToPoint(me->position()), ButtonOf(*me), keys::FromQt(me->modifiers()));
        return true;
    }
    case QEvent::Leave: router::PointerLeave(w); return true;
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        const QPoint d = we->angleDelta();
        const bool horizontal = d.y() == 0 && d.x() != 0;
        router::Wheel(w, ToPoint(we->position()), horizontal ? d.x() : d.y(), horizontal,
                      keys::FromQt(we->modifiers()));
        return true;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(e);
        router::KeyDown(w, keys::FromQtKey(ke->key()), keys::FromQt(ke->modifiers()), qt::FromQString(ke->text()),
                        ke->isAutoRepeat());
        return true;
    }
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        router::KeyUp(w, keys::FromQtKey(ke->key()), keys::FromQt(ke->modifiers()));
        return true;
    }
    case QEvent::InputMethod: {
        auto* ie = static_cast<QInputMethodEvent*>(e);
        int cursor = static_cast<int>(ie->preeditString().size());
        for (const auto& a : ie->attributes())
            if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
        router::InputMethod(w, qt::FromQString(ie->commitString()), qt::FromQString(ie->preeditString()), cursor);
        return true;
    }
    case QEvent::InputMethodQuery: {
        auto* q = static_cast<QInputMethodQueryEvent*>(e);
        const adorn::ImeState ime = adorn::QueryIme(w);
        if (q->queries() & Qt::ImEnabled) q->setValue(Qt::ImEnabled, ime.enabled);
        if (q->queries() & Qt::ImCursorRectangle)
            q->setValue(Qt::ImCursorRectangle, QRectF(ime.caret.X, ime.caret.Y, ime.caret.Width, ime.caret.Height));
        if (q->queries() & Qt::ImHints) q->setValue(Qt::ImHints, static_cast<int>(ime.hints));
        q->accept();
        return true;
    }
    case QEvent::FocusIn: w.OnActivationChanged(true); break;
    case QEvent::FocusOut: w.OnActivationChanged(false); break;
    case QEvent::Close:
        w.closed = true;
        w.closedEvent.Raise(nullptr, WindowEventArgs{});
        break;
    default: break;
    }
    return QWindow::event(e);
}

// ---------------------------------------------------------------- WindowImpl

WindowImpl::WindowImpl(Window& w) : window(w)
{
    EnsureGuiApplication();
    InstallFrameHooks();
    root = make<Grid>();
    adorners = make<AdornerLayer>(*this);
    adorners->IsHitTestVisible(false);
    popupLayer = make<Canvas>();
    root->Children().Append(adorners);
    root->Children().Append(popupLayer);
    appWindow = std::make_unique<ui::AppWindow>(*this);
    xamlRoot = std::make_shared<ui::XamlRoot>(*this);
    qwindow = std::make_unique<LiveWindow>(*this);
    qwindow->resize(static_cast<int>(size.Width), static_cast<int>(size.Height));
    store = std::make_unique<QBackingStore>(qwindow.get());
    LiveWindows().push_back(this);
}

WindowImpl::~WindowImpl()
{
    End();
}

void WindowImpl::End()
{
    if (std::exchange(ended, true)) return;
    // The focus goes first, so that closing the popups below raises no focus
    // loss on a window being destroyed.
    focused.reset();
    // Open popups end with the window (a dialog's ShowAsync completes with
    // None), and nothing on the frame clock may still point at it.
    CloseAllPopups(*this);
    if (tipClock) FrameClock::Unsubscribe(tipClock);
    tipClock = 0;
    adorners->FocusChanged();
    std::erase(LiveWindows(), this);
    // The whole tree leaves with the window.
    FrameworkElement::RaiseUnloadedForWindowRoot(*root);
    SettleStore();
    store.reset();
    qwindow.reset();
}

void EndLiveWindows()
{
    // A copy: each window leaves the list as it ends.
    for (WindowImpl* w : std::vector<WindowImpl*>(LiveWindows())) w->End();
}

double WindowImpl::Scale() const
{
    return qwindow ? qwindow->devicePixelRatio() : 1.0;
}

void WindowImpl::SetContent(std::shared_ptr<UIElement> value)
{
    if (value == content) return;
    router::CancelPointer(*this);
    if (content) root->Children().RemoveAt(0);
    content = std::move(value);
    if (content) root->Children().InsertAt(0, content);
    focused.reset();
    RequestFrame();
}

void WindowImpl::Layout()
{
    root->LayoutAsRoot(size);
}

void WindowImpl::RequestFrame()
{
    if (qwindow) qwindow->requestUpdate();
}

void WindowImpl::Frame()
{
    g_inFrame = true;
    g_framePending = false;
    FrameClock::Tick();
    Layout();
    AddNewPlaces();
    if (qwindow && qwindow->isExposed() && UIElement::VisualGeneration() != paintedGeneration) {
        const QRegion region =
            fullDamage || paintedGeneration == 0 ? QRegion(QRect(QPoint(0, 0), qwindow->size())) : damage;
        damage = QRegion();
        fullDamage = false;
        if (!region.isEmpty()) PaintToStore(region);
        paintedGeneration = UIElement::VisualGeneration();
    }
    g_inFrame = false;
    if (FrameClock::HasSubscribers() || !tipTarget.expired()) RequestFrame();
}

void WindowImpl::PrepareStore()
{
    SettleStore();
    if (store->size() == qwindow->size()) return;
    store->resize(qwindow->size());
    auto* image = dynamic_cast<QImage*>(store->paintDevice());
    if (!image || image->sizeInBytes() <= 0) return;
    // A fresh store's pages are mapped in one fault at a time as the first
    // paint reaches them: a whole window's worth costs that paint
    // milliseconds. Brought in on a worker while the window is still being
    // built, they are there when it paints. Mapping them in with one call is
    // not always enough: under a virtual machine the host may back each page
    // only when it is first read or written, so the worker reads one byte a
    // page as well. Nothing is written; kernels before 5.14 skip the call.
    // From the first page boundary inside the buffer: the page it starts in
    // is already mapped, and what lies before the buffer is not the image's.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto bits = reinterpret_cast<std::uintptr_t>(image->constBits());
    const auto from = (bits + page - 1) & ~(page - 1);
    const auto to = bits + static_cast<std::uintptr_t>(image->sizeInBytes());
    if (to <= from) return;
    storeWarming = std::async(std::launch::async, [from, to, page] {
#ifdef MADV_POPULATE_WRITE
        (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
        for (std::uintptr_t at = from; at < to; at += page) (void)*reinterpret_cast<const volatile char*>(at);
    });
}

void WindowImpl::SettleStore()
{
    if (storeWarming.valid()) storeWarming.get();
}

void WindowImpl::PaintToStore(const QRegion& region)
{
    SettleStore();
    const QRect area(QPoint(0, 0), qwindow->size());
    store->resize(qwindow->size());
    store->beginPaint(region);
    {
        QPainter p(store->paintDevice());
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        p.setClipRegion(region);
        p.fillRect(area, Qt::white);
        RenderContext ctx(p);
        const text::PictureFrame frame;  // emoji pictures not made yet are left for a later frame
        ctx.DeviceClip(QRectF(region.boundingRect()));  // elements outside are not painted at all
        ctx.RecordPlaces({0, 0}, QRectF(area));
        root->Render(ctx);
    }
    adorners->PaintedToWindow(region);
    store->endPaint();
    store->flush(region);
}

namespace {

// A local rectangle of e in window pixels.
QRectF ToWindow(const UIElement& e, const Rect& r)
{
    const Rect w = ToWindowBounds(e, r);
    return {w.X, w.Y, w.Width, w.Height};
}

// The element and everything below it, in window pixels (children may paint
// outside their parent); false when the subtree is too large to be worth it.
bool AddSubtree(const UIElement& e, QRegion& into, int& budget)
{
    if (e.Visibility() == Visibility::Collapsed) return true;
    if (--budget < 0) return false;
    into += ToWindow(e, {0, 0, e.RenderSize().Width, e.RenderSize().Height}).toAlignedRect().adjusted(-2, -2, 2, 2);
    // Children painted only inside this box add nothing to it: a scrolled
    // list of a thousand rows repaints its viewport, not the window.
    if (e.ClipsChildren()) return true;
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
        if (const UIElement* c = e.VisualChild(i); c && !AddSubtree(*c, into, budget)) return false;
    return true;
}

// Where e paints now that layout placed it, within the clips above it;
// false when that is too costly to tell.
bool AddPlace(const UIElement& e, QRegion& into)
{
    for (const UIElement* x = &e; x; x = x->Parent())
        if (x->Visibility() == Visibility::Collapsed || x->Opacity() <= 0) return true;
    QRegion place;
    if (!e.InkUnbounded()) {
        place = ToWindow(e, e.InkBounds()).toAlignedRect().adjusted(-2, -2, 2, 2);
    } else {
        int budget = 256;  // a transformed descendant: walk the subtree
        if (!AddSubtree(e, place, budget)) return false;
    }
    for (const UIElement* p = e.Parent(); p && !place.isEmpty(); p = p->Parent())
        if (p->ClipsChildren())
            place &= ToWindow(*p, {0, 0, p->RenderSize().Width, p->RenderSize().Height}).toAlignedRect();
    into += place;
    return true;
}

}  // namespace

// A change's old place is what the last frame painted there (moves during
// layout report after the move, so only the painting knows it); its new
// place is known after layout, in the next frame.
void WindowImpl::AddDamage(UIElement& e)
{
    if (&e == adorners.get()) {
        damage += adorners->Damage();
        return;
    }
    if (fullDamage) return;
    if (const Rect old = e.PaintedBounds(); old.Width > 0 && old.Height > 0) {
        damage += QRectF(old.X, old.Y, old.Width, old.Height).toAlignedRect();
        // A list let go row by row: each union costs more as the region
        // grows, and the rows' bounds are about the same area.
        if (damage.rectCount() > 32) damage = damage.boundingRect();
    }
    std::weak_ptr<DependencyObject> ref = e.weak_from_this();
    // Not owned by a shared pointer: its place cannot be found again.
    if (ref.expired()) {
        fullDamage = true;
        movedElements.clear();
        return;
    }
    if (!movedElements.empty() && movedElements.back().lock().get() == &e) return;
    movedElements.push_back(std::move(ref));
    // A list of a thousand rows built again: the parents' places cover their
    // children and are far fewer (a list's rows have one parent).
    if (movedElements.size() >= kMovedLimit) FoldMovedIntoParents();
}

void WindowImpl::FoldMovedIntoParents()
{
    // Pass 1: the elements still in the window that no other listed one holds
    // (one that left reported its old place when leaving).
    std::vector<std::shared_ptr<DependencyObject>> alive;
    std::unordered_set<const UIElement*> listed;
    for (const auto& ref : movedElements)
        if (auto element = ref.lock()) {
            listed.insert(static_cast<const UIElement*>(element.get()));
            alive.push_back(std::move(element));
        }
    std::vector<UIElement*> kept;
    for (const auto& element : alive) {
        auto* e = static_cast<UIElement*>(element.get());
        const UIElement* top = e;
        bool held = false;
        for (const UIElement* x = e->Parent(); x && !held; x = x->Parent()) {
            held = listed.contains(x);
            top = x;
        }
        if (!held && top == root.get()) kept.push_back(e);
    }
    // Pass 2: still too many (a list's rows): their parents instead.
    if (kept.size() >= kMovedLimit / 2) {
        std::unordered_set<const UIElement*> seen;
        std::vector<UIElement*> parents;
        for (UIElement* e : kept) {
            UIElement* up = e->Parent() ? e->Parent() : e;
            if (seen.insert(up).second) parents.push_back(up);
        }
        kept = std::move(parents);
    }
    movedElements.clear();
    // As many changes in as many places: a full repaint is cheaper.
    if (kept.size() >= kMovedLimit / 2) {
        fullDamage = true;
        return;
    }
    for (UIElement* e : kept) {
        std::weak_ptr<DependencyObject> ref = e->weak_from_this();
        if (ref.expired()) {
            fullDamage = true;
            movedElements.clear();
            return;
        }
        movedElements.push_back(std::move(ref));
    }
}

void WindowImpl::AddNewPlaces()
{
    const std::vector<std::weak_ptr<DependencyObject>> moved = std::exchange(movedElements, {});
    if (fullDamage) return;
    std::vector<std::shared_ptr<DependencyObject>> alive;
    std::unordered_set<const UIElement*> reported;
    alive.reserve(moved.size());
    for (const auto& ref : moved)
        if (auto element = ref.lock()) {
            reported.insert(static_cast<const UIElement*>(element.get()));
            alive.push_back(std::move(element));
        }
    for (const auto& element : alive) {
        const auto& e = static_cast<const UIElement&>(*element);
        // A new list's rows and everything in them report themselves: the
        // place of the topmost reported element covers those below it.
        const UIElement* top = &e;
        bool covered = false;
        for (const UIElement* x = e.Parent(); x && !covered; x = x->Parent()) {
            covered = reported.contains(x);
            top = x;
        }
        // Elements that left the window reported their old place when leaving.
        if (covered || top != root.get()) continue;
        if (!AddPlace(e, damage)) {
            fullDamage = true;
            return;
        }
    }
}

UIElement* WindowImpl::HitTest(Point p)
{
    Layout();
    return root->HitTest(p);
}

void WindowImpl::OnActivationChanged(bool active)
{
    activated.Raise(nullptr, WindowActivatedEventArgs(active ? WindowActivationState::PointerActivated
                                                             : WindowActivationState::Deactivated));
    if (!active) CloseLightDismissPopups(*this);
}

// ---------------------------------------------------------------- AppWindow

std::u16string AppWindow::Title() const
{
    return m_window.title;
}

void AppWindow::Title(std::u16string value)
{
    m_window.title = std::move(value);
    m_window.qwindow->setTitle(qt::ToQString(m_window.title));
}

void AppWindow::Resize(SizeInt32 s)
{
    m_window.qwindow->resize(std::max(1, s.Width), std::max(1, s.Height));
    m_window.size = {static_cast<double>(std::max(1, s.Width)), static_cast<double>(std::max(1, s.Height))};
    m_window.PrepareStore();
    m_window.RequestFrame();
}

SizeInt32 AppWindow::Size() const
{
    return {static_cast<int>(m_window.size.Width), static_cast<int>(m_window.size.Height)};
}

bool AppWindow::SetIcon(const std::u16string& path)
{
    QIcon icon(qt::ToQString(path));
    if (icon.isNull() || icon.availableSizes().isEmpty()) return false;
    m_window.icon = icon;
    m_window.qwindow->setIcon(icon);
    return true;
}

bool AppWindow::SetIconFromBytes(const std::vector<std::uint8_t>& bytes)
{
    const QImage image =
        qt::DecodeImage(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    if (image.isNull()) return false;
    m_window.icon = QIcon(QPixmap::fromImage(image));
    m_window.qwindow->setIcon(m_window.icon);
    return true;
}

bool AppWindow::HasIcon() const
{
    return !m_window.icon.isNull();
}

SizeInt32 AppWindow::IconSize() const
{
    SizeInt32 largest{0, 0};
    for (const QSize& s : m_window.icon.availableSizes())
        if (s.width() * s.height() > largest.Width * largest.Height) largest = {s.width(), s.height()};
    return largest;
}

void AppWindow::Show()
{
    m_window.qwindow->show();
}
void AppWindow::Hide()
{
    m_window.qwindow->hide();
}

void AppWindow::Minimize()
{
    // Without a window manager nobody answers the request and the window
    // would stay in view: it is hidden instead, and Restore shows it again.
    if (!detail::DesktopMinimizesWindows()) {
        m_window.qwindow->hide();
        return;
    }
    m_window.qwindow->setWindowStates(m_window.qwindow->windowStates() | Qt::WindowMinimized);
}

void AppWindow::Restore()
{
    m_window.qwindow->setWindowStates(m_window.qwindow->windowStates() & ~Qt::WindowMinimized);
    if (!m_window.qwindow->isVisible()) m_window.qwindow->show();
}

void AppWindow::BringToFront()
{
    Restore();
    m_window.qwindow->raise();
    m_window.qwindow->requestActivate();
}

bool AppWindow::IsMinimized() const
{
    return (m_window.qwindow->windowStates() & Qt::WindowMinimized) != 0;
}

bool AppWindow::IsForeground() const
{
    if (m_foregroundForTesting) return *m_foregroundForTesting && !IsMinimized();
    return !IsMinimized() && m_window.qwindow->isVisible() && QGuiApplication::focusWindow() == m_window.qwindow.get();
}

bool AppWindow::IsVisible() const
{
    return m_window.qwindow->isVisible();
}

void AppWindow::RequestAttention()
{
    ++m_attentionRequests;
    // No time limit: the mark stays until the window is activated.
    m_window.qwindow->alert(0);
}

// ---------------------------------------------------------------- XamlRoot

Size XamlRoot::Size() const
{
    return m_window.size;
}
double XamlRoot::RasterizationScale() const
{
    return m_window.Scale();
}
std::shared_ptr<UIElement> XamlRoot::Content() const
{
    return m_window.content;
}

// ---------------------------------------------------------------- Window

Window::Window() : m_impl(std::make_unique<WindowImpl>(*this))
{}
Window::~Window() = default;

std::shared_ptr<UIElement> Window::Content() const
{
    return m_impl->content;
}
void Window::Content(std::shared_ptr<UIElement> value)
{
    m_impl->SetContent(std::move(value));
}
std::u16string Window::Title() const
{
    return m_impl->title;
}
void Window::Title(std::u16string value)
{
    m_impl->appWindow->Title(std::move(value));
}
ui::AppWindow& Window::AppWindow()
{
    return *m_impl->appWindow;
}
std::shared_ptr<ui::XamlRoot> Window::XamlRoot() const
{
    return m_impl->xamlRoot;
}

void Window::Activate()
{
    m_impl->closed = false;
    m_impl->qwindow->show();
    m_impl->qwindow->raise();
    m_impl->qwindow->requestActivate();
    m_impl->RequestFrame();
}

void Window::Close()
{
    if (m_impl->closed) return;
    m_impl->qwindow->close();  // raises Closed through the Close event
    m_impl->closed = true;
}

bool Window::IsClosed() const
{
    return m_impl->closed;
}
std::uintptr_t Window::WindowHandle() const
{
    return m_impl->qwindow ? static_cast<std::uintptr_t>(m_impl->qwindow->winId()) : 0;
}

event_token Window::Activated(ActivatedHandler h)
{
    return m_impl->activated.Add(std::move(h));
}
void Window::Activated(event_token t)
{
    m_impl->activated.Remove(t);
}
event_token Window::Closed(ClosedHandler h)
{
    return m_impl->closedEvent.Add(std::move(h));
}
void Window::Closed(event_token t)
{
    m_impl->closedEvent.Remove(t);
}
event_token Window::SizeChanged(SizeChangedHandler h)
{
    return m_impl->sizeChanged.Add(std::move(h));
}
void Window::SizeChanged(event_token t)
{
    m_impl->sizeChanged.Remove(t);
}

void Window::UpdateNow()
{
    m_impl->Frame();
}

bool Window::SaveScreenshot(const std::string& path) const
{
    m_impl->Layout();
    RenderOptions options;
    options.Scale = m_impl->Scale();
    options.Background = Colors::White;
    return RenderToImage(*m_impl->root, m_impl->size, options).SavePng(path);
}

CoreCursorType Window::CurrentCursor() const
{
    return m_impl->cursor;
}
double Window::RasterizationScale() const
{
    return m_impl->Scale();
}

Window* Window::ForElement(const UIElement& element)
{
    WindowImpl* w = WindowOf(element);
    return w ? &w->window : nullptr;
}

std::shared_ptr<ui::XamlRoot> UIElement::XamlRoot() const
{
    WindowImpl* w = WindowOf(*this);
    return w ? w->xamlRoot : nullptr;
}

}  // namespace plat::ui
