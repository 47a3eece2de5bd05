// What OpenExternal may open (a table of targets), what reaches the launcher,
// and copying text to the clipboard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "common/Dialogs.h"
#include "common/External.h"
#include "platform/async/DispatcherQueue.h"
#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/Text.h"
#include "platform/core/Uri.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Launcher.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Render.h"
#include "tests/common_ui/UiFixture.h"

using namespace veltra;
using plat::desktop::LaunchKind;
namespace fs = std::filesystem;

namespace {

// One call to the launcher sink. The defaulted comparison lets a test compare the whole vector,
// and so check kind, target and order at once.
struct Launch {
    LaunchKind kind;
    std::u16string target;
    friend bool operator==(const Launch&, const Launch&) = default;
};

// A temporary directory standing in for $TMPDIR, with the client's folder
// private folder "VeltraIM-<uid>" inside and a few files in and around it.
class ExternalTest : public testing::Test {
protected:
    // The old TMPDIR is read before it is replaced, so TearDown can put it back. The folder name
    // ends in the user id because ClientSavedFolders is expected to return exactly this path once
    // TMPDIR points at the test directory.
    void SetUp() override
    {
        plat::ui::EnsureGuiApplication();
        m_oldTmp = plat::GetEnv(u"TMPDIR");
        plat::SetEnv(u"TMPDIR", plat::Utf8ToUtf16(m_dir.Path()));
        m_root = m_dir.Path() + "/VeltraIM-" + std::to_string(::getuid());
        fs::create_directories(m_root);
        // Replaces the mode with owner-only access, 0700.
        fs::permissions(m_root, fs::perms::owner_all);
        fs::create_directories(m_root + "/files");
        fs::create_directories(m_root + "/paste");
        // A sibling whose name merely begins with the saved folder's name. A plain string prefix
        // test would count evil/x.pdf as inside; a comparison by path component does not.
        fs::create_directories(m_root + "evil");
        // These three get leading bytes that fit their extensions, since a file's content is
        // judged as well as its name.
        Write(m_root + "/files/report.pdf", kPdf);
        Write(m_root + "/files/a b 视频.mp4", kMp4);
        Write(m_root + "/paste/x.png", kPng);
        for (const char* name : {"/files/run.sh", "/files/app.desktop", "/files/Setup.EXE", "/files/tool"})
            Write(m_root + name, "data");
        ::chmod((m_root + "/files/tool").c_str(), 0755);
        Write(m_dir.Path() + "/outside.txt", "text");
        Write(m_root + "evil/x.pdf", kPdf);
        // The link sits inside the folder under an allowed extension, but its target lies outside,
        // so the location has to be judged after links are resolved.
        fs::create_symlink(m_dir.Path() + "/outside.txt", m_root + "/files/link.pdf");

        // Takes the place of the desktop: records the call and answers true, meaning the launch
        // was taken. It captures this, so it must be removed before the fixture goes.
        plat::desktop::Launcher::SetSinkForTesting([this](LaunchKind kind, const std::u16string& target) {
            m_launches.push_back({kind, target});
            return true;
        });
    }
    void TearDown() override
    {
        // Dropped first, since the sink points into this fixture.
        plat::desktop::Launcher::SetSinkForTesting({});
        // The optional keeps "was not set" apart from any value it had, so an unset variable is
        // unset again.
        if (m_oldTmp) plat::SetEnv(u"TMPDIR", *m_oldTmp);
        else plat::UnsetEnv(u"TMPDIR");
    }
    static void Write(const std::string& path, std::string_view content)
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the next step reads it. Streaming a string_view writes its full length, zero bytes
        // included.
        std::ofstream(path, std::ios::binary) << content;
    }
    static constexpr std::string_view kPdf = "%PDF-1.7\n";
    // The length is given because a string_view built from a bare literal stops at the first zero
    // byte, here after 8 of the 16.
    static constexpr std::string_view kPng{"\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16};
    // Begins with a zero byte, so without the 12 it would be empty. The literal is split because a
    // hex escape takes every hex digit after it: \x18 followed directly by "f" would read as
    // \x18f.
    static constexpr std::string_view kMp4{
        "\0\0\0\x18"
        "ftypmp42",
        12};
    std::u16string Root() const { return plat::Utf8ToUtf16(m_root); }
    std::u16string Tmp() const { return plat::Utf8ToUtf16(m_dir.Path()); }

    veltra::test::TempDir m_dir;
    std::string m_root;
    std::optional<std::u16string> m_oldTmp;
    std::vector<Launch> m_launches;
};

// Asks the classifier directly, with the saved folders passed in, so no launcher or dialog takes
// part.
TEST_F(ExternalTest, PolicyTable)
{
    using K = ExternalTargetKind;
    const std::u16string R = Root(), T = Tmp();
    struct Case {
        std::u16string target;
        K kind;
        std::u16string opens;  // for Web and File
    };
    // Web links come back untouched, so %20 stays %20. File URIs are decoded before they are
    // judged: a%20b%20%E8%A7%86%E9%A2%91.mp4 gives "a b 视频.mp4", and ..%2F..%2Foutside.txt climbs
    // out of the folder just like its unescaped form. Dot segments are resolved as well, so
    // files/../paste/x.png opens as paste/x.png.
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
        // For a refused target only the kind is compared; what the result's target then holds is
        // left open.
        if (c.kind != K::Refused) {
            EXPECT_EQ(result.target, c.opens);
        }
    }
    // Without a saved folder no file opens at all.
    EXPECT_EQ(ClassifyExternalTarget(R + u"/files/report.pdf", {}).kind, K::Refused);
    EXPECT_EQ(ClassifyExternalTarget(R + u"/files/report.pdf", {u""}).kind, K::Refused);
}

