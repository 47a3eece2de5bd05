#pragma once
// The names downloads get in the client's folder: what a peer calls a file
// must not choose where it goes, hide it, or replace another file.
#include <string>

namespace winrt::VeltraIM::implementation {

// The peer's file name as a plain name of that folder: only its last path
// piece, without control characters (direction controls included), leading
// dots or spaces, the characters a file system may refuse (: * ? " < > |) as
// "_"; "download" when nothing is left. At most 255 UTF-8 bytes: a longer
// name loses the end of its stem and keeps its extension.
std::u16string SafeDownloadName(const std::u16string& peerName);

// The name of the n-th try (from 1): the name itself, then "stem (n).ext",
// its stem cut to stay within 255 bytes.
std::u16string NumberedName(const std::u16string& name, int n);

}  // namespace winrt::VeltraIM::implementation
