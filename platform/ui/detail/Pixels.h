#pragma once
// Private to platform/ui: the decoded image behind a BitmapImage.
#include <QImage>

#include "platform/ui/BitmapImage.h"

namespace plat::ui {
struct BitmapImage::Pixels {
    QImage image;
};
}  // namespace plat::ui
