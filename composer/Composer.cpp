// What the composer does not do yet: the image senders note their calls;
// upload progress reaches an uploading bubble.
#include "app/LeastForms.h"
#include "app/MainWindow.h"
#include "platform/core/Text.h"
#include "platform/ui/Progress.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::UpdateUploadProgress(const std::u16string& localKey, int percent)
{
    auto found = m_uploadViews.find(localKey);
    if (found == m_uploadViews.end()) return;
    if (found->second.ring) found->second.ring->Value(percent);
    if (found->second.text) found->second.text->Text(plat::Utf8ToUtf16(std::to_string(percent)) + u"%");
}

plat::fire_and_forget MainWindow::UploadExistingImage(std::u16string, int, std::shared_ptr<plat::StorageFile>)
{
    NoteLeastFormCall(u"UploadExistingImage");
    co_return;
}

plat::fire_and_forget MainWindow::ResendImageSet(std::int64_t)
{
    NoteLeastFormCall(u"ResendImageSet");
    co_return;
}

}  // namespace winrt::VeltraIM::implementation
