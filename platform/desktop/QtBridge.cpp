/*
 * Looks up the Qt GUI application for code that may touch it only from its own thread. The
 * throwing variant builds on the quiet one.
 */
#include "platform/desktop/QtBridge.h"

#include <QGuiApplication>
#include <QThread>

#include "platform/core/PlatformError.h"

namespace plat::desktop::detail {

QGuiApplication* GuiAppOnThisThread() noexcept
{
    // A plain QCoreApplication has no clipboard or platform services.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    return app;
}

QGuiApplication& RequireGuiThread(const char16_t* what)
{
    if (auto* app = GuiAppOnThisThread()) return *app;
    // Looked up again only to word the error: wrong thread, or no GUI application at all.
    const bool exists = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    throw PlatformError(std::u16string(what) +
                        (exists ? u": must be called on the UI thread" : u": no GUI application is running"));
}

}  // namespace plat::desktop::detail
