#include "platform/ui/BitmapImage.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <QUrl>

#include <algorithm>
#include <atomic>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/async/FreedMemory.h"
#include "platform/async/HandOver.h"
#include "platform/async/LanedPool.h"
#include "platform/async/ProgramEnd.h"
#include "platform/qt/PictureGuard.h"
#include "platform/qt/QtText.h"
#include "platform/ui/detail/Pixels.h"

namespace plat::ui {

namespace {

BitmapImage::RemoteLoader& Loader()
{
    static BitmapImage::RemoteLoader loader;
    return loader;
}

BitmapImage::RemoteHurry& Hurry()
{
    static BitmapImage::RemoteHurry hurry;
    return hurry;
}

// The bytes where they are: a download is read by its decoder, never copied.
QByteArray View(const std::string& bytes)
{
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Runs fn from the event loop when there is one, so that handlers attached
// after the source was set still hear about it.
void Post(std::function<void()> fn)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, plat::detail::HandedOver(std::move(fn)), Qt::QueuedConnection);
    else fn();
}

}  // namespace

// A peer's picture is decoded no larger than where it shows needs: at most
// this many pixels (16 MiB at four bytes each; the window's largest place,
// the viewer, needs under 2 M on a display of double density), and a decode
// whose peak would pass kMaxDecodePeakBytes is refused before it starts. The
// decodes under way share as much with the downloads and the downloaded
// bytes waiting for a decode (plat::PictureBudget; one decode alone runs
// beside them), the light decodes 4 MiB of their own besides, so pictures
// take at most that, the window's cache of shown pictures (24 MiB) and the
// viewer's one picture (16 MiB). A 12-megapixel photo, progressive or not,
// and a phone's screenshot decode well within it.
constexpr std::uint64_t kMaxDecodedPixels = 4ull << 20;
constexpr std::uint64_t kMaxDecodePeakBytes = qt::DecodeBudget::kAllPictures;
// Asked for one side, a picture needs no more than a strip this many times
// as long: a long screenshot still reads, a 2 x 2000000 avatar stays small.
constexpr std::uint64_t kMaxStripLength = 16;

std::uint64_t PixelCap(int askedWidth, int askedHeight)
{
    const int side = askedWidth > 0 && askedHeight <= 0   ? askedWidth
                     : askedHeight > 0 && askedWidth <= 0 ? askedHeight
                                                          : 0;
    if (side <= 0) return kMaxDecodedPixels;
    const std::uint64_t s = static_cast<std::uint64_t>(std::min(side, 1 << 16));
    return std::min(kMaxDecodedPixels, s * s * kMaxStripLength);
}

DecodedPicture DecodePicture(const QByteArray& bytes, int askedWidth, int askedHeight, PictureOwner owner,
                             bool lightOnly)
{
    DecodedPicture decoded;
    qt::PictureReader reader(bytes, qt::Carried::ColourProfile);
    const std::optional<QSize> stored = reader.Stored(&decoded.why);
    if (!stored) return decoded;
    const std::optional<QSize> scaled =
        qt::DecodeSize(*stored, askedWidth, askedHeight, PixelCap(askedWidth, askedHeight));
    if (!scaled) {
        decoded.why = "no size to decode at";
        return decoded;
    }
    const bool light = reader.IsLight(*stored, *scaled);
    if (lightOnly && !light) {
        decoded.heavy = true;
        return decoded;
    }
    qt::DecodeBudget* budget = owner == PictureOwner::Program ? nullptr
                               : light                        ? &qt::LightDecodeBudget()
                                                              : &qt::SharedDecodeBudget();
    QImage image = reader.Read(*stored, *scaled, kMaxDecodePeakBytes, &decoded.why, budget);
    // In place where the depth allows, as the peak was counted.
    if (!image.isNull()) decoded.image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The painter takes pixels as the screen's colours, whatever profile a
    // picture has: a picture with its own is converted to them (in place).
    const QColorSpace profile = decoded.image.colorSpace();
    if (profile.isValid() && profile != QColorSpace::SRgb) decoded.image.convertToColorSpace(QColorSpace::SRgb);
    return decoded;
}

BitmapImage::BitmapImage() = default;
BitmapImage::BitmapImage(std::u16string uri)
{
    UriSource(std::move(uri));
}
BitmapImage::~BitmapImage() = default;

void BitmapImage::SetRemoteLoader(RemoteLoader loader, RemoteHurry hurry)
{
    Loader() = std::move(loader);
    Hurry() = std::move(hurry);
}

