#pragma once
// Internal to platform/media: the face of the module that asks Qt Multimedia
// for devices. Called on the GUI thread; each device goes to the sink in Qt's
// order (id and description as UTF-16).
#include <cstddef>

extern "C" {
using VeltraDeviceSink = void (*)(void* context, const char16_t* id, std::size_t idLength, const char16_t* name,
                                  std::size_t nameLength);
// deviceClass: 0 audio capture, 1 video capture, 2 audio render.
using VeltraQueryDevicesFn = void (*)(int deviceClass, VeltraDeviceSink sink, void* context);
}
