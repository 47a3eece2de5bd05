#pragma once
// A small ARGB canvas for the icons the client draws itself (the taskbar
// badge, the window icon with its count): what the client paints with GDI+,
// anti-aliased, painted with QPainter underneath. Use on the GUI thread (text
// needs the application's fonts).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::media {

struct CanvasColor {
    std::uint8_t a = 0, r = 0, g = 0, b = 0;
};

struct CanvasRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// A decoded picture to draw scaled; loaded once, drawn many times.
class CanvasImage {
public:
    // Null when the file cannot be read or decoded.
    static std::shared_ptr<const CanvasImage> Load(std::u16string_view path);
    ~CanvasImage();
    struct Impl;
    explicit CanvasImage(std::unique_ptr<Impl> impl);
    const Impl& Get() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// An outline of arcs; angles in degrees as GDI+ counts them: 0 at three
// o'clock, positive sweeps clockwise on the screen.
class CanvasPath {
public:
    CanvasPath();
    ~CanvasPath();
    CanvasPath(const CanvasPath&) = delete;
    CanvasPath& operator=(const CanvasPath&) = delete;
    void AddArc(CanvasRect box, double startDegrees, double sweepDegrees);
    void CloseFigure();
    struct Impl;
    const Impl& Get() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

class IconCanvas {
public:
    // Fully transparent.
    IconCanvas(int width, int height);
    ~IconCanvas();
    IconCanvas(const IconCanvas&) = delete;
    IconCanvas& operator=(const IconCanvas&) = delete;

    int Width() const;
    int Height() const;

    void FillEllipse(CanvasRect box, CanvasColor color);
    void StrokePath(const CanvasPath& path, CanvasColor color, double penWidth);
    void FillPath(const CanvasPath& path, CanvasColor color);
    // One line centred both ways in the box, not clipped to it. "Segoe UI"
    // is drawn with Noto Sans, the Debian family closest to it.
    void DrawTextCentered(std::u16string_view text, std::u16string_view family, bool bold, double pixelSize,
                          CanvasRect box, CanvasColor color);
    // High-quality scaling (the bicubic of GDI+ stands as Qt's smooth scaling).
    void DrawImage(const CanvasImage& image, CanvasRect destination);

    // 0xAARRGGBB, not premultiplied; 0 outside the canvas.
    std::uint32_t Pixel(int x, int y) const;
    // The picture as PNG bytes; empty when encoding fails.
    std::vector<std::uint8_t> EncodePng() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace plat::media
