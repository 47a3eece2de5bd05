#pragma once
// What the composer's senders share: the meta-line texts of own messages, the
// client message id and the server id of a post's answer.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/async/IAsyncOperation.h"

#include "platform/json/JsonObject.h"

namespace plat {
class StorageFile;
}

namespace winrt::VeltraIM::implementation::composer {

// The local time as "%02d:%02d": the time part of an own message's meta line.
std::u16string ClockText();
// Now, in whole seconds × 1000 (the creation time and last time of a send).
std::int64_t NowWholeSecondsMs();
// A new "{8-4-4-4-12}" lower-case GUID, one per post.
std::u16string NewClientMessageId();
// "id" then "messageId" of the answer's "data", then of the answer itself; 0 when none.
std::int64_t ServerIdOf(const plat::JsonObject& reply);

// The file's size from its properties, 0 when they cannot be read.
plat::IAsyncOperation<std::uint64_t> SizeOrZero(std::shared_ptr<plat::StorageFile> file);

// The uploaded file's address in an upload's answer: "url", "mediaUrl" or "path" of its "data", the
// first that is a non-empty text; empty when none is (the upload then failed).
std::u16string UploadedUrl(const plat::JsonObject& reply);

// The answer of the call that start makes; an answer that never came (the
// call threw) counts as a failed one (a null object).
template <class Op>
plat::IAsyncOperation<plat::JsonObject> Guarded(Op start)
{
    plat::JsonObject reply{nullptr};
    try {
        reply = co_await start();
    } catch (...) {
        reply = plat::JsonObject{nullptr};
    }
    co_return reply;
}

// The status words of own messages' meta lines.
inline constexpr char16_t kSending[] = u"发送中";
inline constexpr char16_t kDelivered[] = u"已送达";
inline constexpr char16_t kFailed[] = u"发送失败";
// time + " · " + status.
std::u16string MetaLine(const std::u16string& time, const char16_t* status);

}  // namespace winrt::VeltraIM::implementation::composer
