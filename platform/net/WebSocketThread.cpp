#include "platform/net/WebSocketThread.h"

#include "platform/net/EventThread.h"

#include <QWebSocket>

#include <cstdlib>

namespace plat::detail {
namespace {

EventThread& Instance()
{
    static EventThread* instance = [] {
        auto* thread = new EventThread(
            QStringLiteral("veltra-websocket"),
            // The first socket loads the TLS backend and starts OpenSSL.
            [](QObject&) { QWebSocket probe; },
            // Sockets still open are dropped without raising their events:
            // nothing is left to hear them.
            [](QObject& context) {
                for (QWebSocket* socket : context.findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly)) {
                    QObject::disconnect(socket, nullptr, nullptr, nullptr);
                    socket->abort();
                }
            });
        std::atexit([] { Instance().Stop(); });
        return thread;
    }();
    return *instance;
}

}  // namespace

void RunOnWebSocketThread(std::function<void()> work)
{
    Instance().Post(std::move(work));
}

QObject& WebSocketParent()
{
    return Instance().Context();
}

}  // namespace plat::detail
