// Stand-in for the realtime client while it is not yet part of veltra_service:
// it never connects. Built only in that case (app/CMakeLists.txt).
#include "service/SocketClient.h"

namespace veltra {

void SocketClient::Start() {}
void SocketClient::Stop() {}
void SocketClient::Kick() {}

}  // namespace veltra