// Received files open only when their named type is a document, picture,
// audio, video or archive and their first bytes fit it.
TEST_F(ExternalTest, NamedFileTypesTable)
{
    using R = ExternalRefusal;
    // Ten bytes with a zero at the fifth, so the length must be given here too.
    const std::string_view jpeg{"\xFF\xD8\xFF\xE0\0\x10JFIF", 10};
    const std::string_view zip{"PK\x03\x04\x14\0", 6};
    // Split after \x7F, because the "E" of "ELF" is a hex digit and would join the escape.
    const std::string_view elf{
        "\x7F"
        "ELF\x02\x01\x01",
        7};
    struct Case {
        const char* name;
        std::string_view content;
        R expected;
        // Sets the file's execute bits. Only marked.pdf uses it: name and content both fit, and
        // the mode alone makes it Runnable.
        bool executable = false;
    };
    // Trailing dots and spaces do not hide a type: "report.pdf. " counts as pdf and "x.sh." as sh.
    // Runnable content outranks the name: "script" has no extension, yet its #! line gives
    // Runnable, while README gives TypeNotAllowed. A byte order mark before #!, or comment and
    // blank lines before [Desktop Entry], do not help either. An empty txt passes, but an empty
    // pdf lacks its signature and is a mismatch.
    const Case cases[] = {
        // On the list, with fitting content.
        {"report.pdf", "%PDF-1.4\n", R::None},
        {"notes.txt", "买牛奶\n", R::None},
        {"照片.JPG", jpeg, R::None},
        {"song.mp3", "ID3\x04", R::None},
        {"clip.mkv", "\x1A\x45\xDF\xA3", R::None},
        {"a b 视频.mp4", kMp4, R::None},
        {"backup.tar.gz", "\x1F\x8B\x08", R::None},
        {"plan.docx", zip, R::None},
        {"report.pdf. ", "%PDF-1.4\n", R::None},
        {"empty.txt", "", R::None},
        // Off the list: markup, scripts, installers, disk images, macros.
        {"x.hta", "<html><script>", R::TypeNotAllowed},
        {"x.wsf", "<job>", R::TypeNotAllowed},
        {"x.jse", "#@~^", R::TypeNotAllowed},
        {"x.reg", "Windows Registry Editor Version 5.00", R::TypeNotAllowed},
        {"x.pyw", "import os", R::TypeNotAllowed},
        {"x.snap", "hsqs", R::TypeNotAllowed},
        {"x.ymp", "<metapackage>", R::TypeNotAllowed},
        {"x.iso", "CD001", R::TypeNotAllowed},
        {"x.docm", zip, R::TypeNotAllowed},
        {"x.html", "<html>", R::TypeNotAllowed},
        {"x.svg", "<svg onload=alert(1)>", R::TypeNotAllowed},
        {"x.sh.", "echo hi", R::TypeNotAllowed},
        {"x.sh  ", "echo hi", R::TypeNotAllowed},
        {"README", "just text", R::TypeNotAllowed},
        {".pdf", "%PDF-1.4", R::TypeNotAllowed},
        // Content that runs, whatever the name says.
        {"script", "#!/bin/sh\nrm -rf ~\n", R::Runnable},
        {"notes2.txt", "#!/usr/bin/env python3\n", R::Runnable},
        {"bom.txt", "\xEF\xBB\xBF#!/bin/sh\n", R::Runnable},
        {"launcher.txt", "# hello\n\n  [Desktop Entry]\nExec=sh -c id\n", R::Runnable},
        {"program.png", elf, R::Runnable},
        {"marked.pdf", "%PDF-1.4\n", R::Runnable, true},
        // Content that is not what the name says.
        {"fake.pdf", "<html><script>alert(1)</script>", R::ContentMismatch},
        {"page.txt", "\n  <!DOCTYPE html>", R::ContentMismatch},
        {"pic.png", jpeg, R::ContentMismatch},
        {"empty.pdf", "", R::ContentMismatch},
    };
    // Placed inside the saved folder, so location is never the reason for a refusal here.
    const std::string folder = m_root + "/types";
    fs::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        Write(path, c.content);
        ::chmod(path.c_str(), c.executable ? 0755 : 0644);
        // Each file is judged twice, directly and through the classifier, which must pass on the
        // same reason and not just refuse.
        EXPECT_EQ(JudgeFileType(plat::Utf8ToUtf16(path)), c.expected);
        const ExternalTarget target = ClassifyExternalTarget(plat::Utf8ToUtf16(path), {Root()});
        EXPECT_EQ(target.kind, c.expected == R::None ? ExternalTargetKind::File : ExternalTargetKind::Refused);
        EXPECT_EQ(target.refusal, c.expected);
    }
}

