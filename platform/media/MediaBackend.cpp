/*
 * Sets QT_MEDIA_BACKEND to ffmpeg once per process, unless the environment already names a
 * backend.
 */
#include "platform/media/MediaBackend.h"

#include <mutex>

#include "platform/core/Environment.h"

namespace plat::media {

void UseMediaBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!GetEnv(u"QT_MEDIA_BACKEND")) SetEnv(u"QT_MEDIA_BACKEND", u"ffmpeg");
    });
}

}  // namespace plat::media
