// The media devices page: a microphone, a camera and a speaker chosen from the
// lists the system reports, gathered off the UI thread and kept in the window.
#include "app/MainWindow.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "platform/async/Resume.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Text.h"
#include "platform/media/DeviceInformation.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;

namespace {

// Must equal the label of the media entry in kCategories, since m_settingsCategory holds that
// label. If the two differed, finished device lists would no longer redraw the open page.
const char16_t kMediaCategory[] = u"音视频";

// Makes the callback that stores a chosen device id. The member pointer says which setting to
// write, so one function serves microphone, camera and speaker; the window is held weakly, so a
// device row does not keep it alive.
std::function<void(std::u16string)> StoreDevice(MainWindow& w, std::u16string veltra::AppSettings::*field)
{
    return plat::weak_handler(w.weak_from_this(), [field](MainWindow& self, std::u16string id) {
        self.m_settings.*field = std::move(id);
        self.SaveSettings();
    });
}

}  // namespace

// Draws the page at once from the lists at hand and starts the gathering if none has finished.
// EnumerateAvDevices sets the flag and renders again, and that second build finds the flag set and
// starts nothing.
std::shared_ptr<StackPanel> MainWindow::BuildPageMedia()
{
    auto page = make<StackPanel>();
    page->Spacing(16);

    auto status = veltra::MakeText(m_devicesEnumerated ? u"设备列表已就绪" : u"正在枚举设备…", 12, u"TextMutedBrush");
    status->VerticalAlignment(VerticalAlignment::Center);
    auto refresh = make<Button>();
    refresh->Content(u"刷新");
    refresh->Height(28);
    refresh->Padding(Thickness{10, 0, 10, 0});
    refresh->CornerRadius(CornerRadius{6});
    refresh->Click(plat::weak_handler(weak_from_this(), [](MainWindow& self, const Sender&, const RoutedEventArgs&) {
        // The status shows the gathering only once the page is built again.
        self.m_devicesEnumerated = false;
        // The old lists stay on screen meanwhile; the new ones replace all three together when the
        // gathering ends.
        self.EnumerateAvDevices();
    }));
    auto statusRow = make<StackPanel>();
    statusRow->Orientation(Orientation::Horizontal);
    statusRow->Spacing(10);
    statusRow->VerticalAlignment(VerticalAlignment::Center);
    statusRow->Children().Append(status);
    statusRow->Children().Append(refresh);
    page->Children().Append(statusRow);

    auto rows = make<StackPanel>();
    rows->Spacing(0);
    rows->Children().Append(
        MakeDevicePicker(u"麦克风", m_micDevices, m_settings.micId, StoreDevice(*this, &veltra::AppSettings::micId)));
    rows->Children().Append(MakeSettingsDivider());
    rows->Children().Append(MakeDevicePicker(u"摄像头", m_cameraDevices, m_settings.cameraId,
                                             StoreDevice(*this, &veltra::AppSettings::cameraId)));
    rows->Children().Append(MakeSettingsDivider());
    rows->Children().Append(MakeDevicePicker(u"扬声器", m_speakerDevices, m_settings.speakerId,
                                             StoreDevice(*this, &veltra::AppSettings::speakerId)));
    page->Children().Append(MakeSettingsSection(u"设备", rows));

    if (!m_devicesEnumerated) EnumerateAvDevices();
    return page;
}

