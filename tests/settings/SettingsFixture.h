#pragma once
// The settings suites' ground: the window of the shell's fixture with the
// settings area opened as the rail opens it, readers of what the area shows,
// a user object stored as a sign-in stores it, and a count of the writes of
// settings.json.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/core/Text.h"
#include "platform/json/JsonObject.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Border.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"
#include "service/Api.h"
#include "tests/support/WindowFixture.h"

namespace veltra::test {

// Counts the atomic writes of one file in a folder from the moment it is made.
// Each write renames its own temporary ("<name>.tmp-" and 8 hex digits) over
// the file; those renames are counted by the temporary's name, which differs
// from write to write, so that the kernel never merges two writes' events.
class FileWriteCounter {
public:
    FileWriteCounter(const std::filesystem::path& folder, std::string name) : m_name(std::move(name))
    {
        std::filesystem::create_directories(folder);
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_FROM);
    }
    ~FileWriteCounter()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileWriteCounter(const FileWriteCounter&) = delete;
    FileWriteCounter& operator=(const FileWriteCounter&) = delete;

    // Writes seen so far (events are queued by the kernel before the write returns).
    int Count()
    {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                if (ev->len && std::string(ev->name).rfind(m_name + ".tmp-", 0) == 0) ++m_count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        return m_count;
    }

private:
    std::string m_name;
    int m_fd = -1;
    int m_count = 0;
};

class SettingsFixture : public WindowFixture {
protected:
    using MainWindow = winrt::VeltraIM::implementation::MainWindow;

    void SetUp() override
    {
        WindowFixture::SetUp();
        m_writes = std::make_unique<FileWriteCounter>(AppFolderPath(), "settings.json");
    }

    // The window with the settings area opened by the rail's settings button.
    MainWindow& OpenSettings()
    {
        if (!m_window) Build();
        W().OnNavSettingsClick(nullptr, {});
        return W();
    }
    int SettingsWrites() { return m_writes->Count(); }
    plat::JsonObject SettingsFile() const;

    // The user object a sign-in reply stores (no sign-in screen, no requests).
    static void StoreUser(const std::string& userJson);

    // The category list and the rendered page.
    std::shared_ptr<plat::ui::Border> CategoryRow(const std::u16string& label);
    std::u16string PageTitle();
    std::shared_ptr<plat::ui::StackPanel> Page();
    std::u16string Footer();
    // The titles of the page's section cards, in order.
    std::vector<std::u16string> SectionTitles();
    // The switch of the row labelled so, on the page shown.
    std::shared_ptr<plat::ui::ToggleSwitch> Switch(const std::u16string& label);
    // The value of the link row labelled so, on the page shown.
    std::u16string LinkValue(const std::u16string& label);
    // The link row labelled so, on the page shown.
    std::shared_ptr<plat::ui::Border> LinkRow(const std::u16string& label);
    std::vector<std::shared_ptr<plat::ui::TextBox>> TextBoxesOfPage();
    std::vector<std::shared_ptr<plat::ui::ComboBox>> CombosOfPage();
    // The page's button whose content is, or holds, the text.
    std::shared_ptr<plat::ui::Button> PageButton(const std::u16string& text);

    // Every TextBlock text below an element, in tree order.
    static std::vector<std::u16string> Texts(plat::ui::UIElement& root);

    std::unique_ptr<FileWriteCounter> m_writes;
};

}  // namespace veltra::test
