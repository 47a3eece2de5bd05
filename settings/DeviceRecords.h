#pragma once
// A microphone, camera or speaker offered by the media-devices page.
#include <string>

namespace winrt::VeltraIM::implementation {

struct AVDevice {
    std::u16string id;
    std::u16string name;
};

}  // namespace winrt::VeltraIM::implementation
