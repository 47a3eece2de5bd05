#pragma once
// Cards and rows that several pages build: the modal card of the overlay
// layer, a people or group row, and palette-coloured text.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::ui {
class BitmapImage;
class Border;
class Brush;
class FontIcon;
class Image;
class StackPanel;
class TextBlock;
class UIElement;
struct CornerRadius;
}  // namespace plat::ui

namespace veltra {

// A centred panel with a title, a body and a close button.
std::shared_ptr<plat::ui::Border> MakeCard(const std::u16string& title,
                                           const std::vector<std::shared_ptr<plat::ui::UIElement>>& body,
                                           std::function<void()> onClose, double width = 380);
// The frame of a modal card, centred in the overlay, without content.
std::shared_ptr<plat::ui::Border> MakeCardFrame(double width);

// One row of a people or group list: avatar, name and a muted second line.
std::shared_ptr<plat::ui::Border> MakeListRow(const std::u16string& name, const std::u16string& avatarUrl,
                                              const std::u16string& subtitle, bool online = false);
// A TextBlock in a palette brush.
std::shared_ptr<plat::ui::TextBlock> MakeText(const std::u16string& text, double size, const char16_t* brushKey);
// One glyph of the icon font ("Segoe MDL2 Assets").
std::shared_ptr<plat::ui::FontIcon> MakeGlyph(char16_t glyph, double size, std::shared_ptr<plat::ui::Brush> foreground);
// A muted line of text centred in a pane: empty states and page headings.
std::shared_ptr<plat::ui::UIElement> MakePaneText(const std::u16string& text, double size = 13,
                                                  const char16_t* brushKey = u"TextMutedBrush");

// A picture that cannot be shown (refused, unreadable, not there) says so in
// its place: the picture glyph and "图片无法显示" on the tile fill, so the
// place keeps its frame, its taps and its menu. Watches the bitmap the image
// shows, which must sit in a panel: when it fails (at once when it has failed
// already) while the image still shows it, the notice goes over the image in
// that panel, below whatever else the panel holds. glyphSize scales it.
void ShowFailureOfPicture(const std::shared_ptr<plat::ui::Image>& image,
                          const std::shared_ptr<plat::ui::BitmapImage>& bitmap, const plat::ui::CornerRadius& corners,
                          double glyphSize);
// The notice that ShowFailureOfPicture puts in place: its text.
inline constexpr const char16_t* kPictureFailedText = u"图片无法显示";
// A list whose first load failed, said as a failure: "加载失败" and the
// button "点此重试", centred 40 below the top of its pane.
std::shared_ptr<plat::ui::StackPanel> MakeLoadFailedNote(std::function<void()> onRetry);

}  // namespace veltra
