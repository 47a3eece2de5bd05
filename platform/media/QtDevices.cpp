// The device query over Qt Multimedia, built as a module of its own that the
// client loads at its first query (DeviceInformation.cpp): a start maps none
// of Qt Multimedia and the sound libraries below it.
#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

#include "platform/media/QtDevices.h"

namespace {

void Add(VeltraDeviceSink sink, void* context, const QByteArray& id, const QString& name)
{
    const QString text = QString::fromUtf8(id);
    sink(context, reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()),
         reinterpret_cast<const char16_t*>(name.utf16()), static_cast<std::size_t>(name.size()));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void VeltraQueryDevices(int deviceClass, VeltraDeviceSink sink,
                                                                          void* context)
{
    if (deviceClass == 1) {
        for (const QCameraDevice& d : QMediaDevices::videoInputs()) Add(sink, context, d.id(), d.description());
        return;
    }
    const QList<QAudioDevice> list = deviceClass == 0 ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
    for (const QAudioDevice& d : list) Add(sink, context, d.id(), d.description());
}
