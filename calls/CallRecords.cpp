#include "calls/CallRecords.h"

#include "common/JsonHelpers.h"
#include "common/Urls.h"

namespace winrt::VeltraIM::implementation {

CallItem CallFromJson(const plat::JsonObject& o)
{
    const plat::JsonObject peer = veltra::JsonGetObject(o, u"peer");
    CallItem c;
    c.id = veltra::JsonGetInt64Any(o, {u"id"});
    c.peerId = veltra::JsonGetInt64Any(o, {u"peerId", u"peer_id"});
    c.peerName = veltra::JsonGetStringAny(o, {u"peerName", u"peer_name"});
    if (c.peerName.empty()) c.peerName = veltra::JsonGetStringAny(peer, {u"nickname", u"username", u"name"});
    c.peerAvatar = veltra::ResolveAvatarUrl(veltra::JsonGetStringAny(o, {u"peerAvatar", u"peer_avatar"}));
    if (c.peerAvatar.empty()) c.peerAvatar = veltra::ResolveAvatarUrl(veltra::JsonGetStringAny(peer, {u"avatar"}));
    c.callType = veltra::JsonGetStringAny(o, {u"callType", u"call_type", u"type"});
    c.direction = veltra::JsonGetStringAny(o, {u"direction"});
    c.status = veltra::JsonGetStringAny(o, {u"status"});
    c.durationSec = static_cast<std::int32_t>(veltra::JsonGetInt64Any(o, {u"duration", u"durationSec"}));
    return c;
}

}  // namespace winrt::VeltraIM::implementation