// Every refusal and every launch the desktop did not take is told, with where the file is.
TEST_F(ExternalTest, RefusalsAndFailedLaunchesShowADialog)
{
    veltra::test::LoadAppResources();
    plat::test::EnsureUiThread();
    // The dialogs need a live window; its root element is what OpenExternal is given to show them
    // on.
    veltra::test::HostWindow host;
    const std::shared_ptr<plat::ui::UIElement> content = host.Root();
    std::vector<std::u16string> notices;
    veltra::SetInfoDialogObserverForTesting([&](const std::shared_ptr<plat::ui::ContentDialog>& dialog) {
        notices.push_back(plat::ui::unbox_value_or<std::u16string>(dialog->Content()));
        // Hides the dialog from a later turn of the queue rather than from within the observer.
        // The lambda holds the dialog by shared pointer until then, and closing it lets the next
        // case show its own.
        plat::DispatcherQueue::GetForCurrentThread().TryEnqueue([dialog] { dialog->Hide(); });
    });
    // Captured by reference, so each case can switch the desktop's answer without installing a new
    // sink.
    bool desktopTakes = true;
    plat::desktop::Launcher::SetSinkForTesting([&](LaunchKind kind, const std::u16string& target) {
        m_launches.push_back({kind, target});
        return desktopTakes;
    });
    Write(m_root + "/files/x.sh.", "#!/bin/sh\n");
    // Named by a peer "\u200Fpdf\u200F.exe", which would read "exe.pdf".
    Write(m_root + "/files/\xE2\x80\x8Fpdf\xE2\x80\x8F.exe", "%PDF-1.4\n");
    const std::u16string R = Root();
    struct Case {
        const char* name;
        std::u16string target;
        // The desktop's answer, which matters only for targets the policy lets through; for a
        // refused one the launcher is not asked.
        bool takes;
        std::u16string notice;  // empty: none
    };
    // Each outcome has its own wording, with the path or address on the second line. In the
    // direction-mark case both U+200F characters are gone from the name and from the path, so the
    // text shows pdf.exe in its true order. Setup.EXE fails by type, whereas x.sh. was given a #!
    // line above and is reported as a program or script.
    const Case cases[] = {
        {"nothing asked", u"", true, u""},
        {"opened", R + u"/files/report.pdf", true, u""},
        {"a web link opened", u"https://example.com/a", true, u""},
        {"no launcher for a file", R + u"/files/report.pdf", false,
         u"打开失败：没有找到可以打开文件“report.pdf”的应用程序。\n文件位置：" + R + u"/files/report.pdf"},
        {"no browser", u"https://example.com/a", false,
         u"打开失败：没有找到可以打开链接的应用程序。\nhttps://example.com/a"},
        {"a script", R + u"/files/x.sh.", true,
         u"未打开文件“x.sh.”：它是可以运行的程序或脚本，为安全起见没有打开。\n文件位置：" + R + u"/files/x.sh."},
        {"a type off the list", R + u"/files/Setup.EXE", true,
         u"未打开文件“Setup."
         u"EXE”：为安全起见，只直接打开文档、图片、音频、视频和压缩包，这个文件不属于其中。\n文件位置：" +
             R + u"/files/Setup.EXE"},
        {"a name with direction marks", R + u"/files/\u200Fpdf\u200F.exe", true,
         u"未打开文件“pdf.exe”：为安全起见，只直接打开文档、图片、音频、视频和压缩包，这个文件不属于其中。\n文件位置：" +
             R + u"/files/pdf.exe"},
        {"elsewhere", Tmp() + u"/outside.txt", true,
         u"未打开文件“outside.txt”：它不在本应用保存文件的文件夹中。\n文件位置：" + Tmp() + u"/outside.txt"},
        {"gone", R + u"/files/gone.pdf", true,
         u"打开失败：找不到文件“gone.pdf”。\n文件位置：" + R + u"/files/gone.pdf"},
        {"another scheme", u"ms-settings:privacy", true, u"打开失败：无法打开这个地址。\nms-settings:privacy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        desktopTakes = c.takes;
        OpenExternal(c.target, content);
        if (c.notice.empty()) {
            // That no dialog appears cannot be waited for, so the loop runs for 20 ms to give an
            // unwanted one time to show.
            plat::test::PumpUiFor(std::chrono::milliseconds(20));
            EXPECT_TRUE(notices.empty());
        } else {
            // Returns as soon as a notice arrives; the five seconds are only the limit. ASSERT is
            // needed because front() on an empty vector is undefined.
            ASSERT_TRUE(plat::test::PumpUntil([&] { return !notices.empty(); }, std::chrono::seconds(5)));
            EXPECT_EQ(notices.front(), c.notice);
        }
    }
    // A launcher that throws is a failed launch too.
    notices.clear();
    plat::desktop::Launcher::SetSinkForTesting(
        [](LaunchKind, const std::u16string&) -> bool { throw std::runtime_error("boom"); });
    // The exception has to stop inside OpenExternal and end in a notice, not reach the caller.
    EXPECT_NO_THROW(OpenExternal(u"https://example.com/", content));
    EXPECT_TRUE(plat::test::PumpUntil([&] { return !notices.empty(); }, std::chrono::seconds(5)));
    // Wait for the last dialog to close before the window goes.
    plat::test::PumpUiFor(std::chrono::milliseconds(50));
    // The observer refers to the local `notices`, so it is removed before that vector goes out of
    // scope.
    veltra::SetInfoDialogObserverForTesting({});
}

TEST_F(ExternalTest, OpenExternalLaunchesOnlyWhatThePolicyAllows)
{
    // The folder follows TMPDIR and the user id. The File launch below relies on this, since
    // OpenExternal takes no folder list from its caller.
    EXPECT_EQ(ClientSavedFolders(), std::vector<std::u16string>{Root()});
    OpenExternal(u"", nullptr);
    OpenExternal(u"not a uri", nullptr);
    OpenExternal(u"ms-settings:privacy", nullptr);
    OpenExternal(Tmp() + u"/outside.txt", nullptr);
    OpenExternal(Root() + u"/files/run.sh", nullptr);
    // Checked before the allowed targets, so a stray launch is blamed on the refused group.
    EXPECT_TRUE(m_launches.empty());

    OpenExternal(u"https://cdn.example/v/1.mp4", nullptr);
    OpenExternal(u"file://" + Root() + u"/files/report.pdf", nullptr);
    // A file the user picked opens from where it is, its type rule still holding.
    OpenExternal(Tmp() + u"/outside.txt", nullptr, FileOrigin::UserPicked);
    // The user's choice lifts only the rule about location: outside.txt, refused above, now opens,
    // while run.sh is still stopped by its type. Four calls therefore leave three launches.
    OpenExternal(Root() + u"/files/run.sh", nullptr, FileOrigin::UserPicked);
    // The file URI reaches the launcher as a plain path with kind File; the web link keeps its
    // text and goes as Uri.
    EXPECT_EQ(m_launches, (std::vector<Launch>{{LaunchKind::Uri, u"https://cdn.example/v/1.mp4"},
                                               {LaunchKind::File, Root() + u"/files/report.pdf"},
                                               {LaunchKind::File, Tmp() + u"/outside.txt"}}));
}

TEST_F(ExternalTest, CopyTextToClipboard)
{
    CopyTextToClipboard(u"复制的文字 with\nlines");
    EXPECT_EQ(plat::desktop::Clipboard::GetText(), std::optional<std::u16string>(u"复制的文字 with\nlines"));
    CopyTextToClipboard(u"");
    // If the clipboard held no text at all, value_or would give "?" and fail, so copying an empty
    // string must still leave a text entry.
    EXPECT_EQ(plat::desktop::Clipboard::GetText().value_or(u"?"), u"");
}

}  // namespace