void BitmapImage::Shown()
{
    if (!m_downloading || m_hurried) return;
    m_hurried = true;
    if (Hurry()) Hurry()(m_uri);
}

int BitmapImage::PixelWidth() const
{
    return m_pixels ? m_pixels->image.width() : m_keptWidth;
}
int BitmapImage::PixelHeight() const
{
    return m_pixels ? m_pixels->image.height() : m_keptHeight;
}
bool BitmapImage::IsLoaded() const
{
    return m_pixels != nullptr;
}
std::uint64_t BitmapImage::DecodedBytes() const
{
    return m_pixels ? static_cast<std::uint64_t>(m_pixels->image.sizeInBytes()) : 0;
}

void BitmapImage::ReleasePixels()
{
    if (!m_pixels || m_uri.empty()) return;
    m_keptWidth = m_pixels->image.width();
    m_keptHeight = m_pixels->image.height();
    m_pixels.reset();
    m_released = true;
    ++m_request;  // a load still under way would hold pixels nobody counts
}

void BitmapImage::RequestDecode()
{
    if (!m_released || m_reloadPosted) return;
    m_reloadPosted = true;
    std::weak_ptr<DependencyObject> weak = weak_from_this();
    Post([weak] {
        auto self = std::static_pointer_cast<BitmapImage>(weak.lock());
        if (!self) return;
        self->m_reloadPosted = false;
        if (self->m_released) self->Load();
    });
}

void BitmapImage::UriSource(std::u16string uri)
{
    m_uri = std::move(uri);
    m_pixels.reset();
    m_released = false;
    m_keptWidth = m_keptHeight = 0;
    NotifyChanged(true);
    Load();
}

void BitmapImage::Load()
{
    const std::uint64_t request = ++m_request;
    m_hasFailed = false;
    m_downloading = m_hurried = false;

    const QString text = qt::ToQString(m_uri).trimmed();
    const QUrl url(text, QUrl::StrictMode);
    QString path;
    if (text.startsWith(QLatin1Char('/'))) {
        path = text;
    } else if (url.isValid() && url.scheme() == QLatin1String("file")) {
        path = url.toLocalFile();
    } else if (url.isValid() && url.scheme() == QLatin1String("ms-appx")) {
        // The program's own pictures beside the executable: small, and wanted
        // at once, so decoded here and never behind a peer's decodes.
        QFile file(QCoreApplication::applicationDirPath() + url.path());
        if (!file.open(QIODevice::ReadOnly)) {
            Fail(u"cannot open " + m_uri);
            return;
        }
        Take(DecodePicture(file.readAll(), m_decodeWidth, m_decodeHeight, PictureOwner::Program), m_uri);
        return;
    } else if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
               !url.host().isEmpty()) {
        if (!Loader()) {
            Fail(u"no loader for remote images");
            return;
        }
        m_downloading = true;
        Loader()(m_uri, [life = std::weak_ptr<int>(m_life), self = this, request](bool ok, RemoteBytes bytes) {
            if (life.expired() || self->m_request != request) return;
            self->m_downloading = false;
            if (!ok || !bytes) {
                self->Fail(u"download failed");
                return;
            }
            // Handed on as they are: a large download costs this thread nothing.
            if (self->m_offThread)
                self->DecodeInPool([bytes] { return std::optional<QByteArray>(View(*bytes)); }, bytes);
            else self->Take(DecodePicture(View(*bytes), self->m_decodeWidth, self->m_decodeHeight), self->m_uri);
        });
        return;
    } else {
        Fail(u"unrecognised image source");
        return;
    }
    if (const QFileInfo info(path); !info.isReadable() || info.isDir()) {
        Fail(u"cannot open " + qt::FromQString(path));
        return;
    }
    if (m_offThread) {
        DecodeInPool([path]() -> std::optional<QByteArray> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
            return file.readAll();
        });
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(u"cannot open " + qt::FromQString(path));
        return;
    }
    Take(DecodePicture(file.readAll(), m_decodeWidth, m_decodeHeight), m_uri);
}

void BitmapImage::SetSource(const std::string& bytes)
{
    m_uri.clear();
    ++m_request;
    m_hasFailed = false;
    Take(DecodePicture(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), m_decodeWidth, m_decodeHeight),
         u"(memory)");
}

