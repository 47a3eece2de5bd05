/*
 * Gives UI tests an application with the client's resources, picture files on disk and a window
 * with an overlay layer. LoadAppResources has to run before a HostWindow is built, because the
 * constructor looks up a brush by name. A picture is written into a TempDir and handed on as a
 * file URL, which is good for as long as that TempDir lives. HostWindow sends taps on its layer to
 * the overlay code, and its Layout gives the tree the sizes that hit tests depend on.
 */
#include "tests/common_ui/UiFixture.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/Brushes.h"
#include "common/Overlay.h"
#include "platform/core/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Border.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "platform/ui/XamlReader.h"

namespace veltra::test {

using namespace plat::ui;

void LoadAppResources()
{
    EnsureGuiApplication();
    const char* source = std::getenv("VELTRA_SOURCE_DIR");
    if (!source) throw std::runtime_error("VELTRA_SOURCE_DIR is not set");
    auto app = make<Application>();
    XamlReader::LoadComponentFromFile(std::string(source) + "/app/App.xaml", app);
    // Made current only after loading, so an exception from the loader leaves the previous
    // application in place.
    Application::SetCurrent(app);
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "veltra-ui-XXXXXX").string();
    // mkdtemp writes the real name over the six X characters, so the string itself serves as the
    // buffer and keeps its length.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which a destructor must
    // not do.
    std::filesystem::remove_all(m_path, ignored);
}

void WritePng(const std::string& path, Color colour, Color colour2, int w, int h)
{
    auto grid = make<Grid>();
    // Two rows of default height share the space equally: 32 each for a height of 64.
    grid->RowDefinitions().Append(make<RowDefinition>());
    grid->RowDefinitions().Append(make<RowDefinition>());
    auto top = make<Border>();
    top->Background(make<SolidColorBrush>(colour));
    auto bottom = make<Border>();
    bottom->Background(make<SolidColorBrush>(colour2));
    Grid::SetRow(bottom, 1);
    grid->Children().Append(top);
    grid->Children().Append(bottom);
    if (!RenderToImage(*grid, Size{double(w), double(h)}).SavePng(path))
        throw std::runtime_error("cannot write " + path);
}

std::u16string FileUrl(const std::string& path)
{
    return u"file://" + plat::Utf8ToUtf16(path);
}

HostWindow::HostWindow(int width, int height) : m_width(width), m_height(height)
{
    m_root = make<Grid>();
    m_root->Background(veltra::BrushRes(u"AppBgBrush"));
    m_overlay = make<Grid>();
    m_overlay->Name(u"OverlayHost");
    m_overlay->Background(make<SolidColorBrush>(Color{102, 0, 0, 0}));
    m_overlay->Visibility(Visibility::Collapsed);
    // The layer owns its handler, so a shared pointer captured in it would form a cycle and keep
    // the layer alive for good.
    std::weak_ptr<Grid> weak = m_overlay;
    m_overlay->Tapped([weak](const std::shared_ptr<DependencyObject>&, const TappedRoutedEventArgs& args) {
        if (auto host = weak.lock()) veltra::OnOverlayTapped(*host, args);
    });
    m_root->Children().Append(m_overlay);
    m_window.AppWindow().Resize(SizeInt32{width, height});
    m_window.Content(m_root);
}

HostWindow::~HostWindow()
{
    m_window.Close();
}

void HostWindow::Layout()
{
    m_root->LayoutAsRoot(Size{double(m_width), double(m_height)});
}

bool Near(Color a, Color b, int tolerance)
{
    return std::abs(a.A - b.A) <= tolerance && std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
           std::abs(a.B - b.B) <= tolerance;
}

}  // namespace veltra::test
