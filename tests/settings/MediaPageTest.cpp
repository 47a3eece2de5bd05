// The media devices page: its rows over the fake device lists, what a choice
// stores, and the gathering's status, refresh, failures and late ends.
#include <chrono>

#include "platform/async/TestLoop.h"
#include "platform/core/Clock.h"
#include "platform/media/DeviceInformation.h"
#include "platform/ui/ItemsControls.h"
#include "tests/settings/SettingsFixture.h"

using namespace plat::ui;
using namespace std::chrono_literals;

namespace {

using winrt::VeltraIM::implementation::AVDevice;

class MediaPageTest : public veltra::test::SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The list index is the kind of device: 0 microphones, 1 cameras, 2 speakers. mic-2 has no
        // name, so that the label made up for it can be tested.
        plat::media::DeviceFake fake;
        fake.lists[0] = {{u"mic-1", u"USB 麦克风"}, {u"mic-2", u""}};
        fake.lists[1] = {{u"cam-1", u"集成摄像头"}};
        fake.lists[2] = {{u"spk-1", u"扬声器"}};
        SetFake(fake);
    }
    void TearDown() override
    {
        plat::media::SetDeviceFakeForTesting(std::nullopt);
        // One test installs the virtual clock and may stop early on an ASSERT, so it is removed
        // here if still in place.
        if (plat::VirtualTime::Active()) plat::VirtualTime::Uninstall();
        SettingsFixture::TearDown();
    }
    void SetFake(plat::media::DeviceFake fake)
    {
        m_fake = fake;
        plat::media::SetDeviceFakeForTesting(fake);
    }
    // The settings area opened on the media page.
    MainWindow& OpenMedia()
    {
        OpenSettings();
        Tap(CategoryRow(u"音视频"));
        return W();
    }
    std::u16string Status() { return Texts(*Page()).front(); }
    // Returns at once when the flag is already set. After a refresh it is a real wait only because
    // the click clears the flag before it returns.
    bool WaitGathered()
    {
        return plat::test::PumpUntil([&] { return W().m_devicesEnumerated; }, 5s);
    }
    static std::vector<std::u16string> Entries(const std::shared_ptr<ComboBox>& box)
    {
        std::vector<std::u16string> out;
        // An entry without text becomes a question mark instead of being dropped, so the later
        // entries keep their indexes.
        for (const auto& item : box->Items()) out.push_back(ItemText(item).value_or(u"?"));
        return out;
    }

    plat::media::DeviceFake m_fake;
};

TEST_F(MediaPageTest, ARowOffersTheDefaultThenEveryDeviceAndSelectsTheStoredId)
{
    const std::vector<AVDevice> mics = {{u"mic-1", u"USB 麦克风"}, {u"mic-2", u""}};
    // Entry 0 is the default, so a device's entry is its list position plus one: mic-2 is at 1 and
    // selected as 2. A device without a name is labelled by that same number. An id that no device
    // has selects nothing, not the default, so the row does not pretend that the choice changed.
    struct Case {
        const char* name;
        std::vector<AVDevice> devices;
        std::u16string stored;
        std::vector<std::u16string> entries;
        int selected;
    } cases[] = {
        {"empty id: the default", mics, u"", {u"默认设备", u"USB 麦克风", u"麦克风 2"}, 0},
        {"a matching id", mics, u"mic-2", {u"默认设备", u"USB 麦克风", u"麦克风 2"}, 2},
        {"an id no device has", mics, u"gone", {u"默认设备", u"USB 麦克风", u"麦克风 2"}, -1},
        {"case counts", mics, u"MIC-1", {u"默认设备", u"USB 麦克风", u"麦克风 2"}, -1},
        {"no devices", {}, u"", {u"默认设备"}, 0},
        {"no devices, an id kept", {}, u"cam-9", {u"默认设备"}, -1},
    };
    MainWindow& w = Build();
    for (const Case& c : cases) {
        int calls = 0;
        auto row = w.MakeDevicePicker(u"麦克风", c.devices, c.stored, [&](std::u16string) { ++calls; });
        std::shared_ptr<ComboBox> box;
        auto grid = std::dynamic_pointer_cast<Grid>(row->Child());
        for (std::uint32_t i = 0; i < grid->Children().Size(); ++i)
            if (auto b = std::dynamic_pointer_cast<ComboBox>(grid->Children().GetAt(i))) box = b;
        ASSERT_TRUE(box) << c.name;
        EXPECT_EQ(Entries(box), c.entries) << c.name;
        EXPECT_EQ(box->SelectedIndex(), c.selected) << c.name;
        EXPECT_EQ(calls, 0) << c.name << ": building stores nothing";
    }
}

