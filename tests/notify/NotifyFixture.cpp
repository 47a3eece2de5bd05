#include "tests/notify/NotifyFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "notify/WindowIcon.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/media/MediaPlayer.h"

namespace veltra::test {

bool Pump(const std::function<bool()>& done)
{
    return plat::test::PumpUntil(done, std::chrono::seconds(10));
}

void NotifyFixture::SetUp()
{
    ServiceWindowFixture::SetUp();
    plat::SetEnv(u"XDG_DATA_HOME", plat::Utf8ToUtf16(DataHome()));
    plat::UnsetEnv(u"DBUS_SESSION_BUS_ADDRESS");
    // No user bus of the machine's either: each test chooses its bus.
    m_oldRuntimeDir = plat::GetEnv(u"XDG_RUNTIME_DIR");
    std::filesystem::create_directories(RuntimeDir());
    std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all);
    plat::SetEnv(u"XDG_RUNTIME_DIR", plat::Utf8ToUtf16(RuntimeDir()));
    veltra::Notif::ResetForTesting();
    winrt::VeltraIM::implementation::ResetLogoCacheForTesting();
    plat::media::SetMediaPlayerFakeForTesting(true);
    std::error_code ec;
    const auto size = std::filesystem::file_size(plat::Utf16ToUtf8(veltra::Notif::LogPath()), ec);
    m_logStart = ec ? 0 : size;
}

void NotifyFixture::TearDown()
{
    ServiceWindowFixture::TearDown();
    // The service lets go of the bus before the bus goes.
    veltra::Notif::ResetForTesting();
    m_server.reset();
    plat::UnsetEnv(u"XDG_DATA_HOME");
    if (m_oldRuntimeDir) plat::SetEnv(u"XDG_RUNTIME_DIR", *m_oldRuntimeDir);
    else plat::UnsetEnv(u"XDG_RUNTIME_DIR");
    plat::media::SetMediaPlayerFakeForTesting(std::nullopt);
}

FakeNotificationServer& NotifyFixture::StartServer(bool present, std::vector<std::u16string> capabilities,
                                                   const std::string& listenAddress)
{
    m_server = std::make_unique<FakeNotificationServer>(present, std::move(capabilities), listenAddress);
    EXPECT_TRUE(m_server->Started()) << "no dbus-daemon";
    return *m_server;
}

MainWindow& NotifyFixture::SignedIn()
{
    MainWindow& w = Build();
    SignIn();
    if (m_server) Pump([&] { return veltra::Notif::Instance().Registered() || Logged(R"(\[Init\] Register .*)"); });
    return w;
}

std::vector<std::string> NotifyFixture::RawLogLines() const
{
    std::ifstream in(plat::Utf16ToUtf8(veltra::Notif::LogPath()), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(m_logStart));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> NotifyFixture::LogLines() const
{
    std::vector<std::string> lines;
    for (const std::string& l : RawLogLines()) lines.push_back(l.size() > 13 ? l.substr(13) : l);
    return lines;
}

bool NotifyFixture::Logged(const std::string& pattern) const
{
    const std::regex re(pattern);
    for (const std::string& l : LogLines())
        if (std::regex_match(l, re)) return true;
    return false;
}

bool NotifyFixture::WaitLogged(const std::string& pattern)
{
    return Pump([&] { return Logged(pattern); });
}

}  // namespace veltra::test