// Entry 0 is the default device with an empty id, so devices[i] sits at index i + 1 of the box.
std::shared_ptr<Border> MainWindow::MakeDevicePicker(const std::u16string& label, const std::vector<AVDevice>& devices,
                                                     const std::u16string& storedId,
                                                     std::function<void(std::u16string)> onChosen)
{
    auto grid = make<Grid>();
    grid->ColumnSpacing(12);
    auto c0 = make<ColumnDefinition>();
    c0->Width(GridLength::Auto());
    auto c1 = make<ColumnDefinition>();
    c1->Width(GridLength::Star());
    grid->ColumnDefinitions().Append(c0);
    grid->ColumnDefinitions().Append(c1);
    auto text = veltra::MakeText(label, 13, u"TextPrimaryBrush");
    text->VerticalAlignment(VerticalAlignment::Center);
    grid->Children().Append(text);

    auto box = make<ComboBox>();
    box->HorizontalAlignment(HorizontalAlignment::Stretch);
    box->Height(32);
    box->FontSize(12.5);
    // The id travels in the Tag as a std::u16string. OnDeviceSelectionChanged casts to exactly
    // that type, and a Tag of another type would read as the default device.
    auto entry = [](std::u16string shown, std::u16string id) {
        auto item = make<ComboBoxItem>();
        item->Content(std::move(shown));
        item->Tag(std::move(id));
        return item;
    };
    box->Items().Append(entry(u"默认设备", u""));
    // -1 leaves the box without a selection. It stays so when the stored id is not in the list, as
    // before the first gathering or with the device unplugged, and the setting keeps that id until
    // the user picks another entry.
    int selected = storedId.empty() ? 0 : -1;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const AVDevice& d = devices[i];
        // A device without a name is shown as the row's label and its place in the list: an
        // unnamed second microphone becomes "麦克风 2".
        box->Items().Append(
            entry(d.name.empty() ? label + u" " + plat::Int64ToText(static_cast<std::int64_t>(i + 1)) : d.name, d.id));
        // The first match wins if an id occurs twice. A match at i = 2 selects entry 3, one
        // further on because of the default entry.
        if (selected < 0 && !storedId.empty() && d.id == storedId) selected = static_cast<int>(i + 1);
    }
    // Selected before the handler is attached: building the row stores nothing.
    box->SelectedIndex(selected);
    box->SelectionChanged(plat::weak_handler(
        weak_from_this(),
        [onChosen = std::move(onChosen)](MainWindow& self, const Sender& sender, const SelectionChangedEventArgs&) {
            self.OnDeviceSelectionChanged(sender, onChosen);
        }));
    Grid::SetColumn(box, 1);
    grid->Children().Append(box);

    auto row = make<Border>();
    row->Padding(Thickness{0, 8, 0, 8});
    row->Child(grid);
    return row;
}

void MainWindow::OnDeviceSelectionChanged(const Sender& sender, const std::function<void(std::u16string)>& onChosen)
{
    auto box = std::dynamic_pointer_cast<ComboBox>(sender);
    if (!box) return;
    auto item = as<ComboBoxItem>(box->SelectedItem());
    // Without a selected item there is nothing to store, and the setting keeps its value.
    if (!item) return;
    const auto* id = std::any_cast<std::u16string>(&item->Tag());
    if (onChosen) onChosen(id ? *id : std::u16string());
}

// Queries run on the pool and gather into a local array; the window's members are touched only
// after the return to the UI thread. The strong reference keeps the window alive across the
// suspensions, and the dispatcher is taken before the thread is left.
plat::fire_and_forget MainWindow::EnumerateAvDevices()
{
    auto strong = shared_from_this();
    auto ui = plat::DispatcherQueue::GetForCurrentThread();
    co_await plat::resume_background();

    using plat::media::DeviceClass;
    // Indexed by the numeric value of DeviceClass, so the three classes have to be 0, 1 and 2 in
    // the order the lists are moved out below: microphones, cameras, speakers.
    std::vector<AVDevice> lists[3];
    try {
        for (DeviceClass c : {DeviceClass::AudioCapture, DeviceClass::VideoCapture, DeviceClass::AudioRender}) {
            const auto found = co_await plat::media::DeviceInformation::FindAllAsync(c);
            for (const auto& d : found) lists[static_cast<int>(c)].push_back(AVDevice{d.Id(), d.Name()});
        }
    } catch (...) {
        // A failed or unanswered query ends the gathering: the lists so far stand.
    }

    // If the UI thread cannot be reached, the gathered lists are dropped and the members stay as
    // they were.
    if (!co_await plat::resume_foreground(ui)) co_return;
    m_micDevices = std::move(lists[0]);
    m_cameraDevices = std::move(lists[1]);
    m_speakerDevices = std::move(lists[2]);
    // Set after a failed query too, and before the render: with the flag still false,
    // BuildPageMedia would start another gathering, which would render again, and so on without
    // end. The refresh button is the way to try again.
    m_devicesEnumerated = true;
    // With another category open the lists are only kept, and that page is not rebuilt under the
    // user; the media page picks them up when it is next built.
    if (m_settingsCategory == kMediaCategory) RenderSettingsPage();
}

}  // namespace winrt::VeltraIM::implementation
