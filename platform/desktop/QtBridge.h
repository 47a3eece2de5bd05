#pragma once
// Internal to platform/desktop (includes Qt): the GUI thread and text conversion.
#include <QString>
#include <string>

class QGuiApplication;

namespace plat::desktop::detail {

// The GUI application when the caller runs on its thread, else nullptr.
QGuiApplication* GuiAppOnThisThread() noexcept;

// Like GuiAppOnThisThread, but throws PlatformError ("<what>: ...") instead of
// returning nullptr.
QGuiApplication& RequireGuiThread(const char16_t* what);

inline QString ToQString(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

}  // namespace plat::desktop::detail
