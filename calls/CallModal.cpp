// The call screen in its least form: the peer, the kind of call and a way out.
#include "app/MainWindow.h"
#include "common/Avatar.h"
#include "common/Cards.h"
#include "platform/async/WeakRef.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

void MainWindow::ShowCallModal(std::int64_t peerId, const std::u16string& name, const std::u16string& avatar,
                               bool video)
{
    if (peerId <= 0) return;
    auto picture = veltra::MakeAvatar(name, avatar, 72, false, false);
    picture->HorizontalAlignment(HorizontalAlignment::Center);
    auto who = veltra::MakeText(name, 16, u"TextPrimaryBrush");
    who->HorizontalAlignment(HorizontalAlignment::Center);
    ShowOverlay(veltra::MakeCard(video ? u"视频通话" : u"语音通话", {picture, who},
                                 plat::weak_handler(weak_from_this(), [](MainWindow& self) { self.HideOverlay(); })));
}

}  // namespace winrt::VeltraIM::implementation
