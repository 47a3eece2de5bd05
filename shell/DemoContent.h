#pragma once
// The sample conversations shown behind the sign-in screen before any sign-in.
#include <vector>

#include "common/ChatRecords.h"

namespace winrt::VeltraIM::implementation {

std::vector<ConvItem> MakeDemoConversations();

}  // namespace winrt::VeltraIM::implementation
