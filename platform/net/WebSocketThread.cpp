#include "platform/net/WebSocketThread.h"

#include "platform/async/UnhandledException.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace plat::detail {
namespace {

struct SocketThread {
    QThread thread;
    QObject* context = nullptr;  // lives on the thread; work is posted to it

    SocketThread()
    {
        thread.setObjectName(QStringLiteral("veltra-websocket"));
        thread.start();
        context = new QObject;
        context->moveToThread(&thread);
    }
};

// Never destroyed, like the thread pool: sockets may still be working while
// static objects are torn down at exit.
SocketThread& Instance()
{
    static SocketThread* instance = new SocketThread;
    return *instance;
}

}  // namespace

void RunOnWebSocketThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(
        Instance().context,
        [work = std::move(work)] {
            try {
                work();
            } catch (...) {
                ReportUnhandledException(std::current_exception());
            }
        },
        Qt::QueuedConnection);
}

}  // namespace plat::detail
