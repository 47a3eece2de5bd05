#pragma once
// Private to platform/ui: the pixels behind RenderedImage.
#include <QImage>

#include "platform/ui/Render.h"

namespace plat::ui {

struct RenderedImage::Impl {
    QImage image;
    int painted = 0;
};

// Paints root into image (already sized and cleared), at scale.
int PaintTree(UIElement& root, QImage& image, double scale);

}  // namespace plat::ui
