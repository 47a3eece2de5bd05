#pragma once
// The window against the local service, with what the contacts tests share:
// waiting for a request to be answered, faults on the friends endpoint, and
// reading texts and buttons out of element trees.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/Brushes.h"
#include "common/JsonHelpers.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Text.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/TextBlock.h"
#include "service/Api.h"
#include "tests/support/WindowFixture.h"

namespace veltra::test {

constexpr std::int64_t kZhangwei = 10002, kWangfang = 10003, kLina = 10004, kLiuyang = 10005, kChenjing = 10006,
                       kVeltra = 10009;

inline bool PumpUntil(const std::function<bool()>& done)
{
    return plat::test::PumpUntil(done, std::chrono::seconds(10));
}

// The index of the chat with that peer or group, -1 when there is none.
inline int IndexOf(const winrt::VeltraIM::implementation::MainWindow& w, std::int64_t targetId, bool isGroup = false)
{
    for (std::size_t i = 0; i < w.m_convs.size(); ++i)
        if (w.m_convs[i].targetId == targetId && w.m_convs[i].isGroup == isGroup) return static_cast<int>(i);
    return -1;
}

inline void Walk(plat::ui::UIElement& e, const std::function<void(plat::ui::UIElement&)>& visit)
{
    visit(e);
    for (std::size_t i = 0, n = e.VisualChildCount(); i < n; ++i)
        if (plat::ui::UIElement* c = e.VisualChild(i)) Walk(*c, visit);
}

// Every TextBlock's text below root, in tree order.
inline std::vector<std::u16string> Texts(plat::ui::UIElement& root)
{
    std::vector<std::u16string> out;
    Walk(root, [&](plat::ui::UIElement& e) {
        if (auto* t = dynamic_cast<plat::ui::TextBlock*>(&e)) out.push_back(t->Text());
    });
    return out;
}

inline bool HasText(plat::ui::UIElement& root, const std::u16string& text)
{
    for (const auto& t : Texts(root))
        if (t == text) return true;
    return false;
}

// The button below root whose content is, or shows, the text.
inline plat::ui::Button* FindButton(plat::ui::UIElement& root, const std::u16string& text)
{
    plat::ui::Button* found = nullptr;
    Walk(root, [&](plat::ui::UIElement& e) {
        auto* b = dynamic_cast<plat::ui::Button*>(&e);
        if (!b || found) return;
        if (plat::ui::unbox_value_or<std::u16string>(b->Content()) == text || HasText(*b, text)) found = b;
    });
    return found;
}

class ContactsFixture : public ServiceWindowFixture {
protected:
    void Fault(const std::string& json) { m_svc->Control("POST", "/_control/fault", json); }
    // The next friend list is a success with no entries, or a refusal.
    void FaultEmptyFriends()
    {
        Fault(R"({"method":"GET","path":"/api/friends","status":200,"body":{"success":true,"data":{"list":[]}}})");
    }
    void FaultRefusedFriends()
    {
        Fault(R"({"method":"GET","path":"/api/friends","status":500,"body":{"success":false,"message":"服务繁忙"}})");
    }
    // Signs in and waits for what the list load starts (friends and
    // requests) and for the realtime channel's catch-up, which takes the
    // chats' names from the service's list.
    winrt::VeltraIM::implementation::MainWindow& SignedIn()
    {
        auto& w = Build();
        SignIn();
        EXPECT_TRUE(PumpUntil([&] { return w.m_contacts.size() == 6 && w.m_friendRequests.size() == 4; }));
        EXPECT_TRUE(RestartRealtimeCaughtUp(w));
        return w;
    }
    // The /api/ call made as another user through the control door, with its pushes.
    ControlReply AsUser(std::int64_t userId, const std::string& method, const std::string& path,
                        const std::string& body = "{}")
    {
        return m_svc->Control("POST", "/_control/as-user",
                              "{\"userId\":" + std::to_string(userId) + ",\"method\":\"" + method + "\",\"path\":\"" +
                                  path + "\",\"body\":" + body + "}");
    }
    // Waits until the window's realtime client has joined the service: a push
    // made before that reaches nobody.
    void WaitRealtimeJoined(std::int64_t userId = 10001)
    {
        const std::string path = "/_control/connections?userId=" + std::to_string(userId);
        EXPECT_TRUE(
            PumpUntil([&] { return m_svc->Control("GET", path).body.find("\"count\":1") != std::string::npos; }));
    }
    // The service's log of recent requests, oldest first.
    std::vector<plat::JsonObject> RequestLog()
    {
        std::vector<plat::JsonObject> out;
        const ControlReply r = m_svc->Control("GET", "/_control/requests?limit=100");
        for (const plat::JsonValue& v : plat::JsonObject::Parse(r.body).GetNamedArray(u"data"))
            out.push_back(v.GetObject());
        return out;
    }
    // The body of the latest request to path; a null object when there was none.
    plat::JsonObject LastBody(const std::u16string& path)
    {
        const auto log = RequestLog();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->GetNamedString(u"path") == path) return veltra::JsonGetObject(*it, u"body");
        return {};
    }
    // Waits until every faulted request has had its (delayed) answer, and a
    // moment for the window to take it in.
    void WaitFaultsAnswered()
    {
        EXPECT_TRUE(PumpUntil([&] {
            for (const plat::JsonObject& e : RequestLog())
                if (veltra::JsonGetBool(e, u"fault") && !e.HasKey(u"status")) return false;
            return true;
        }));
        plat::test::PumpUiFor(std::chrono::milliseconds(60));
    }
    // Waits until the friends endpoint has been asked `asked` times in all and
    // its answer has been taken in: a loader holds the window until it has
    // taken its reply in, so the window held by the test alone means every
    // loader has ended. Another request answered meanwhile proves nothing:
    // replies come on connections of their own, in any order.
    void Settle(int asked)
    {
        ASSERT_TRUE(PumpUntil([&] { return Count("/api/friends") >= asked; }));
        ASSERT_TRUE(plat::test::PumpUntil([&] { return m_window.use_count() == 1; }, std::chrono::seconds(60)))
            << "the window's loaders still run 60 s after the request";
    }
};

}  // namespace veltra::test
