// What OpenExternal may open (a table of targets), what reaches the launcher,
// and copying text to the clipboard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/External.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/core/Uri.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Launcher.h"
#include "platform/ui/Render.h"
#include "tests/common_ui/UiFixture.h"

using namespace veltra;
using plat::desktop::LaunchKind;
namespace fs = std::filesystem;

namespace {

struct Launch {
    LaunchKind kind;
    std::u16string target;
    friend bool operator==(const Launch&, const Launch&) = default;
};

// A temporary directory standing in for $TMPDIR, with the client's folder
// private folder "VeltraIM-<uid>" inside and a few files in and around it.
class ExternalTest : public testing::Test {
protected:
    void SetUp() override
    {
        plat::ui::EnsureGuiApplication();
        m_oldTmp = plat::GetEnv(u"TMPDIR");
        plat::SetEnv(u"TMPDIR", plat::Utf8ToUtf16(m_dir.Path()));
        m_root = m_dir.Path() + "/VeltraIM-" + std::to_string(::getuid());
        fs::create_directories(m_root);
        fs::permissions(m_root, fs::perms::owner_all);
        fs::create_directories(m_root + "/files");
        fs::create_directories(m_root + "/paste");
        fs::create_directories(m_root + "evil");
        for (const char* name : {"/files/report.pdf", "/files/a b 视频.mp4", "/paste/x.png", "/files/run.sh",
                                 "/files/app.desktop", "/files/Setup.EXE", "/files/tool"})
            Write(m_root + name);
        ::chmod((m_root + "/files/tool").c_str(), 0755);
        Write(m_dir.Path() + "/outside.txt");
        Write(m_root + "evil/x.pdf");
        fs::create_symlink(m_dir.Path() + "/outside.txt", m_root + "/files/link.pdf");

        plat::desktop::Launcher::SetSinkForTesting([this](LaunchKind kind, const std::u16string& target) {
            m_launches.push_back({kind, target});
            return true;
        });
    }
    void TearDown() override
    {
        plat::desktop::Launcher::SetSinkForTesting({});
        if (m_oldTmp) plat::SetEnv(u"TMPDIR", *m_oldTmp);
        else plat::UnsetEnv(u"TMPDIR");
    }
    static void Write(const std::string& path) { std::ofstream(path) << "data"; }
    std::u16string Root() const { return plat::Utf8ToUtf16(m_root); }
    std::u16string Tmp() const { return plat::Utf8ToUtf16(m_dir.Path()); }

