#pragma once
// Private to platform/ui: selecting the text of a TextBlock with
// IsTextSelectionEnabled (press and drag, double-click for a word) and
// copying it with Ctrl+C. One selection per window.
#include <vector>

#include "platform/ui/TextBlock.h"

namespace plat::ui {
struct WindowImpl;
}

namespace plat::ui::textsel {

TextBlock* AsSelectable(UIElement* e);
void Press(WindowImpl& w, TextBlock& block, Point local, bool extend, bool word);
void Drag(TextBlock& block, Point local);
void EndDrag(TextBlock& block);
void Clear(WindowImpl& w);
// Copies the window's selection; false when there is none.
bool Copy(WindowImpl& w);
std::u16string SelectedText(TextBlock& block);
// The selection's rectangles in the block's coordinates.
std::vector<Rect> Rects(TextBlock& block);

}  // namespace plat::ui::textsel
