#pragma once
// The storage page's ground: its size text and the temporary folder it may
// measure and clear.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace winrt::VeltraIM::implementation {

// "计算中…" below 0, then "<n> B", "<n> KB" from 1024, "<n> MB" from 1048576
// (rounded down, no unit above MB).
std::u16string CacheSizeText(std::int64_t bytes);

// The client's private temporary folder, or nothing when it cannot be had or
// overlaps the local application-data directory (is it, lies inside it or
// holds it): then the page measures and clears nothing there.
std::optional<std::u16string> ClearableTempFolder();

// A file of the local stores (auth.json, settings.json, chat-prefs.json,
// favorites.<uid>.json, the protection key), one of them kept aside as
// unreadable ("<name>.bad", "<name>.bad.2", ...) or a store write's temporary
// ("<name>.tmp-...").
// They lie in the temporary folder when the application folder falls back to
// it; clearing never takes them.
bool IsStoreFileName(std::u16string_view name);

// What "清理临时文件" spares of the folder: the stores at its top (by name)
// and the files held by an upload, a download or the recording (recording,
// empty when none runs). path is a file's full path below folder.
bool KeepsTempFile(std::u16string_view folder, std::u16string_view path, std::u16string_view recording);

}  // namespace winrt::VeltraIM::implementation
