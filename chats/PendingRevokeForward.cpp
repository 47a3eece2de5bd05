// Taking a message back and forwarding it, until their own code is in: the
// menu's calls are noted so that its bindings can be checked.
#include "app/LeastForms.h"
#include "app/MainWindow.h"

namespace winrt::VeltraIM::implementation {

plat::fire_and_forget MainWindow::RevokeMessage(UiMsg)
{
    NoteLeastFormCall(u"RevokeMessage");
    co_return;
}

void MainWindow::ForwardMessagePicker(const UiMsg&)
{
    NoteLeastFormCall(u"ForwardMessagePicker");
}

}  // namespace winrt::VeltraIM::implementation
