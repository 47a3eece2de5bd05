#pragma once
// Private to platform/ui: the layer painted above the window's content and
// below its popups — hover and pressed tints, the keyboard focus rectangle,
// and the focused text box's selection, composition underline and caret.
#include <vector>

#include "platform/ui/FrameworkElement.h"

class QRegion;

namespace plat::ui {

struct WindowImpl;
class Control;
class TextBlock;

class AdornerLayer : public FrameworkElement {
public:
    explicit AdornerLayer(WindowImpl& window) : m_window(window) {}
    ~AdornerLayer() override;
    std::u16string_view TypeName() const override { return u"AdornerLayer"; }
    // Starts or stops the caret blink as text boxes gain and lose focus.
    void FocusChanged();
    // Window areas to repaint when the adorners change: what the window may
    // still show of earlier adorners and what the present ones will paint.
    QRegion Damage() const;
    // A frame was painted into the window over region: what it covered now
    // shows the present adorners. (Renders into images leave the screen alone.)
    void PaintedToWindow(const QRegion& region);

protected:
    void OnRender(RenderContext& context) override;

private:
    // What the adorners attach to now; only elements the window shows count,
    // so that a control collapsed or removed under the pointer or the focus
    // leaves no tint or focus rectangle behind.
    struct Targets {
        UIElement* hovered = nullptr;  // the interactive element under the pointer
        bool pressed = false;
        TextBlock* selected = nullptr;
        UIElement* focused = nullptr;
    };
    Targets Present() const;
    std::vector<Rect> PresentRects() const;

    WindowImpl& m_window;
    int m_blinkToken = 0;
    bool m_caretShown = true;
    std::vector<Rect> m_onScreen;  // window areas that may show adorners painted by earlier frames
};

// The element whose look reacts to hover and press under e: a button, a list item.
UIElement* InteractiveAncestor(UIElement* e);
// Rectangle of an element in window coordinates, cut to the scroll viewers above it.
Rect WindowRect(const UIElement& e, bool clipToViewports = true);
// A rectangle in e's coordinates as window bounds: all four corners, so that
// rotated elements are covered.
Rect ToWindowBounds(const UIElement& e, const Rect& local);

namespace adorn {
struct ImeState {
    bool enabled = false;
    Rect caret;
    int hints = 0;  // Qt::InputMethodHints
};
ImeState QueryIme(WindowImpl& w);
}  // namespace adorn

}  // namespace plat::ui
