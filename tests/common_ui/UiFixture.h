#pragma once
// What the shared-UI tests stand on: a GUI application object, the client's
// App.xaml loaded into the current application's resources, and small PNG
// pictures on disk to show in avatars.
#include <string>

#include "platform/ui/Types.h"

namespace veltra::test {

// Creates the GUI application (offscreen) and a fresh application object whose
// resources come from app/App.xaml, as the client loads them at start.
void LoadAppResources();

// A folder of its own under the temporary directory, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Writes a w × h PNG filled with colour (top half) and colour2 (bottom half).
void WritePng(const std::string& path, plat::ui::Color colour, plat::ui::Color colour2, int w = 64, int h = 64);
inline void WritePng(const std::string& path, plat::ui::Color colour) { WritePng(path, colour, colour); }
// "file://" + path, an absolute URI the bitmap loader reads at once.
std::u16string FileUrl(const std::string& path);

bool Near(plat::ui::Color a, plat::ui::Color b, int tolerance = 6);

}  // namespace veltra::test
