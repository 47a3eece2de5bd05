// The folder and save pickers through the fake: what they ask, and a path,
// a cancel or a failure as the answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/async/TestLoop.h"
#include "platform/core/Environment.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/desktop/Pickers.h"

namespace {

using namespace plat::desktop;

// The real dialog is a Qt program of its own: started under a sanitizer on a
// busy machine it takes tens of seconds to show (the wait ends when it does).
constexpr std::chrono::minutes kRealDialogLimit{2};

class PickersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plat::test::EnsureUiThread(); }
    // The fakes capture locals of the test by reference, so none may outlive it. The tests of the
    // real dialogs also depend on no fake being left behind.
    void TearDown() override { SetPickerFakeForTesting({}); }
};

TEST_F(PickersTest, AFolderPickerGivesThePathOrNothingOnCancelAndOnFailure)
{
    struct Case {
        const char* name;
        int answer;  // 0 a path, 1 cancel, 2 a failure
    };
    for (Case c : {Case{"path", 0}, Case{"cancel", 1}, Case{"failure", 2}}) {
        PickerRequest seen;
        // The fake takes the dialog's place: it copies the request for the checks below and then
        // answers with a path, an empty optional for cancel, or an exception.
        SetPickerFakeForTesting([&](const PickerRequest& r) -> std::optional<std::u16string> {
            seen = r;
            // The exception must not come out of PickSingleFolderAsync: the failure case expects
            // the same null folder as cancel does.
            if (c.answer == 2) throw plat::PlatformError(u"无法打开对话框");
            if (c.answer == 1) return std::nullopt;
            return u"/home/用户/下载 目录";
        });
        FolderPicker picker;
        picker.InitializeWithWindow(77);
        picker.FileTypeFilter().push_back(u"*");
        // The fake has run by the time this returns, so seen holds the request when it is checked.
        auto folder = plat::test::RunUntilComplete(picker.PickSingleFolderAsync());
        EXPECT_EQ(seen.kind, PickerRequest::Kind::Folder) << c.name;
        EXPECT_EQ(seen.ownerWindow, 77u) << c.name;
        EXPECT_EQ(seen.typeFilter, std::vector<std::u16string>{u"*"}) << c.name;
        if (c.answer == 0) {
            ASSERT_TRUE(folder) << c.name;
            EXPECT_EQ(folder->Path(), u"/home/用户/下载 目录");
            // The name is the last part of the path, with its space kept.
            EXPECT_EQ(folder->Name(), u"下载 目录");
        } else {
            EXPECT_FALSE(folder) << c.name;
        }
    }
}

TEST_F(PickersTest, ASavePickerAsksWithTheNameAndTypesAndCreatesNothing)
{
    PickerRequest seen;
    SetPickerFakeForTesting([&](const PickerRequest& r) -> std::optional<std::u16string> {
        seen = r;
        // The answer names a file that has not been created; the picker must still return a file
        // object for it.
        return u"/nowhere/备份 1.json";
    });
    FileSavePicker picker;
    picker.SuggestedFileName(u"VeltraIM_backup");
    picker.FileTypeChoices().push_back({u"JSON 备份", {u".json"}});
    auto file = plat::test::RunUntilComplete(picker.PickSaveFileAsync());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Path(), u"/nowhere/备份 1.json");
    EXPECT_EQ(seen.kind, PickerRequest::Kind::SaveFile);
    EXPECT_EQ(seen.suggestedFileName, u"VeltraIM_backup");
    ASSERT_EQ(seen.fileTypes.size(), 1u);
    EXPECT_EQ(seen.fileTypes[0].name, u"JSON 备份");
    EXPECT_EQ(seen.fileTypes[0].extensions, std::vector<std::u16string>{u".json"});
    // The test sets no start location, so this checks the save picker's own default, the user's
    // download folder.
    EXPECT_EQ(seen.startFolder, XdgUserFolder(u"DOWNLOAD"));
}

