#pragma once
// Private to platform/ui: the layer painted above the window's content and
// below its popups — hover and pressed tints, the keyboard focus rectangle,
// and the focused text box's selection, composition underline and caret.
#include <vector>

#include "platform/ui/FrameworkElement.h"

namespace plat::ui {

struct WindowImpl;
class Control;

class AdornerLayer : public FrameworkElement {
public:
    explicit AdornerLayer(WindowImpl& window) : m_window(window) {}
    ~AdornerLayer() override;
    std::u16string_view TypeName() const override { return u"AdornerLayer"; }
    // Starts or stops the caret blink as text boxes gain and lose focus.
    void FocusChanged();
    // Window areas to repaint when the adorners change: what was painted last
    // and what the present hover, press, focus and selection will paint.
    std::vector<Rect> Damage() const;

protected:
    void OnRender(RenderContext& context) override;

private:
    WindowImpl& m_window;
    int m_blinkToken = 0;
    bool m_caretShown = true;
    std::vector<Rect> m_painted;
};

// The element whose look reacts to hover and press under e: a button, a list item.
UIElement* InteractiveAncestor(UIElement* e);
// Rectangle of an element in window coordinates, cut to the scroll viewers above it.
Rect WindowRect(const UIElement& e, bool clipToViewports = true);

namespace adorn {
struct ImeState {
    bool enabled = false;
    Rect caret;
    int hints = 0;  // Qt::InputMethodHints
};
ImeState QueryIme(WindowImpl& w);
}  // namespace adorn

}  // namespace plat::ui
