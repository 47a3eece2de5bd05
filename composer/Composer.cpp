// What the composer does not do yet: screenshots and recording note their calls.
#include "app/LeastForms.h"
#include "app/MainWindow.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

plat::fire_and_forget MainWindow::SendScreenshot(int)
{
    NoteLeastFormCall(u"SendScreenshot");
    co_return;
}

plat::fire_and_forget MainWindow::StartRecording(bool video, int)
{
    NoteLeastFormCall(video ? u"StartRecording(video)" : u"StartRecording(voice)");
    co_return;
}

}  // namespace winrt::VeltraIM::implementation
