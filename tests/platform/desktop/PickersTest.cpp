// The folder and save pickers through the fake: what they ask, and a path,
// a cancel or a failure as the answer.
#include <gtest/gtest.h>

#include "platform/async/TestLoop.h"
#include "platform/core/PlatformError.h"
#include "platform/desktop/Pickers.h"

namespace {

using namespace plat::desktop;

class PickersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plat::test::EnsureUiThread(); }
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
        SetPickerFakeForTesting([&](const PickerRequest& r) -> std::optional<std::u16string> {
            seen = r;
            if (c.answer == 2) throw plat::PlatformError(u"无法打开对话框");
            if (c.answer == 1) return std::nullopt;
            return u"/home/用户/下载 目录";
        });
        FolderPicker picker;
        picker.InitializeWithWindow(77);
        picker.FileTypeFilter().push_back(u"*");
        auto folder = plat::test::RunUntilComplete(picker.PickSingleFolderAsync());
        EXPECT_EQ(seen.kind, PickerRequest::Kind::Folder) << c.name;
        EXPECT_EQ(seen.ownerWindow, 77u) << c.name;
        EXPECT_EQ(seen.typeFilter, std::vector<std::u16string>{u"*"}) << c.name;
        if (c.answer == 0) {
            ASSERT_TRUE(folder) << c.name;
            EXPECT_EQ(folder->Path(), u"/home/用户/下载 目录");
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
}

}  // namespace