TEST_F(MediaPageTest, TheFirstVisitGathersAndShowsTheListsAMatchingIdIsSelectedWithNothingSaved)
{
    // Set in memory, not through the page, so the write count at the end starts from nothing.
    Build().m_settings.cameraId = u"cam-1";
    OpenMedia();
    EXPECT_EQ(Status(), u"正在枚举设备…");
    auto before = CombosOfPage();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[1]->SelectedIndex(), -1);  // the stored camera is not listed yet
    ASSERT_TRUE(WaitGathered());
    EXPECT_EQ(Status(), u"设备列表已就绪");
    // Fetched again because the end of the gathering rebuilds the page; the boxes in before belong
    // to the old one.
    auto boxes = CombosOfPage();
    EXPECT_EQ(Entries(boxes[0]), (std::vector<std::u16string>{u"默认设备", u"USB 麦克风", u"麦克风 2"}));
    EXPECT_EQ(boxes[0]->SelectedIndex(), 0);
    EXPECT_EQ(boxes[1]->SelectedIndex(), 1);
    EXPECT_EQ(Entries(boxes[2]), (std::vector<std::u16string>{u"默认设备", u"扬声器"}));
    EXPECT_EQ(SettingsWrites(), 0);
}

TEST_F(MediaPageTest, AChoiceStoresItsIdAndWritesSettingsOnceWithoutARebuild)
{
    OpenMedia();
    ASSERT_TRUE(WaitGathered());
    auto page = Page();
    auto boxes = CombosOfPage();
    // Entry 2 is the second microphone. Setting the index from code runs the same change handler
    // as a user's choice, which is why building a page must not count as one.
    boxes[0]->SelectedIndex(2);
    EXPECT_EQ(W().m_settings.micId, u"mic-2");
    EXPECT_EQ(SettingsWrites(), 1);
    EXPECT_EQ(SettingsFile().GetNamedString(u"micId"), u"mic-2");
    boxes[2]->SelectedIndex(1);
    EXPECT_EQ(SettingsFile().GetNamedString(u"speakerId"), u"spk-1");
    boxes[0]->SelectedIndex(0);  // back to the default: the empty id
    EXPECT_EQ(SettingsFile().GetNamedString(u"micId"), u"");
    EXPECT_EQ(SettingsWrites(), 3);
    EXPECT_EQ(Page(), page);
}

TEST_F(MediaPageTest, RefreshKeepsTheStatusUntilTheGatheringEndsAndAnEndElsewhereOnlyKeepsTheLists)
{
    plat::VirtualTime::Install();
    auto fake = m_fake;
    fake.delay = 1s;
    SetFake(fake);
    // Each of the three queries answers a virtual second after it is asked.
    auto advance = [&] {
        // Each round pumps first, so that the next query is asked before the clock moves, then
        // gives it its second. The queries run one after another and need three such steps; the
        // limit of 40 keeps a gathering that does not end from hanging the test.
        for (int i = 0; i < 40 && !W().m_devicesEnumerated; ++i) {
            plat::test::PumpUiFor(5ms);
            plat::VirtualTime::Advance(1s);
        }
    };
    OpenMedia();
    advance();
    ASSERT_TRUE(WaitGathered());

    // Refresh: the flag drops, the page stays as it is until the gathering rebuilds it.
    fake.lists[1] = {};
    SetFake(fake);
    auto page = Page();
    PageButton(u"刷新")->RaiseClick();
    EXPECT_FALSE(W().m_devicesEnumerated);
    // The virtual clock is not moved here, so the first query is still waiting and the state in
    // the middle of a refresh can be checked.
    plat::test::PumpUiFor(10ms);
    EXPECT_EQ(Page(), page);
    EXPECT_EQ(Status(), u"设备列表已就绪");
    advance();
    ASSERT_TRUE(WaitGathered());
    EXPECT_NE(Page(), page);
    EXPECT_EQ(Entries(CombosOfPage()[1]), std::vector<std::u16string>{u"默认设备"});  // no cameras now

    // Another refresh that ends while another category is selected: the lists only.
    fake.lists[2] = {{u"spk-2", u"耳机"}};
    SetFake(fake);
    PageButton(u"刷新")->RaiseClick();
    Tap(CategoryRow(u"隐私"));
    // Taken after the tap, since changing the category builds another page. The gathering that
    // ends later must leave this one alone.
    page = Page();
    advance();
    ASSERT_TRUE(WaitGathered());
    EXPECT_EQ(Page(), page);
    ASSERT_EQ(W().m_speakerDevices.size(), 1u);
    EXPECT_EQ(W().m_speakerDevices[0].name, u"耳机");
}

TEST_F(MediaPageTest, AFailureAfterTheFirstListKeepsThatListAndEndsTheGathering)
{
    auto fake = m_fake;
    // Cameras are the second list asked for: the microphones are in by then and the speakers are
    // still to come.
    fake.failing = plat::media::DeviceClass::VideoCapture;
    SetFake(fake);
    OpenMedia();
    ASSERT_TRUE(WaitGathered());
    EXPECT_EQ(W().m_micDevices.size(), 2u);
    EXPECT_TRUE(W().m_cameraDevices.empty());
    EXPECT_TRUE(W().m_speakerDevices.empty());  // never asked
    // A failed gathering ends with the same status as a good one, and the lists it did not get
    // offer just the default entry.
    EXPECT_EQ(Status(), u"设备列表已就绪");
    EXPECT_EQ(Entries(CombosOfPage()[2]), std::vector<std::u16string>{u"默认设备"});
}

}  // namespace
