#pragma once
// Offscreen rendering of any element tree: for tests, the screenshot tool and
// benchmarks. Needs a GUI application object for fonts; EnsureGuiApplication
// creates one (with the offscreen platform unless one is chosen) when none exists.
#include <memory>
#include <string>

#include "platform/ui/UIElement.h"

namespace plat::ui {

void EnsureGuiApplication();

// Pixels of a rendered frame (premultiplied ARGB inside; read back unpremultiplied).
class RenderedImage {
public:
    RenderedImage();
    ~RenderedImage();
    RenderedImage(RenderedImage&&) noexcept;
    RenderedImage& operator=(RenderedImage&&) noexcept;

    int Width() const;
    int Height() const;
    // The colour at a pixel (device pixels); transparent outside the image.
    Color Pixel(int x, int y) const;
    // Writes a PNG; false when the file cannot be written.
    bool SavePng(const std::string& path) const;
    // How many elements the last frame painted (the rest were culled).
    int PaintedElements() const;

    struct Impl;
    Impl& Internals() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

struct RenderOptions {
    double Scale = 1;  // device pixels per layout unit
    Color Background = Colors::Transparent;  // filled before painting
    bool Layout = true;  // lay the root out at the size first
};

// Lays root out in a viewport of the given size (layout units) and paints it.
RenderedImage RenderToImage(UIElement& root, Size size, const RenderOptions& options = {});

}  // namespace plat::ui
