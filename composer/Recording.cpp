// Voice and video clips: a modal card with the elapsed time over the
// default microphone (and camera, without a preview); Stop-and-send hands
// the file to the file sender, Cancel deletes it. A video ends itself at one
// minute. The clip belongs to the chat and sign-in of the press; any way the
// card closes other than its buttons (the backdrop, another card, signing
// out) counts as Cancel, also while the device is still opening.
#include <chrono>

#include "app/MainWindow.h"
#include "common/AppFolder.h"
#include "common/Brushes.h"
#include "common/Cards.h"
#include "common/Format.h"
#include "platform/async/WeakRef.h"
#include "platform/core/Clock.h"
#include "platform/core/File.h"
#include "platform/core/StorageFile.h"
#include "platform/core/Text.h"
#include "platform/media/MediaCapture.h"
#include "platform/ui/Border.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Grid.h"
#include "platform/ui/StackPanel.h"
#include "platform/ui/TextBlock.h"

namespace winrt::VeltraIM::implementation {

using namespace plat::ui;
using plat::media::MediaCapture;

namespace {

using namespace std::chrono_literals;

constexpr int kVideoLimitSeconds = 60;
constexpr int kCancelled = -2;

// The recording card's parts that the start sequence reaches after its waits.
struct RecordingCard {
    std::shared_ptr<Border> card;
    std::shared_ptr<TextBlock> time;
    std::shared_ptr<TextBlock> status;
    std::shared_ptr<Button> cancel;
    std::shared_ptr<Button> stop;
};

std::shared_ptr<TextBlock> CentredText(const std::u16string& text, double size, const char16_t* brushKey)
{
    auto block = veltra::MakeText(text, size, brushKey);
    block->HorizontalAlignment(HorizontalAlignment::Center);
    return block;
}

RecordingCard MakeRecordingCard(bool video)
{
    RecordingCard c;
    c.card = veltra::MakeCardFrame(300);
    c.card->CornerRadius(CornerRadius{14});
    c.card->Padding(Thickness{0});

    auto body = make<StackPanel>();
    body->Padding(Thickness{20, 18, 20, 18});
    body->Spacing(14);
    body->HorizontalAlignment(HorizontalAlignment::Center);
    auto title = CentredText(video ? u"视频消息" : u"语音消息", 15, u"TextPrimaryBrush");
    title->FontWeight(FontWeights::SemiBold);
    c.time = CentredText(u"0:00", 30, u"TextPrimaryBrush");
    c.status = CentredText(u"正在初始化设备…", 12, u"TextFaintBrush");

    auto buttons = make<StackPanel>();
    buttons->Orientation(Orientation::Horizontal);
    buttons->Spacing(10);
    buttons->HorizontalAlignment(HorizontalAlignment::Center);
    c.cancel = make<Button>();
    c.cancel->Content(u"取消");
    c.cancel->Padding(Thickness{16, 6, 16, 6});
    c.stop = make<Button>();
    c.stop->Content(u"停止并发送");
    c.stop->Padding(Thickness{16, 6, 16, 6});
    c.stop->Background(veltra::BrushRes(u"NavActiveBrush"));
    c.stop->Foreground(make<SolidColorBrush>(Color{255, 255, 255, 255}));
    c.stop->IsEnabled(false);
    buttons->Children().Append(c.cancel);
    buttons->Children().Append(c.stop);

    for (std::shared_ptr<UIElement> e : {std::shared_ptr<UIElement>(title), std::shared_ptr<UIElement>(c.time),
                                         std::shared_ptr<UIElement>(c.status), std::shared_ptr<UIElement>(buttons)})
        body->Children().Append(std::move(e));
    c.card->Child(body);
    return c;
}

// Closes the device and deletes the file of a start that will not record.
plat::fire_and_forget DiscardStart(std::shared_ptr<MediaCapture> capture, std::shared_ptr<plat::StorageFile> file)
{
    if (capture) capture->Close();
    if (!file) co_return;
    try {
        co_await file->DeleteAsync();
    } catch (...) {
        // Left in the private folder: the storage page clears it.
    }
}

}  // namespace

plat::fire_and_forget MainWindow::StartRecording(bool video, int convIndex)
{
    auto strong = shared_from_this();
    // One recording at a time; a card still open (opening or failed) counts.
    if (m_recActive || m_recTimeLabel) co_return;
    if (convIndex < 0 || convIndex >= static_cast<int>(m_convs.size()) || m_convs[convIndex].targetId < 1) co_return;
    const std::uint64_t attempt = ++m_recAttempt;
    m_recIsVideo = video;
    m_recConvIndex = convIndex;
    m_recChat = ChatRef{m_convs[convIndex].targetId, m_convs[convIndex].isGroup};
    m_recSession = m_session;
    m_recSeconds = 0;
    m_recActive = false;

    const RecordingCard c = MakeRecordingCard(video);
    m_recTimeLabel = c.time;
    m_recCard = c.card;
    ShowOverlay(c.card);
    c.card->Unloaded(plat::weak_handler(weak_from_this(), [card = std::weak_ptr<Border>(c.card)](
                                                              MainWindow& self, const Sender&, const RoutedEventArgs&) {
        if (auto shown = card.lock()) self.OnRecordingCardUnloaded(shown);
    }));
    c.cancel->Click(
        plat::weak_handler(weak_from_this(), [attempt](MainWindow& self, const Sender&, const RoutedEventArgs&) {
            if (self.m_recAttempt != attempt) return;
            self.m_recConvIndex = kCancelled;
            self.FinishRecording();
        }));
    c.stop->Click(
        plat::weak_handler(weak_from_this(), [attempt](MainWindow& self, const Sender&, const RoutedEventArgs&) {
            if (self.m_recAttempt == attempt) self.FinishRecording();
        }));

    // A finish (Cancel, the card closed, signing out) during a wait ends the start there.
    const auto current = [&] { return m_recAttempt == attempt && m_recSession == m_session; };
    std::shared_ptr<MediaCapture> capture;
    std::shared_ptr<plat::StorageFile> file;
    bool failed = false;
    try {
        capture = std::make_shared<MediaCapture>();
        plat::media::MediaCaptureInitializationSettings settings;
        settings.StreamingCaptureMode(video ? plat::media::StreamingCaptureMode::AudioAndVideo
                                            : plat::media::StreamingCaptureMode::Audio);
        co_await capture->InitializeAsync(settings);
        if (current()) {
            m_recCapture = capture;
            const std::u16string folderPath = plat::JoinPath(veltra::PrivateTempFolder(), u"rec");
            plat::CreateDirectories(folderPath);
            const auto folder = co_await plat::StorageFolder::GetFolderFromPathAsync(folderPath);
            if (current()) {
                const std::u16string name = (video ? u"video-" : u"voice-") +
                                            plat::Utf8ToUtf16(std::to_string(plat::SystemNowMs())) +
                                            (video ? u".mp4" : u".m4a");
                file = co_await folder->CreateFileAsync(name, plat::CreationCollisionOption::GenerateUniqueName);
            }
            if (current()) {
                m_recFile = file;
                const auto profile =
                    video ? plat::media::MediaEncodingProfile::CreateMp4(plat::media::VideoEncodingQuality::Auto)
                          : plat::media::MediaEncodingProfile::CreateM4a(plat::media::AudioEncodingQuality::Auto);
                co_await capture->StartRecordToStorageFileAsync(profile, file);
            }
        }
    } catch (...) {
        failed = true;
    }

    if (!current()) {
        // Whatever this start opened or made goes; a finish may already have
        // closed the device and deleted the file, which is harmless twice.
        DiscardStart(std::move(capture), std::move(file));
        co_return;
    }
    if (failed) {
        m_recCapture = nullptr;
        m_recFile = nullptr;
        c.status->Foreground(make<SolidColorBrush>(Color{255, 224, 79, 95}));
        c.status->Text(video ? u"无法访问摄像头/麦克风" : u"无法访问麦克风");
        c.stop->IsEnabled(false);
        DiscardStart(std::move(capture), std::move(file));
        co_return;
    }
    m_recActive = true;
    c.status->Text(video ? u"正在录制视频…（盲录，点停止发送）" : u"正在录制语音…");
    c.stop->IsEnabled(true);
    StartTimer(m_recTimer, 1s, [](MainWindow& self) { self.RecordingTick(); });
}

void MainWindow::RecordingTick()
{
    // A tick already on its way when the recording finished counts for nothing.
    if (!m_recActive) return;
    ++m_recSeconds;
    if (m_recTimeLabel) m_recTimeLabel->Text(veltra::FormatDuration(m_recSeconds));
    if (m_recSeconds >= kVideoLimitSeconds && m_recIsVideo) FinishRecording();
}

void MainWindow::FinishRecording()
{
    const bool cancelled = m_recConvIndex == kCancelled;
    // A start still under way sees this and ends after its wait.
    ++m_recAttempt;
    if (m_recTimer) m_recTimer.Stop();
    m_recTimeLabel = nullptr;
    // Only the recording card closes: another card may have taken its place.
    const auto card = m_recCard.lock();
    m_recCard.reset();
    if (card && OverlayHost()->Children().Size() > 0 &&
        OverlayHost()->Children().GetAt(0) == std::static_pointer_cast<UIElement>(card))
        HideOverlay();

    const auto capture = std::move(m_recCapture);
    const auto file = std::move(m_recFile);
    const bool wasActive = m_recActive;
    const ChatRef chat = m_recChat;
    m_recCapture = nullptr;
    m_recFile = nullptr;
    m_recActive = false;
    m_recConvIndex = -1;
    if (capture)
        StopRecordingAndSend(capture, file, m_recIsVideo, cancelled, wasActive, chat, m_recSession, m_recSeconds);
}

void MainWindow::OnRecordingCardUnloaded(const std::shared_ptr<Border>& card)
{
    // The card left the overlay while its recording still held it.
    if (m_recCard.lock() != card) return;
    // The overlay is in the middle of letting the card go: nothing closes it again.
    m_recCard.reset();
    m_recConvIndex = kCancelled;
    FinishRecording();
}

plat::fire_and_forget MainWindow::StopRecordingAndSend(std::shared_ptr<MediaCapture> capture,
                                                       std::shared_ptr<plat::StorageFile> file, bool isVideo,
                                                       bool cancelled, bool wasActive, ChatRef chat,
                                                       std::uint64_t session, int seconds)
{
    auto strong = shared_from_this();
    try {
        co_await capture->StopRecordAsync();
    } catch (...) {
        // Nothing was recording, or the recorder ended badly: the file is what it is.
    }
    capture->Close();
    if (cancelled || !wasActive || !file) {
        if (!file) co_return;
        try {
            co_await file->DeleteAsync();
        } catch (...) {
            // Left in the private folder: the storage page clears it.
        }
        co_return;
    }
    // Sent only to the chat of the press, in the sign-in of the press.
    if (session != m_session) co_return;
    const int index = FindConv(chat.targetId, chat.isGroup);
    if (index < 0) co_return;
    SendLocalFile(file, isVideo ? u"video" : u"voice", index, seconds);
}

}  // namespace winrt::VeltraIM::implementation
