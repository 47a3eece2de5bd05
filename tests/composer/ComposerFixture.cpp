/*
 * Drives the signed-in window through a chat and reads back what reached the service. Open waits
 * until the history is in, so a test's own steps start from a settled chat. Send works through the
 * window's own text box and button, and Bodies then takes the matching posts from the service's
 * request log. StoreAsDemo goes the other way and puts a message into the service without the
 * window's part in it.
 */
#include "tests/composer/ComposerFixture.h"

#include <algorithm>
#include <filesystem>

#include "platform/core/File.h"

namespace veltra::test {

void ComposerFixture::TearDown()
{
    // Uploads and posts still under way end before the next test's reset.
    if (m_window) plat::test::PumpUiFor(std::chrono::milliseconds(50));
    OpenChatFixture::TearDown();
}

MainWindow& ComposerFixture::OpenChat(std::int64_t targetId, bool group)
{
    MainWindow& w = SignInQuietly();
    Open(targetId, group);
    return w;
}

int ComposerFixture::Open(std::int64_t targetId, bool group)
{
    MainWindow& w = W();
    const int index = w.FindConv(targetId, group);
    EXPECT_GE(index, 0);
    w.OpenConversation(index);
    // The chat is looked up by index at each poll, so no reference is held across the loop while
    // the list may change.
    EXPECT_TRUE(PumpUntil([&] { return w.m_convs[index].historyLoaded && !w.m_convs[index].historyLoading; }));
    // A group chat also loads its members; a fault a test sets on them afterwards is then its own.
    if (group) {
        // A group with no entry reads as false, that is, as not loading.
        EXPECT_TRUE(PumpUntil([&] { return !w.m_groupDetailLoading[targetId]; }));
    }
    return index;
}

std::vector<plat::JsonObject> ComposerFixture::Bodies(const std::string& method, const std::string& path)
{
    const plat::JsonObject reply = plat::JsonObject::Parse(m_svc->Control("GET", "/_control/requests?limit=200").body);
    std::vector<plat::JsonObject> bodies;
    for (const plat::JsonObject& r : veltra::ListObjects(reply))
        if (r.GetNamedString(u"method") == plat::Utf8ToUtf16(method) &&
            r.GetNamedString(u"path") == plat::Utf8ToUtf16(path))
            bodies.push_back(r.GetNamedObject(u"body", plat::JsonObject()));
    return bodies;
}

std::u16string ComposerFixture::MakeFile(const std::string& name, std::size_t bytes, char fill)
{
    const std::filesystem::path folder = m_root / "files";
    std::filesystem::create_directories(folder);
    const std::u16string path = plat::Utf8ToUtf16((folder / name).string());
    plat::WriteFileAtomic(path, std::string(bytes, fill));
    return path;
}

void ComposerFixture::Send(const std::u16string& text)
{
    W().ComposerBox()->Text(text);
    UnnamedButton(u"发送")->RaiseClick();
}

void ComposerFixture::MoveToEnd(int index)
{
    auto& convs = W().m_convs;
    // The active chat is kept as an index, which the rotation makes stale, so its identity is
    // noted first and looked up again afterwards. Moving index 1 of A B C D gives A C D B: if C
    // was open, the index goes from 2 to 1.
    const std::int64_t open = convs[W().m_activeConv].targetId;
    const bool openGroup = convs[W().m_activeConv].isGroup;
    std::rotate(convs.begin() + index, convs.begin() + index + 1, convs.end());
    W().m_activeConv = W().FindConv(open, openGroup);
    W().RenderConvList();
}

std::int64_t ComposerFixture::StoreAsDemo(const std::string& fields, const std::u16string& clientId)
{
    // The fields are pasted in as raw JSON between two commas, so they must be one or more
    // complete members with no comma at either end. The client id is pasted in the same way,
    // inside quotes.
    const auto reply = m_svc->Control("POST", "/_control/as-user",
                                      R"({"userId":10001,"method":"POST","path":"/api/messages","body":{)"
                                      R"("targetId":10002,"chatType":"private",)" +
                                          fields + R"(,"clientMessageId":")" + plat::Utf16ToUtf8(clientId) + R"("}})");
    const plat::JsonObject data = plat::JsonObject::Parse(plat::Utf8ToUtf16(reply.body)).GetNamedObject(u"data");
    return static_cast<std::int64_t>(data.GetNamedNumber(u"id"));
}

std::u16string ComposerFixture::Status(const UiMsg& m)
{
    const auto dot = m.meta.find(u" · ");
    return dot == std::u16string::npos ? m.meta : m.meta.substr(dot);
}

}  // namespace veltra::test