void BitmapImage::Take(DecodedPicture decoded, const std::u16string& origin)
{
    if (decoded.image.isNull()) {
        qt::LogRefusedPicture(qt::ToQString(origin).toStdString(), decoded.why);
        m_pixels.reset();
        Fail(u"cannot decode " + origin);
        return;
    }
    auto pixels = std::make_unique<Pixels>();
    pixels->image = std::move(decoded.image);
    Adopt(std::move(pixels));
}

// Pictures decode on a pool of their own: Qt's global pool also serves the
// painter's own work (it scales large images there and waits for it), which
// must never queue behind twenty photo decodes. Each picture's header is
// read on the light lane, and a dear decode moves to the heavy lane, so a
// picture sent after four crafted ones still shows at once. Once the pool
// has nothing left to do, what its decodes freed goes back to the system:
// the C library keeps it in each decoding thread's own heap otherwise.
// Never destroyed: closed as the program ends (EndDecodes).
namespace {
std::atomic<LanedPool*> g_decodePool{nullptr};
}  // namespace

LanedPool& DecodePool()
{
    static LanedPool* pool = g_decodePool =
        new LanedPool(static_cast<unsigned>(std::max(2, QThread::idealThreadCount() / 2)), ReturnFreedMemorySoon);
    return *pool;
}

namespace {
std::atomic<int> g_pendingDecodes{0};

// Decoders yield to the UI thread: twenty photos decoding on every core must
// not hold the window's next frame back. Named, they show in a thread list
// once a decode has begun there.
void ReadyDecodeThread()
{
    static thread_local const bool lowered = [] {
        ::pthread_setname_np(::pthread_self(), "veltra-decode");
        return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10) == 0;
    }();
    (void)lowered;
}
}  // namespace

int BitmapImage::PendingDecodes()
{
    return g_pendingDecodes.load();
}

void BitmapImage::EndDecodes()
{
    LanedPool* pool = g_decodePool.load();
    if (!pool) return;
    pool->Clear();
    // A decode has time limits of its own; the end's bound holds should one not keep them.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(EndDeadline() - std::chrono::steady_clock::now());
    if (!pool->WaitForDone(std::max(left, std::chrono::milliseconds(0)))) LeftRunning("the picture decodes");
    pool->Close();
}

void BitmapImage::DecodeInPool(std::function<std::optional<QByteArray>()> read, std::shared_ptr<const void> keep)
{
    const std::uint64_t request = m_request;
    // Held by its lifetime token rather than weak_from_this(): a bitmap made
    // with its source is not owned by a shared pointer yet when it starts.
    std::weak_ptr<int> life = m_life;
    BitmapImage* self = this;
    const int width = m_decodeWidth, height = m_decodeHeight;
    const std::u16string origin = m_uri;
    ++g_pendingDecodes;
    auto answer = [life, self, request, origin](DecodedPicture decoded) {
        Post([life, self, request, origin, decoded = std::move(decoded)]() mutable {
            --g_pendingDecodes;
            if (life.expired() || self->m_request != request) return;
            self->Take(std::move(decoded), origin);
        });
    };
    DecodePool().Run([answer, read = std::move(read), keep = std::move(keep), width, height] {
        ReadyDecodeThread();
        std::optional<QByteArray> bytes = read();
        if (!bytes) return answer(DecodedPicture{{}, "cannot open"});
        DecodedPicture decoded = DecodePicture(*bytes, width, height, PictureOwner::Peer, true);
        if (!decoded.heavy) return answer(std::move(decoded));
        DecodePool().RunHeavy([answer, bytes = std::move(*bytes), keep, width, height] {
            ReadyDecodeThread();
            answer(DecodePicture(bytes, width, height));
        });
    });
}

void BitmapImage::Adopt(std::unique_ptr<Pixels> pixels)
{
    m_pixels = std::move(pixels);
    m_released = false;
    m_keptWidth = m_keptHeight = 0;
    NotifyChanged(true);
    Opened();
}

void BitmapImage::Fail(std::u16string message)
{
    m_hasFailed = true;
    std::weak_ptr<DependencyObject> weak = weak_from_this();
    Post([weak, message = std::move(message)] {
        if (auto self = weak.lock())
            static_cast<BitmapImage&>(*self).m_failed.Raise(self, ExceptionRoutedEventArgs{message});
    });
}

void BitmapImage::Opened()
{
    std::weak_ptr<DependencyObject> weak = weak_from_this();
    Post([weak] {
        if (auto self = weak.lock()) static_cast<BitmapImage&>(*self).m_opened.Raise(self, RoutedEventArgs{});
    });
}

}  // namespace plat::ui
