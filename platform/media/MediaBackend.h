#pragma once
// Qt Multimedia picks one backend per process, at its first use; the player,
// the recorder, the device lists and the notification sound share it.
namespace plat::media {

// Settles the backend before Qt Multimedia's first use: FFmpeg, the one that
// plays http audio and writes AAC in MPEG-4 with Debian 12's own libraries.
// QT_MEDIA_BACKEND, when set, wins. Call before any Qt Multimedia object.
void UseMediaBackend();

}  // namespace plat::media
