#pragma once
// The network thread of the WebSocket layer: one Qt event loop that owns every
// socket, so that no socket depends on a UI thread being pumped. Internal to
// platform/net.
#include <functional>

class QObject;

namespace plat::detail {

// Runs the work on the WebSocket thread, in the order it was posted. An
// exception escaping it goes to ReportUnhandledException. Work posted once
// the process is exiting is dropped.
void RunOnWebSocketThread(std::function<void()> work);

// WebSocket thread only: the parent of every socket, so that the sockets
// still open at exit are closed and deleted on their thread.
QObject& WebSocketParent();

}  // namespace plat::detail