TEST_F(PickersTest, AFileOpenPickerGivesTheLocalFilesThatPassItsFilter)
{
    char tmpl[] = "/tmp/veltra-open-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array and not a string literal.
    const std::string dir = ::mkdtemp(tmpl);
    for (const char* name : {"a.PNG", "b.jpg", "c.txt", "空.png"}) std::ofstream(dir + "/" + name) << "x";
    // A folder whose name passes the image filter: it must be dropped for being a folder, since
    // its extension alone would let it through.
    std::filesystem::create_directory(dir + "/folder.png");
    const auto path = [&](const char* name) { return plat::Utf8ToUtf16(dir + "/" + name); };
    struct Case {
        const char* name;
        std::vector<std::u16string> filter;
        int answer;  // 0 the files below, 1 cancel, 2 failure
        std::vector<std::u16string> expected;
    } cases[] = {
        {"images, any case", {u".png", u".jpg"}, 0, {path("a.PNG"), path("b.jpg"), path("空.png")}},
        {"every type", {u"*"}, 0, {path("a.PNG"), path("b.jpg"), path("c.txt"), path("空.png")}},
        {"cancel", {u"*"}, 1, {}},
        {"failure", {u"*"}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickerRequest seen;
        // For several files the answer is one string with an entry per line. The picker splits it,
        // drops what is not an existing local file, and then applies the type filter.
        SetPickerFakeForTesting([&](const PickerRequest& r) -> std::optional<std::u16string> {
            seen = r;
            if (c.answer == 2) throw plat::PlatformError(u"坏了");
            if (c.answer == 1) return std::nullopt;
            // Non-local entries, missing files and folders are left out.
            return path("a.PNG") + u"\nsmb://host/x.png\n" + path("b.jpg") + u"\n" + path("gone.png") + u"\n" +
                   path("folder.png") + u"\n" + path("c.txt") + u"\n" + path("空.png") + u"\n";
        });
        FileOpenPicker picker;
        picker.InitializeWithWindow(0x2a00007);
        picker.ViewMode(PickerViewMode::Thumbnail);
        picker.SuggestedStartLocation(PickerLocationId::PicturesLibrary);
        picker.FileTypeFilter() = c.filter;
        const auto files = plat::test::RunUntilComplete(picker.PickMultipleFilesAsync());
        std::vector<std::u16string> got;
        for (const auto& f : files) got.push_back(f->Path());
        // The files come back in the order the dialog named them. With the image filter c.txt is
        // dropped and the other three keep their places; cancel and failure both give an empty
        // list.
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(seen.kind, PickerRequest::Kind::OpenFiles);
        EXPECT_EQ(seen.viewMode, PickerViewMode::Thumbnail);
        // The owner window 0x2a00007 is written as x11: followed by its lower-case hex digits,
        // without the 0x.
        EXPECT_EQ(seen.PortalParentWindow(), u"x11:2a00007");
        // This test keeps the machine's own home folder, so the exact start folder is unknown and
        // only its presence is checked.
        EXPECT_FALSE(seen.startFolder.empty());
    }
    std::filesystem::remove_all(dir);
}

// A home folder of its own, with the user's folders named in user-dirs.dirs.
class UserFoldersTest : public PickersTest {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/veltra-home-XXXXXX";
        m_home = ::mkdtemp(tmpl);
        // The old values are saved before anything is changed. An empty optional records that a
        // variable was not set, which differs from one set to an empty text.
        for (const char16_t* name : {u"HOME", u"LOCALAPPDATA", u"XDG_CONFIG_HOME"}) m_saved[name] = plat::GetEnv(name);
        plat::SetEnv(u"HOME", plat::Utf8ToUtf16(m_home));
        plat::UnsetEnv(u"LOCALAPPDATA");
        // The config folder lies inside the temporary home, so the file written by UserDirs is the
        // one that XdgUserFolder reads.
        plat::SetEnv(u"XDG_CONFIG_HOME", plat::Utf8ToUtf16(m_home + "/.config"));
        std::filesystem::create_directories(m_home + "/.config");
    }
    // The environment belongs to the whole process, so it is put back for the tests that follow.
    // The base TearDown is hidden by this override and must be called by hand to remove a fake.
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value) plat::SetEnv(name, *value);
            else plat::UnsetEnv(name);
        }
        std::filesystem::remove_all(m_home);
        PickersTest::TearDown();
    }
    // Each call replaces the whole file, so earlier entries are gone. The temporary stream closes
    // at the end of the statement, which puts the text on disk before the next lookup.
    void UserDirs(const std::string& lines) { std::ofstream(m_home + "/.config/user-dirs.dirs") << lines; }
    // The folder is appended as it is, so it needs its own leading slash; an empty one gives the
    // home folder itself.
    std::u16string In(const std::string& folder) const { return plat::Utf8ToUtf16(m_home + folder); }

    std::string m_home;
    std::map<std::u16string, std::optional<std::u16string>> m_saved;
};

