// Realtime packets (engine.io and socket.io frames as the service or anyone
// between sends them), floods of realtime events reaching the window, and the
// files of this machine that a hand or another program may have damaged:
// favorites and chat preferences.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/Config.h"
#include "platform/core/Text.h"
#include "platform/ui/Panel.h"
#include "tests/hostile/HostileHarness.h"
#include "tests/realtime/RealtimeFixture.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/WindowFixture.h"

using namespace veltra::test::hostile;

namespace {

TEST(HostilePackets, RealtimeFrames)
{
    // The client lives as long as the process, as the window's does.
    static auto* client = new veltra::SocketClient;
    veltra::SocketClientTestPeer peer(*client);
    std::string problem;
    client->SetCallbacks({[&problem](const std::u16string& name, const plat::JsonObject& data) {
                              if (name.empty() || !data) problem = "an event without a name or data";
                          },
                          [](bool) {}});
    Exercise({"packets", [&](std::string_view input) {
                  problem.clear();
                  peer.HandlePacket(plat::Utf8ToUtf16(input));
                  // Answers queue up without a connection: a stop empties the queue.
                  client->Stop();
                  return problem;
              }});
}

class HostileEvents : public veltra::test::WindowFixture {};

// Each event arrives as a flood: the open chat and a loaded group keep a
// bounded number of messages, the open one row for row, and a flood starts
// at most one friend-request load while one is under way.
TEST_F(HostileEvents, Floods)
{
    using winrt::VeltraIM::implementation::ConvItem;
    constexpr int kFlood = 300;
    constexpr std::size_t kKeptMax = 1000;
    // A service that takes every request and never answers: a load stays under
    // way through the flood that started it. A refused one could fail before
    // its await and let the flood's next event start a load of its own, rightly.
    // Its end at the test's end fails them, and the window is let go.
    veltra::test::RawHttpServer silent(
        [](const veltra::test::RawRequest&) { return veltra::test::RawAction::StaySilent(); });
    veltra::SetApiBaseUrlForTesting(silent.BaseUrl());
    auto& w = Build();
    static auto* client = new veltra::SocketClient;
    veltra::SocketClientTestPeer peer(*client);
    client->SetCallbacks(
        {[&w](const std::u16string& name, const plat::JsonObject& data) { w.HandleRealtimeEvent(name, data); },
         [](bool) {}});
    // A clock that stands still: every event of a flood is handled before the checks.
    w.m_realtimeClock = [] { return std::int64_t{0}; };
    const auto chat = [](std::int64_t target, bool group) {
        ConvItem c;
        c.title = group ? u"项目讨论组" : u"张伟";
        c.targetId = target;
        c.isGroup = group;
        c.historyLoaded = true;
        return c;
    };
    Exercise({"events", [&](std::string_view input) -> std::string {
                  // A forced disconnect among the mutations empties the list: the chats come back.
                  if (w.m_convs.size() != 2 || w.m_activeConv != 0) {
                      w.m_convs = {chat(10002, false), chat(20001, true)};
                      w.m_activeConv = 0;
                      w.RenderMessages();
                  }
                  const std::uint64_t loads = w.m_requestLoadsStarted;
                  const std::u16string packet = plat::Utf8ToUtf16(input);
                  for (int i = 0; i < kFlood; ++i) peer.HandlePacket(packet);
                  client->Stop();
                  if (w.m_requestLoadsStarted > loads + 1)
                      return std::to_string(w.m_requestLoadsStarted - loads) + " friend-request loads for one flood";
                  for (const ConvItem& c : w.m_convs)
                      if (c.messages.size() > kKeptMax) return std::to_string(c.messages.size()) + " messages kept";
                  if (w.m_activeConv == 0 && w.MessagePanel()->Children().Size() != w.m_convs[0].messages.size())
                      return "rows out of step with the open chat's messages";
                  return std::string();
              }});
}

class HostileFiles : public veltra::test::WindowFixture {};

TEST_F(HostileFiles, FavoritesAndChatPrefs)
{
    auto& w = Build();
    std::filesystem::create_directories(AppFolderPath());
    Exercise({"favorites", [&](std::string_view input) {
                  std::ofstream(AppFolderPath() / "favorites.0.json", std::ios::binary) << input;
                  w.LoadFavorites();
                  return std::string();
              }});
    Exercise({"chat-prefs", [&](std::string_view input) {
                  std::ofstream(AppFolderPath() / "chat-prefs.json", std::ios::binary) << input;
                  w.LoadChatPrefs();
                  return std::string();
              }});
}

}  // namespace
