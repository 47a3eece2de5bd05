// The reply being written, in its least form: it can be dropped.
#include "app/MainWindow.h"

namespace winrt::VeltraIM::implementation {

void MainWindow::ClearReply()
{
    m_reply = ReplyState{};
    ReplyBar()->Visibility(plat::ui::Visibility::Collapsed);
}

}  // namespace winrt::VeltraIM::implementation
