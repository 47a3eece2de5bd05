#pragma once
// The avatar element of every person, conversation and group: a rounded
// square with gradient initials, the picture laid over them when there is one,
// a collage of member pictures for a group without its own, and an optional
// presence dot. Also the "官方" badge of official accounts. UI thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ui {
class Border;
class Grid;
class LinearGradientBrush;
}  // namespace plat::ui

namespace veltra {

// A size × size avatar. With member pictures it is their collage and url is
// not used. A url the platform cannot parse shows the initials alone.
std::shared_ptr<plat::ui::Grid> MakeAvatar(std::u16string_view name, const std::u16string& url, double size,
                                           bool online, bool showPresence,
                                           const std::vector<std::u16string>& memberUrls = {});
// Recolours the presence dot of an avatar MakeAvatar made; false when it has none.
bool SetAvatarPresence(plat::ui::Grid& avatar, bool online);
// Up to nine member pictures in the fixed layouts of 1 to 9 tiles.
std::shared_ptr<plat::ui::Grid> MakeGroupCollage(std::u16string_view name,
                                                 const std::vector<std::u16string>& memberUrls, double size);
// One picture tile; the neutral placeholder when url is empty or unparseable.
std::shared_ptr<plat::ui::Grid> MakeImageTile(const std::u16string& url, double size, double cornerRadius);
// One of six colour pairs, chosen by the sum of the name's UTF-16 units.
// Initials and colours read a name's first kNameUnits units only, all of any
// name a record keeps.
std::shared_ptr<plat::ui::LinearGradientBrush> MakeAvatarGradient(std::u16string_view name);
// First unit of each of the first two words, a-z upper-cased; "?" for no word.
std::u16string GetInitials(std::u16string_view name);
std::shared_ptr<plat::ui::Border> MakeOfficialBadge(double fontSize);

// size × 0.28 rounded half away from zero.
double AvatarCornerRadius(double size);

}  // namespace veltra
