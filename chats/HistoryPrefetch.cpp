// The background jobs that follow a list load: the history prefetch and the
// member collage of groups without a picture. Least forms so far: each notes
// that it was asked, so that the load can be checked end to end; the chats
// fetch a history when they are opened.
#include "app/MainWindow.h"

namespace winrt::VeltraIM::implementation {

plat::fire_and_forget MainWindow::PrefetchHistories()
{
    ++m_prefetchRuns;
    co_return;
}

plat::fire_and_forget MainWindow::LoadGroupConvAvatars(int index, std::int64_t groupId)
{
    m_groupAvatarAsks[groupId] = index;
    co_return;
}

}  // namespace winrt::VeltraIM::implementation
