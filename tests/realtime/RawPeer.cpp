/*
 * Drives a scripted WebSocket peer in a child process through blocking requests to its control
 * paths. Every such request goes through Control, which turns any status but 200 into an
 * exception, so callers parse only good replies. Frames and connections are kept by the peer, not
 * here: each query fetches them afresh, and waiting means repeating a query.
 */
#include "tests/realtime/RawPeer.h"

#include "platform/core/Text.h"
#include "platform/json/JsonArray.h"
#include "platform/json/JsonObject.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace veltra::test {
namespace {

template <class Done>
bool PollUntil(Done done, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Tested before the deadline, so a timeout of 0 still makes one check and a condition met
        // during the last sleep counts.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

RawPeer::RawPeer() : m_process("rawpeer.js", "RAWPEER_LISTENING", {})
{}

RawPeer& RawPeer::Shared()
{
    static RawPeer instance;
    return instance;
}

std::string RawPeer::Control(const std::string& method, const std::string& path, const std::string& jsonBody) const
{
    ControlReply reply = m_process.Control(method, path, jsonBody);
    if (reply.status != 200) throw std::runtime_error("rawpeer " + method + " " + path + " failed: " + reply.body);
    return reply.body;
}

void RawPeer::Reset() const
{
    Control("POST", "/_control/reset", "{}");
    // Waits for the peer's count to reach zero, but returns after two seconds either way.
    PollUntil([this] { return Connections() == 0; }, 2000);
}

void RawPeer::Script(const std::string& behaviourJson) const
{
    Control("POST", "/_control/script", behaviourJson);
}

void RawPeer::Send(const std::string& frameUtf8) const
{
    plat::JsonObject body;
    // Going through a JSON value escapes the quotes inside a frame such as 42["a",{}].
    body.SetNamedValue(u"frame", plat::JsonValue::CreateStringValue(plat::Utf8ToUtf16(frameUtf8)));
    Control("POST", "/_control/send", body.StringifyUtf8());
}

std::vector<std::string> RawPeer::Received() const
{
    plat::JsonObject reply = plat::JsonObject::Parse(Control("GET", "/_control/received"));
    std::vector<std::string> frames;
    for (const plat::JsonValue& entry : reply.GetNamedArray(u"frames"))
        frames.push_back(plat::Utf16ToUtf8(entry.GetObject().GetNamedString(u"frame")));
    return frames;
}

bool RawPeer::WaitForFrame(const std::string& prefix, std::size_t skip, int timeoutMs) const
{
    return PollUntil(
        [&] {
            std::vector<std::string> frames = Received();
            // The index runs from the oldest frame: with skip 1 and frames 40 and 3, only 3 is
            // compared.
            for (std::size_t i = skip; i < frames.size(); ++i)
                if (frames[i].starts_with(prefix)) return true;
            return false;
        },
        timeoutMs);
}

int RawPeer::Connections() const
{
    plat::JsonObject state = plat::JsonObject::Parse(Control("GET", "/_control/state"));
    return static_cast<int>(state.GetNamedArray(u"connections").Size());
}

}  // namespace veltra::test
