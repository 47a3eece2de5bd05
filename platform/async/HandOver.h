#pragma once
// Work handed to another thread through Qt's event queue is ordered by the
// queue's own lock, which ThreadSanitizer cannot see: Qt is not built with it.
// Where our code makes the thing it hands over (an event it allocates) and
// reads it on the other side, these tell the sanitizer about that order. They
// do nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define VELTRA_HAND_OVER_NOTES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELTRA_HAND_OVER_NOTES 1
#endif
#endif

#ifdef VELTRA_HAND_OVER_NOTES
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace plat::detail {

// The sender, once `what` is made and before it is posted.
inline void HandingOver(const void* what)
{
#ifdef VELTRA_HAND_OVER_NOTES
    __tsan_release(const_cast<void*>(what));
#else
    (void)what;
#endif
}

// The receiver, before it reads `what`.
inline void TakingOver(const void* what)
{
#ifdef VELTRA_HAND_OVER_NOTES
    __tsan_acquire(const_cast<void*>(what));
#else
    (void)what;
#endif
}

}  // namespace plat::detail
