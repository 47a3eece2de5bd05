#pragma once
// Internal to platform/desktop (includes Qt): the GUI thread.
class QGuiApplication;

namespace plat::desktop::detail {

// The GUI application when the caller runs on its thread, else nullptr.
QGuiApplication* GuiAppOnThisThread() noexcept;

// Like GuiAppOnThisThread, but throws PlatformError ("<what>: ...") instead of
// returning nullptr.
QGuiApplication& RequireGuiThread(const char16_t* what);

}  // namespace plat::desktop::detail
