#pragma once
// The group requests' one way to wait for a reply: a request that throws
// counts as a failed reply, so that every caller only tests the envelope.
#include "platform/async/IAsyncOperation.h"
#include "platform/json/JsonObject.h"

namespace winrt::VeltraIM::implementation {

inline plat::IAsyncOperation<plat::JsonObject> GroupReply(plat::IAsyncOperation<plat::JsonObject> op)
{
    try {
        co_return co_await op;
    } catch (...) {
        co_return plat::JsonObject();
    }
}

}  // namespace winrt::VeltraIM::implementation
