#include "platform/media/ScreenCapture.h"

#include <xcb/xcb.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/Environment.h"
#include "platform/core/detail/SessionBus.h"
#include "platform/media/PortalResponse.h"

namespace plat::media {

namespace {

// A portal may ask the user first; the window waits for the capture meanwhile.
constexpr int kPortalLimitMs = 5000;
constexpr int kPortalCallMs = 2000;
// Rows fetched per request: a screen-sized reply in one piece would double the memory.
constexpr int kStripRows = 256;
// Qt's PNG quality: 85 is zlib's level 1 ((100 - 85) * 9 / 91).
constexpr int kPngQuality = 85;

std::mutex g_fakeMutex;
std::function<std::vector<std::uint8_t>()> g_fake;

std::vector<std::uint8_t> EncodePng(const QImage& image)
{
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Light compression: a screen-sized picture at zlib's default level costs
    // more time than the window may stay away; the file is a little larger.
    if (!image.save(&buffer, "PNG", kPngQuality)) return {};
    return {bytes.begin(), bytes.end()};
}

// The root window of the display, fetched in strips. Only 32-bit pixels (depth
// 24 or 32), which every current X server gives; anything else is no picture.
QImage CaptureX11()
{
    if (!GetEnv(u"DISPLAY")) return {};
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    QImage image;
    if (!xcb_connection_has_error(connection)) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
        const xcb_screen_t* screen = screens.rem ? screens.data : nullptr;
        int bitsPerPixel = 0;
        if (screen) {
            for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
                if (f.data->depth == screen->root_depth) bitsPerPixel = f.data->bits_per_pixel;
        }
        if (screen && bitsPerPixel == 32 && (screen->root_depth == 24 || screen->root_depth == 32))
            image = QImage(screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32);
        const bool swap = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        for (int y = 0; !image.isNull() && y < image.height(); y += kStripRows) {
            const int rows = std::min(kStripRows, image.height() - y);
            xcb_get_image_reply_t* reply = xcb_get_image_reply(
                connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, static_cast<std::int16_t>(y),
                              static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(rows), ~0u),
                nullptr);
            const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
            if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply)) < rowBytes * rows) {
                image = QImage();
            } else {
                const std::uint8_t* data = xcb_get_image_data(reply);
                for (int r = 0; r < rows; ++r) {
                    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y + r));
                    std::memcpy(line, data + rowBytes * r, rowBytes);
                    if (swap)
                        for (int x = 0; x < image.width(); ++x) line[x] = __builtin_bswap32(line[x]);
                }
            }
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return image;
}

// The desktop portal's Screenshot, without its dialog; the file it names is read.
std::vector<std::uint8_t> CapturePortal()
{
    // QtDBus needs the application object for its connection thread.
    if (!QCoreApplication::instance()) return {};
    const QString address = QString::fromStdString(plat::detail::SessionBusAddress());
    if (address.isEmpty()) return {};
    static std::atomic<int> serial{0};
    const int n = ++serial;
    const QString name = QStringLiteral("veltra-screenshot-%1").arg(n);
    const QString token = QStringLiteral("veltra_shot_%1").arg(n);
    QString uri;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (bus.isConnected()) {
            // The request object's path is known before the call, so no answer can be missed.
            const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
            const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
            QEventLoop loop;
            detail::PortalResponse response(&loop);
            bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), request,
                        QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), &response,
                        SLOT(OnResponse(uint, QVariantMap)));
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
            call << QString()
                 << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), false}};
            const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalCallMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !response.answered) {
                QTimer::singleShot(kPortalLimitMs, &loop, &QEventLoop::quit);
                loop.exec();
            }
            if (response.answered && response.code == 0) uri = response.uri;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    if (uri.isEmpty()) return {};
    QFile file(QUrl(uri).toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Whatever the portal wrote, the caller gets PNG.
    QImage image;
    if (!image.load(&file, nullptr)) return {};
    return EncodePng(image);
}

bool WaylandSession()
{
    return GetEnv(u"WAYLAND_DISPLAY") || GetEnv(u"XDG_SESSION_TYPE") == std::u16string(u"wayland");
}

}  // namespace

namespace detail {

PortalResponse::PortalResponse(QEventLoop* loop) : m_loop(loop)
{}

void PortalResponse::OnResponse(uint responseCode, const QVariantMap& results)
{
    answered = true;
    code = responseCode;
    uri = results.value(QStringLiteral("uri")).toString();
    m_loop->quit();
}

}  // namespace detail

std::vector<std::uint8_t> CaptureScreenPng()
{
    std::function<std::vector<std::uint8_t>()> fake;
    {
        std::lock_guard lock(g_fakeMutex);
        fake = g_fake;
    }
    if (fake) return fake();
    // Under Wayland the X server sees only its own clients: the portal first there.
    if (WaylandSession()) {
        if (auto png = CapturePortal(); !png.empty()) return png;
        return EncodePng(CaptureX11());
    }
    if (auto png = EncodePng(CaptureX11()); !png.empty()) return png;
    return CapturePortal();
}

void SetScreenCaptureFakeForTesting(std::function<std::vector<std::uint8_t>()> fake)
{
    std::lock_guard lock(g_fakeMutex);
    g_fake = std::move(fake);
}

std::vector<std::uint8_t> SolidPng(int width, int height, std::uint32_t argb)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(argb));
    return EncodePng(image);
}

}  // namespace plat::media