    veltra::test::TempDir m_dir;
    std::string m_root;
    std::optional<std::u16string> m_oldTmp;
    std::vector<Launch> m_launches;
};

TEST_F(ExternalTest, PolicyTable)
{
    using K = ExternalTargetKind;
    const std::u16string R = Root(), T = Tmp();
    struct Case {
        std::u16string target;
        K kind;
        std::u16string opens;  // for Web and File
    };
    const std::vector<Case> cases = {
        // Web links, as they stand.
        {u"https://cdn.example/v/1.mp4?sig=a%20b", K::Web, u"https://cdn.example/v/1.mp4?sig=a%20b"},
        {u"http://example.com/", K::Web, u"http://example.com/"},
        {u"HTTPS://Example.com/x", K::Web, u"HTTPS://Example.com/x"},
        // Files the client saved: by path, by file URI (escaped or not), via localhost.
        {R + u"/files/report.pdf", K::File, R + u"/files/report.pdf"},
        {u"file://" + R + u"/files/report.pdf", K::File, R + u"/files/report.pdf"},
        {u"file://" + R + u"/files/a%20b%20%E8%A7%86%E9%A2%91.mp4", K::File, R + u"/files/a b 视频.mp4"},
        {u"file://localhost" + R + u"/paste/x.png", K::File, R + u"/paste/x.png"},
        {R + u"/files/../paste/x.png", K::File, R + u"/paste/x.png"},
        // Programs and launchers, even inside the folder.
        {R + u"/files/run.sh", K::Refused, u""},
        {R + u"/files/app.desktop", K::Refused, u""},
        {R + u"/files/Setup.EXE", K::Refused, u""},
        {R + u"/files/tool", K::Refused, u""},
        // Files elsewhere, or made to look inside.
        {T + u"/outside.txt", K::Refused, u""},
        {R + u"/files/../../outside.txt", K::Refused, u""},
        {u"file://" + R + u"/files/..%2F..%2Foutside.txt", K::Refused, u""},
        {R + u"/files/link.pdf", K::Refused, u""},
        {R + u"evil/x.pdf", K::Refused, u""},
        {u"/etc/passwd", K::Refused, u""},
        {u"file:///etc/passwd", K::Refused, u""},
        {u"file://otherhost" + R + u"/files/report.pdf", K::Refused, u""},
        {u"file://" + R + u"/files/report.pdf%00.txt", K::Refused, u""},
        {R + u"/files/missing.pdf", K::Refused, u""},
        {R + u"/files", K::Refused, u""},
        {R, K::Refused, u""},
        // Other schemes and protocol handlers.
        {u"ms-settings:privacy", K::Refused, u""},
        {u"ms-appx:///Assets/a.png", K::Refused, u""},
        {u"mailto:a@example.com", K::Refused, u""},
        {u"javascript:alert(1)", K::Refused, u""},
        {u"steam://run/10", K::Refused, u""},
        {u"smb://host/share/a.pdf", K::Refused, u""},
        // Not a URI at all, or a Windows drive path.
        {u"", K::Refused, u""},
        {u"http://", K::Refused, u""},
        {u"files/report.pdf", K::Refused, u""},
        {u"C:\\Users\\a\\b.txt", K::Refused, u""},
    };
    const std::vector<std::u16string> saved{R};
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.target));
        const ExternalTarget result = ClassifyExternalTarget(c.target, saved);
        EXPECT_EQ(result.kind, c.kind);
        if (c.kind != K::Refused) {
            EXPECT_EQ(result.target, c.opens);
        }
    }
    // Without a saved folder no file opens at all.
    EXPECT_EQ(ClassifyExternalTarget(R + u"/files/report.pdf", {}).kind, K::Refused);
    EXPECT_EQ(ClassifyExternalTarget(R + u"/files/report.pdf", {u""}).kind, K::Refused);
}

TEST_F(ExternalTest, OpenExternalLaunchesOnlyWhatThePolicyAllows)
{
    EXPECT_EQ(ClientSavedFolders(), std::vector<std::u16string>{Root()});
    OpenExternal(u"");
    OpenExternal(u"not a uri");
    OpenExternal(u"ms-settings:privacy");
    OpenExternal(Tmp() + u"/outside.txt");
    OpenExternal(Root() + u"/files/run.sh");
    EXPECT_TRUE(m_launches.empty());

    OpenExternal(u"https://cdn.example/v/1.mp4");
    OpenExternal(u"file://" + Root() + u"/files/report.pdf");
    EXPECT_EQ(m_launches, (std::vector<Launch>{{LaunchKind::Uri, u"https://cdn.example/v/1.mp4"},
                                               {LaunchKind::File, Root() + u"/files/report.pdf"}}));
}

TEST_F(ExternalTest, LaunchFailureIsSwallowed)
{
    plat::desktop::Launcher::SetSinkForTesting(
        [](LaunchKind, const std::u16string&) -> bool { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(OpenExternal(u"https://example.com/"));
}

TEST_F(ExternalTest, CopyTextToClipboard)
{
    CopyTextToClipboard(u"复制的文字 with\nlines");
    EXPECT_EQ(plat::desktop::Clipboard::GetText(), std::optional<std::u16string>(u"复制的文字 with\nlines"));
    CopyTextToClipboard(u"");
    EXPECT_EQ(plat::desktop::Clipboard::GetText().value_or(u"?"), u"");
}

}  // namespace
