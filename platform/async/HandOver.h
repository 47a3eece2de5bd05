#pragma once
// Work handed to another thread through Qt's event queue is ordered by the
// queue's own lock, which ThreadSanitizer cannot see: Qt is not built with it.
// Where our code makes the thing it hands over (an event it allocates) and
// reads it on the other side, these tell the sanitizer about that order. They
// do nothing in other builds.

#include <utility>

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
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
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

// Held around a call that both builds the thing handed over and posts it (a
// functor Qt wraps in an object of its own inside the posting call), so no
// HandingOver can come between the two: the writes that build it are left
// out, and the receiver's TakingOver still orders what was made before.
class BuildingHandOver {
public:
    BuildingHandOver()
    {
#ifdef VELTRA_HAND_OVER_NOTES
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
    }
    ~BuildingHandOver()
    {
#ifdef VELTRA_HAND_OVER_NOTES
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
#endif
    }
    BuildingHandOver(const BuildingHandOver&) = delete;
    BuildingHandOver& operator=(const BuildingHandOver&) = delete;
};

// A functor posted through Qt's queue to run on another thread. It is made on
// the sender, run on the receiver and destroyed on whichever of the two lets
// go of Qt's wrapper last; each step is marked as ordered after the one
// before. Functors of one type share one mark.
template <class F>
class HandedOver {
public:
    explicit HandedOver(F f) : m_f(std::move(f)) { HandingOver(&s_key); }
    HandedOver(const HandedOver& other) : m_f(other.m_f) { HandingOver(&s_key); }
    HandedOver(HandedOver&& other) : m_f(std::move(other.m_f)) { HandingOver(&s_key); }
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;
    ~HandedOver() { TakingOver(&s_key); }

    void operator()()
    {
        TakingOver(&s_key);
        m_f();
        HandingOver(&s_key);
    }

private:
    F m_f;
    static inline char s_key = 0;
};

}  // namespace plat::detail
