#pragma once
// The composer's tests: the window signed in as demo against the local
// service, a chat opened with its history in, and the service's log of what
// the composer posted.
#include <string>
#include <vector>

#include "tests/chats/OpenChatFixture.h"

namespace veltra::test {

class ComposerFixture : public OpenChatFixture {
protected:
    void TearDown() override;

    // Signs in and opens the chat with that target, its history loaded.
    MainWindow& OpenChat(std::int64_t targetId, bool group = false);
    // Opens that chat of the signed-in window, its history loaded; its index.
    int Open(std::int64_t targetId, bool group = false);
    // The bodies of the requests of that method and path, oldest first.
    std::vector<plat::JsonObject> Bodies(const std::string& method, const std::string& path);
    std::vector<plat::JsonObject> Posts() { return Bodies("POST", "/api/messages"); }
    int Uploads() { return static_cast<int>(Bodies("POST", "/api/upload").size()); }
    // The open chat's messages.
    std::vector<UiMsg>& Messages() { return W().m_convs[W().m_activeConv].messages; }
    // A file in a folder of this test.
    std::u16string MakeFile(const std::string& name, std::size_t bytes, char fill = 'x');
    // Types the text and presses the send button.
    void Send(const std::u16string& text);
    // Moves the chat to the end of the list, as a reload that sorts it last
    // would; the chats after it come forward one place.
    void MoveToEnd(int index);
    // A message of demo's to 张伟 with these fields stored under that client
    // id, as a post the client gave up on may have been; its server id.
    std::int64_t StoreAsDemo(const std::string& fields, const std::u16string& clientId);
    // The meta line without its time: " · 已送达", or the whole line when it has no time.
    static std::u16string Status(const UiMsg& m);
};

}  // namespace veltra::test
