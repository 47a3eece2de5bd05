#pragma once
// The window signed in against the local service, with what the calls tests
// share: serving a call list through the control door, waiting for a load to
// land, and reading the service's request log.
#include <string>
#include <vector>

#include "common/Dialogs.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/json/JsonArray.h"
#include "platform/ui/ContentDialog.h"
#include "tests/contacts/ContactsFixture.h"

namespace veltra::test {

using winrt::VeltraIM::implementation::CallItem;
using winrt::VeltraIM::implementation::CallScreen;
using winrt::VeltraIM::implementation::MainWindow;

// Every element of type T below root, in tree order.
template <class T>
std::vector<T*> All(plat::ui::UIElement& root)
{
    std::vector<T*> out;
    Walk(root, [&](plat::ui::UIElement& e) {
        if (auto* t = dynamic_cast<T*>(&e)) out.push_back(t);
    });
    return out;
}

class CallsFixture : public ServiceWindowFixture {
protected:
    void SetUp() override
    {
        ServiceWindowFixture::SetUp();
        veltra::SetInfoDialogObserverForTesting([this](const std::shared_ptr<plat::ui::ContentDialog>& dialog) {
            m_dialogs.push_back(plat::ui::unbox_value_or<std::u16string>(dialog->Content()));
            // Closed once it shows, so that the next notice shows too.
            plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([dialog] { dialog->Hide(); });
        });
    }
    void TearDown() override
    {
        veltra::SetInfoDialogObserverForTesting(nullptr);
        ServiceWindowFixture::TearDown();
    }

    // Signed in, the friends and requests the list load starts already in.
    MainWindow& SignedIn()
    {
        MainWindow& w = Build();
        SignIn();
        w.m_socketClient.Stop();
        EXPECT_TRUE(PumpUntil([&] { return w.m_contacts.size() == 6 && w.m_friendRequests.size() == 4; }));
        return w;
    }
    void Fault(const std::string& json) { m_svc->Control("POST", "/_control/fault", json); }
    // The next call list is this JSON array.
    void ServeCalls(const std::string& list)
    {
        Fault(R"({"method":"GET","path":"/api/calls","status":200,"body":{"success":true,"data":{"list":)" + list +
              "}}}");
    }
    // Starts a load and waits until it has replaced the list.
    void Load()
    {
        const std::uint64_t before = W().m_callsGeneration;
        W().LoadCallRecords();
        ASSERT_TRUE(PumpUntil([&] { return W().m_callsGeneration != before; }));
    }
    // Starts a load that is to change nothing and waits until it has been answered.
    void LoadAnswered()
    {
        const int before = Count("/api/calls");
        W().LoadCallRecords();
        ASSERT_TRUE(PumpUntil([&] { return Count("/api/calls") > before; }));
        plat::test::PumpUiFor(std::chrono::milliseconds(50));
    }
    const CallItem* Record(std::int64_t id) const
    {
        for (const CallItem& c : m_window->m_callRecords)
            if (c.id == id) return &c;
        return nullptr;
    }

    std::vector<std::u16string> m_dialogs;
};

}  // namespace veltra::test
