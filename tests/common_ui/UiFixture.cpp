#include "tests/common_ui/UiFixture.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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
    Application::SetCurrent(app);
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "veltra-ui-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void WritePng(const std::string& path, Color colour, Color colour2, int w, int h)
{
    auto grid = make<Grid>();
    grid->RowDefinitions().Append(make<RowDefinition>());
    grid->RowDefinitions().Append(make<RowDefinition>());
    auto top = make<Border>();
    top->Background(make<SolidColorBrush>(colour));
    auto bottom = make<Border>();
    bottom->Background(make<SolidColorBrush>(colour2));
    Grid::SetRow(bottom, 1);
    grid->Children().Append(top);
    grid->Children().Append(bottom);
    if (!RenderToImage(*grid, Size{double(w), double(h)}).SavePng(path)) throw std::runtime_error("cannot write " + path);
}

std::u16string FileUrl(const std::string& path) { return u"file://" + plat::Utf8ToUtf16(path); }

bool Near(Color a, Color b, int tolerance)
{
    return std::abs(a.A - b.A) <= tolerance && std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
           std::abs(a.B - b.B) <= tolerance;
}

}  // namespace veltra::test
