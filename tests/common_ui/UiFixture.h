#pragma once
// What the shared-UI tests stand on: a GUI application object, the client's
// App.xaml loaded into the current application's resources, and small PNG
// pictures on disk to show in avatars.
#include <memory>
#include <string>

#include "platform/ui/Types.h"
#include "platform/ui/Window.h"

namespace plat::ui {
class Grid;
}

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
inline void WritePng(const std::string& path, plat::ui::Color colour)
{
    WritePng(path, colour, colour);
}
// "file://" + path, an absolute URI the bitmap loader reads at once.
std::u16string FileUrl(const std::string& path);

// A small stand-in for the main window: a content root holding a page and,
// above it, the full-window overlay layer `OverlayHost` (hidden, with a
// backdrop brush so that taps on it reach it), its Tapped event bound to the
// backdrop rule through a weak handler, as the window construction binds it.
class HostWindow {
public:
    explicit HostWindow(int width = 800, int height = 600);
    ~HostWindow();
    plat::ui::Window& Window() { return m_window; }
    const std::shared_ptr<plat::ui::Grid>& Root() const { return m_root; }
    const std::shared_ptr<plat::ui::Grid>& OverlayHost() const { return m_overlay; }
    // Lays the content out at the window's size.
    void Layout();

private:
    plat::ui::Window m_window;
    std::shared_ptr<plat::ui::Grid> m_root, m_overlay;
    int m_width, m_height;
};

bool Near(plat::ui::Color a, plat::ui::Color b, int tolerance = 6);

}  // namespace veltra::test
