#pragma once
// The window signed in against the local service, for the tests of opening
// chats and loading their histories. Time is virtual from the start: the
// history prefetch sends its first request and then waits for the test to
// move the clock, so the chats it has not reached stay unloaded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/JsonHelpers.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "tests/support/WindowFixture.h"

namespace veltra::test {

using winrt::VeltraIM::implementation::ConvItem;
using winrt::VeltraIM::implementation::MainWindow;
using winrt::VeltraIM::implementation::UiMsg;

constexpr std::int64_t kZhangwei = 10002, kWangfang = 10003, kLina = 10004, kLiuyang = 10005, kTeam = 10009;
constexpr std::int64_t kProjectGroup = 20001, kBadmintonGroup = 20002;

inline bool PumpUntil(const std::function<bool()>& done)
{
    return plat::test::PumpUntil(done, std::chrono::seconds(10));
}

class OpenChatFixture : public ServiceWindowFixture {
protected:
    // Signs in on virtual time and waits until the requests of the sign-in
    // (the open chat's history, the prefetch's first, the group collages) are
    // answered. The realtime client is stopped: its resynchronisations would
    // read the list meanwhile.
    MainWindow& SignInQuietly()
    {
        plat::VirtualTime::Install();
        MainWindow& w = Build();
        SignIn();
        w.m_socketClient.Stop();
        EXPECT_TRUE(PumpUntil([&] {
            if (w.m_resyncRunning) return false;
            for (const auto& c : w.m_convs)
                if (c.historyLoading || (c.isGroup && c.memberAvatars.empty())) return false;
            return true;
        }));
        return w;
    }

    // The first chat of that kind that has no history and none coming.
    int Unloaded(bool group = false)
    {
        for (std::size_t i = 0; i < W().m_convs.size(); ++i) {
            const auto& c = W().m_convs[i];
            if (c.isGroup == group && c.targetId > 0 && !c.historyLoaded && !c.historyLoading)
                return static_cast<int>(i);
        }
        ADD_FAILURE() << "no unloaded chat";
        return -1;
    }

    void Fault(const std::string& json) { m_svc->Control("POST", "/_control/fault", json); }

    // Requests in the service's log (its last 200) of that method whose path
    // is `path`, and with a history's target id when one is given.
    int Logged(const std::string& method, const std::string& path, std::int64_t targetId = 0)
    {
        const plat::JsonObject reply =
            plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body);
        int n = 0;
        for (const plat::JsonObject& r : veltra::ListObjects(reply)) {
            if (r.GetNamedString(u"method") != plat::Utf8ToUtf16(method) ||
                r.GetNamedString(u"path") != plat::Utf8ToUtf16(path))
                continue;
            if (targetId != 0 &&
                veltra::JsonGetInt64Any(r.GetNamedObject(u"query", plat::JsonObject()), {u"targetId"}) != targetId)
                continue;
            ++n;
        }
        return n;
    }
    int HistoryAsks(std::int64_t targetId) { return Logged("GET", "/api/messages", targetId); }
};

}  // namespace veltra::test
