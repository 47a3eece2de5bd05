#include "platform/ui/BitmapImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/qt/ImageReading.h"
#include "platform/qt/QtText.h"
#include "platform/ui/detail/Pixels.h"

namespace plat::ui {

namespace {

BitmapImage::RemoteLoader& Loader()
{
    static BitmapImage::RemoteLoader loader;
    return loader;
}

// Runs fn from the event loop when there is one, so that handlers attached
// after the source was set still hear about it.
void Post(std::function<void()> fn)
{
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    else fn();
}

}  // namespace

BitmapImage::BitmapImage() = default;
BitmapImage::BitmapImage(std::u16string uri)
{
    UriSource(std::move(uri));
}
BitmapImage::~BitmapImage() = default;

void BitmapImage::SetRemoteLoader(RemoteLoader loader)
{
    Loader() = std::move(loader);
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

    const QString text = qt::ToQString(m_uri).trimmed();
    const QUrl url(text, QUrl::StrictMode);
    QString path;
    if (text.startsWith(QLatin1Char('/'))) {
        path = text;
    } else if (url.isValid() && url.scheme() == QLatin1String("file")) {
        path = url.toLocalFile();
    } else if (url.isValid() && url.scheme() == QLatin1String("ms-appx")) {
        path = QCoreApplication::applicationDirPath() + url.path();
    } else if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
               !url.host().isEmpty()) {
        if (!Loader()) {
            Fail(u"no loader for remote images");
            return;
        }
        std::weak_ptr<DependencyObject> weak = weak_from_this();
        Loader()(m_uri, [weak, request](bool ok, std::string bytes) {
            auto self = std::static_pointer_cast<BitmapImage>(weak.lock());
            if (!self || self->m_request != request) return;
            if (ok) self->Decode(bytes, self->m_uri);
            else self->Fail(u"download failed");
        });
        return;
    } else {
        Fail(u"unrecognised image source");
        return;
    }
    if (m_offThread) {
        DecodeInPool(path);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(u"cannot open " + qt::FromQString(path));
        return;
    }
    Decode(file.readAll().toStdString(), m_uri);
}

void BitmapImage::SetSource(const std::string& bytes)
{
    m_uri.clear();
    ++m_request;
    Decode(bytes, u"(memory)");
}

void BitmapImage::Decode(const std::string& bytes, const std::u16string& origin)
{
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    qt::NamePngFormat(reader);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    // Decoding at the requested width keeps big photos small in memory.
    if (natural.isValid() && (m_decodeWidth > 0 || m_decodeHeight > 0)) {
        QSize target = natural;
        if (m_decodeWidth > 0 && m_decodeHeight > 0) target = QSize(m_decodeWidth, m_decodeHeight);
        else if (m_decodeWidth > 0)
            target = QSize(m_decodeWidth, std::max(1, natural.height() * m_decodeWidth / natural.width()));
        else target = QSize(std::max(1, natural.width() * m_decodeHeight / natural.height()), m_decodeHeight);
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        m_pixels.reset();
        Fail(u"cannot decode " + origin);
        return;
    }
    m_pixels = std::make_unique<Pixels>();
    m_pixels->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_released = false;
    m_keptWidth = m_keptHeight = 0;
    NotifyChanged(true);
    Opened();
}

namespace {

// The file read and decoded at the asked size (auto-rotated), or a null image.
QImage ReadScaled(const QString& path, int decodeWidth, int decodeHeight)
{
    QImageReader reader(path);
    qt::NamePngFormat(reader);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid() && (decodeWidth > 0 || decodeHeight > 0)) {
        QSize target(decodeWidth, decodeHeight);
        if (decodeWidth > 0 && decodeHeight <= 0)
            target = QSize(decodeWidth, std::max(1, natural.height() * decodeWidth / natural.width()));
        else if (decodeWidth <= 0)
            target = QSize(std::max(1, natural.width() * decodeHeight / natural.height()), decodeHeight);
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

}  // namespace

// Pictures decode on a pool of their own: Qt's global pool also serves the
// painter's own work (it scales large images there and waits for it), which
// must never queue behind twenty photo decodes.
QThreadPool& DecodePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        return p;
    }();
    return *pool;
}

void BitmapImage::DecodeInPool(const QString& path)
{
    const std::uint64_t request = m_request;
    std::weak_ptr<DependencyObject> weak = weak_from_this();
    const int width = m_decodeWidth, height = m_decodeHeight;
    const std::u16string origin = m_uri;
    DecodePool().start([weak, request, path, width, height, origin] {
        // Decoders yield to the UI thread: twenty photos decoding on every
        // core must not hold the window's next frame back.
        static thread_local const bool lowered = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10) == 0;
        (void)lowered;
        QImage image = ReadScaled(path, width, height);
        Post([weak, request, origin, image = std::move(image)]() mutable {
            auto self = std::static_pointer_cast<BitmapImage>(weak.lock());
            if (!self || self->m_request != request) return;
            if (image.isNull()) {
                self->m_pixels.reset();
                self->Fail(u"cannot decode " + origin);
                return;
            }
            auto pixels = std::make_unique<Pixels>();
            pixels->image = std::move(image);
            self->Adopt(std::move(pixels));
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
