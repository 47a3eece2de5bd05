#pragma once
// The network thread of the WebSocket layer: one Qt event loop that owns every
// socket, so that no socket depends on a UI thread being pumped. Internal to
// platform/net.
#include <functional>

namespace plat::detail {

// Runs the work on the WebSocket thread, in the order it was posted. An
// exception escaping it goes to ReportUnhandledException.
void RunOnWebSocketThread(std::function<void()> work);

}  // namespace plat::detail
