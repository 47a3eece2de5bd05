// Realtime packets (engine.io and socket.io frames as the service or anyone
// between sends them) and the files of this machine that a hand or another
// program may have damaged: favorites and chat preferences.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Text.h"
#include "tests/hostile/HostileHarness.h"
#include "tests/realtime/RealtimeFixture.h"
#include "tests/support/WindowFixture.h"

using namespace veltra::test::hostile;

namespace {

TEST(HostilePackets, RealtimeFrames)
{
    // The client lives as long as the process, as the window's does.
    static auto* client = new veltra::SocketClient;
    veltra::SocketClientTestPeer peer(*client);
    std::string problem;
    client->m_onEvent = [&problem](const std::u16string& name, const plat::JsonObject& data) {
        if (name.empty() || !data) problem = "an event without a name or data";
    };
    client->m_onConnectionChanged = [](bool) {};
    Exercise({"packets", [&](std::string_view input) {
                  problem.clear();
                  peer.HandlePacket(plat::Utf8ToUtf16(input));
                  // Answers queue up without a connection: a stop empties the queue.
                  client->Stop();
                  return problem;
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
