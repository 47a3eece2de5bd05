// The player over Qt Multimedia, in the module the client loads on first use
// (MediaPlayer.cpp): a QMediaPlayer with a QAudioOutput on the default device.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include "platform/media/QtPlayer.h"

namespace {

struct Player {
    QAudioOutput output;
    QMediaPlayer player;
    Player() { player.setAudioOutput(&output); }
};

Player* Of(void* p)
{
    return static_cast<Player*>(p);
}

const VeltraPlayerFns kFns{
    [] { return static_cast<void*>(new Player); },
    [](void* p) { delete Of(p); },
    [](void* p, const char16_t* uri, std::size_t length) {
        const QString text = QString::fromUtf16(uri, static_cast<qsizetype>(length));
        if (text.isEmpty()) {
            Of(p)->player.stop();
            Of(p)->player.setSource(QUrl());
            return;
        }
        Of(p)->player.setSource(QUrl(text, QUrl::TolerantMode));
    },
    [](void* p) { Of(p)->player.play(); },
    [](void* p) { Of(p)->player.pause(); },
    [](void* p) {
        switch (Of(p)->player.playbackState()) {
        case QMediaPlayer::PlayingState: return 1;
        case QMediaPlayer::PausedState: return 2;
        default: return 0;
        }
    },
    [](void* p) { return static_cast<std::int64_t>(Of(p)->player.position()); },
    [](void* p) { return static_cast<int>(Of(p)->player.error()); },
    [] { return !QMediaDevices::audioOutputs().isEmpty(); },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VeltraPlayerFns* VeltraPlayerFunctions()
{
    return &kFns;
}