TEST_F(UserFoldersTest, TheStartFolderIsTheUsersXdgFolderOrHome)
{
    // Only these two folders exist at first. The documents folder is named in the file below but
    // never created, which makes its lookup fall back to the home folder.
    std::filesystem::create_directories(m_home + "/图片");
    std::filesystem::create_directories(m_home + "/Downloads");
    UserDirs("XDG_PICTURES_DIR=\"$HOME/图片\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
    EXPECT_EQ(XdgUserFolder(u"PICTURES"), In("/图片"));
    EXPECT_EQ(XdgUserFolder(u"DOCUMENTS"), In(""));  // named but missing
    EXPECT_EQ(XdgUserFolder(u"DOWNLOAD"), In("/Downloads"));  // not named: the desktop's default
    std::filesystem::create_directories(m_home + "/下载");
    // Downloads still exists, yet the folder named in the file wins. The changed answer also shows
    // that the file is read again and not remembered from the first lookup.
    UserDirs("XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    EXPECT_EQ(XdgUserFolder(u"DOWNLOAD"), In("/下载"));
}

// The real dialogs in their helper, under the offscreen platform: Qt's own
// texts in Chinese, each starting in the user's folder for its kind, and in
// dark colours when the window's theme is dark.
TEST_F(UserFoldersTest, TheRealDialogsSpeakChineseAndStartInTheUsersFolder)
{
    for (const char* folder : {"/图片", "/文档", "/下载"}) std::filesystem::create_directories(m_home + folder);
    UserDirs("XDG_PICTURES_DIR=\"$HOME/图片\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    const std::string described = m_home + "/described.txt";
    plat::SetEnv(u"QT_QPA_PLATFORM", u"offscreen");
    // The helper cancels its dialog after this many milliseconds, so every pick below ends without
    // a choice and nobody has to press a button.
    plat::SetEnv(u"VELTRA_FILE_DIALOG_CANCEL_AFTER_MS", u"300");
    // The helper writes what its dialog shows to this file, one item per line, such as folder= or
    // button=. The checks below search that text.
    plat::SetEnv(u"VELTRA_FILE_DIALOG_DESCRIBE", plat::Utf8ToUtf16(described));
    // The fields choose the picker: folderPicker gives a folder dialog, otherwise the download
    // folder gives the save dialog and the other folders give the open dialog.
    struct Case {
        const char* name;
        std::string folder;
        bool folderPicker = false;
        bool dark = false;
    };
    for (const Case& c : {Case{"pictures", "/图片"}, Case{"files", "/文档"}, Case{"the backup", "/下载"},
                          Case{"the download folder", "/下载", true}, Case{"dark", "/下载", true, true}}) {
        SCOPED_TRACE(c.name);
        // The last description is deleted first, so a dialog that never appears leaves an empty
        // text instead of passing on the previous case's output.
        std::filesystem::remove(described);
        if (c.folderPicker) {
            FolderPicker picker;
            picker.SuggestedStartLocation(PickerLocationId::Downloads);
            picker.DarkTheme(c.dark);
            EXPECT_FALSE(plat::test::RunUntilComplete(picker.PickSingleFolderAsync(), kRealDialogLimit));
        } else if (c.folder == "/下载") {
            // No start location is set here, so the expected download folder must come from the
            // picker itself.
            FileSavePicker picker;
            picker.SuggestedFileName(u"VeltraIM_backup");
            picker.FileTypeChoices().push_back({u"JSON 备份", {u".json"}});
            EXPECT_FALSE(plat::test::RunUntilComplete(picker.PickSaveFileAsync(), kRealDialogLimit));
        } else {
            FileOpenPicker picker;
            picker.SuggestedStartLocation(c.folder == "/图片" ? PickerLocationId::PicturesLibrary
                                                              : PickerLocationId::DocumentsLibrary);
            picker.FileTypeFilter().push_back(u"*");
            EXPECT_TRUE(plat::test::RunUntilComplete(picker.PickMultipleFilesAsync(), kRealDialogLimit).empty());
        }
        std::ifstream in(described);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The line break is part of the search, so a longer path that merely begins with this
        // folder does not match.
        EXPECT_NE(text.find("folder=" + m_home + c.folder + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("button=取消"), std::string::npos) << text;
        if (c.folder == "/下载" && !c.folderPicker) {
            EXPECT_NE(text.find("text=VeltraIM_backup"), std::string::npos) << text;
        }
        // Comparing the two booleans checks both directions: the dark window colour must be there
        // in the dark case and absent in the others.
        EXPECT_EQ(text.find("window=#202020") != std::string::npos, c.dark) << text;
        EXPECT_EQ(text.find("button=Cancel"), std::string::npos) << text;
    }
    // These switches would also act on dialogs opened by later tests, and the saved variables
    // restored in TearDown do not include them.
    plat::UnsetEnv(u"VELTRA_FILE_DIALOG_CANCEL_AFTER_MS");
    plat::UnsetEnv(u"VELTRA_FILE_DIALOG_DESCRIBE");
}

// The real dialog in its helper, under the offscreen platform, cancelled
// by its test switch: an empty list and no crash.
TEST_F(PickersTest, TheRealOpenDialogCancelledGivesNoFiles)
{
    plat::SetEnv(u"QT_QPA_PLATFORM", u"offscreen");
    plat::SetEnv(u"VELTRA_FILE_DIALOG_CANCEL_AFTER_MS", u"300");
    FileOpenPicker picker;
    picker.SuggestedStartLocation(PickerLocationId::DocumentsLibrary);
    picker.FileTypeFilter().push_back(u".png");
    const auto files = plat::test::RunUntilComplete(picker.PickMultipleFilesAsync(), kRealDialogLimit);
    plat::UnsetEnv(u"VELTRA_FILE_DIALOG_CANCEL_AFTER_MS");
    EXPECT_TRUE(files.empty());
}

}  // namespace
