// Sounds, clips and files of the chat, in their least form: each goes to the
// desktop's own application through the shared opening policy (the in-window
// player and downloads come later), and the call is noted.
#include "app/LeastForms.h"
#include "app/MainWindow.h"
#include "common/External.h"

namespace winrt::VeltraIM::implementation {

void MainWindow::PlayMedia(const std::u16string& url)
{
    NoteLeastFormCall(u"PlayMedia");
    if (!url.empty()) veltra::OpenExternal(url);
}

void MainWindow::OpenFileAttachment(int, std::int64_t, const std::u16string& localPath, const std::u16string& url,
                                    const std::u16string&)
{
    NoteLeastFormCall(u"OpenFileAttachment");
    if (!localPath.empty()) veltra::OpenExternal(localPath);
    else if (!url.empty()) veltra::OpenExternal(url);
}

}  // namespace winrt::VeltraIM::implementation
