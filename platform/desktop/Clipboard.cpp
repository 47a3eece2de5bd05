#include "platform/desktop/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <utility>

#include <zlib.h>

#include <sys/stat.h>

#include "platform/async/Resume.h"
#include "platform/async/UnhandledException.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/desktop/QtBridge.h"
#include "platform/qt/QtText.h"

namespace plat::desktop {
namespace {

using qt::FromQString;
using qt::ToQString;

QClipboard& SystemClipboard(const char16_t* what)
{
    QGuiApplication& app = detail::RequireGuiThread(what);
    return *app.clipboard();
}

const QMimeData* Content(const char16_t* what)
{
    return SystemClipboard(what).mimeData(QClipboard::Clipboard);
}

bool IsPng(const QByteArray& bytes)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    return bytes.size() > 8 && std::equal(signature, signature + 8, bytes.constData());
}

// Other programs may offer PNG bytes without Qt's image format.
bool HasImage(const QMimeData* content)
{
    return content && (content->hasImage() || content->hasFormat(QStringLiteral("image/png")));
}

std::vector<std::u16string> LocalPaths(const QMimeData* content)
{
    std::vector<std::u16string> paths;
    if (!content || !content->hasUrls()) return paths;
    for (const QUrl& url : content->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(FromQString(url.toLocalFile()));
    return paths;
}

// Handlers of ContentChanged; UI thread only, so no lock.
struct ChangeHandlers {
    std::vector<std::pair<EventToken, std::function<void()>>> list;
    std::int64_t lastToken = 0;
    bool connected = false;

    void Raise()
    {
        auto copy = list;  // a handler may add or remove handlers
        for (auto& entry : copy) InvokeReporting(entry.second);
    }
};

ChangeHandlers& Handlers()
{
    static ChangeHandlers handlers;
    return handlers;
}

// Counts the clipboard's changes from the first view taken: a view reads its
// picture only while the clipboard still holds what it saw. UI thread only.
std::uint64_t& Generation()
{
    static std::uint64_t generation = 0;
    return generation;
}

std::uint64_t CountChanges(QClipboard& clipboard)
{
    static bool connected = false;
    if (!connected) {
        QObject::connect(&clipboard, &QClipboard::dataChanged, &clipboard, [] { ++Generation(); });
        connected = true;
    }
    return Generation();
}

// The picture as a PNG whose rows go unfiltered into stored deflate blocks,
// one IDAT chunk each, handed to the sink chunk by chunk: a screen-sized
// picture takes one pass over its pixels and two checksums, and is never held
// encoded in memory whole. (The general encoder with compression off still
// tries every row filter on every row and grows one buffer for all of it.)
// The upload re-encodes the picture anyway.
class StoredPng {
public:
    using Sink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

    StoredPng(const QImage& source, Sink sink) : m_source(source), m_sink(std::move(sink))
    {
        m_chunk.reserve(8 + 2 + 5 + kBlock + 4);
    }

    // The encoded size, exactly.
    static std::size_t SizeOf(const QImage& image)
    {
        const std::size_t raw = RawSize(image);
        // Full blocks, then the last one (empty when the rows fill the others exactly).
        const std::size_t blocks = raw / kBlock + 1;
        return 8 + (12 + 13) + 2 + blocks * (12 + 5) + raw + (12 + 4) + 12;
    }

    void Encode()
    {
        const std::size_t width = static_cast<std::size_t>(m_source.width());
        const std::size_t height = static_cast<std::size_t>(m_source.height());
        const bool alpha = m_source.hasAlphaChannel();
        // 0xAARRGGBB words, straight (not premultiplied) when there is alpha.
        const QImage::Format words = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        const QImage image = m_source.format() == words ? m_source : m_source.convertToFormat(words);
        if (image.isNull()) throw PlatformError(u"The clipboard's picture cannot be encoded");

        Put("\x89PNG\r\n\x1a\n", 8);
        std::uint8_t header[13];
        Be32(header, static_cast<std::uint32_t>(width));
        Be32(header + 4, static_cast<std::uint32_t>(height));
        header[8] = 8;  // bits per channel
        header[9] = alpha ? 6 : 2;  // RGBA or RGB
        header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
        Chunk("IHDR", header, sizeof header);
        Flush();

        std::vector<std::uint8_t> row(1 + width * (alpha ? 4 : 3));  // filter byte 0: none
        for (std::size_t y = 0; y < height; ++y) {
            const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
            std::uint8_t* o = row.data() + 1;
            for (std::size_t x = 0; x < width; ++x) {
                *o++ = static_cast<std::uint8_t>(qRed(px[x]));
                *o++ = static_cast<std::uint8_t>(qGreen(px[x]));
                *o++ = static_cast<std::uint8_t>(qBlue(px[x]));
                if (alpha) *o++ = static_cast<std::uint8_t>(qAlpha(px[x]));
            }
            Raw(row.data(), row.size());
        }
        EndBlock(true);
        std::uint8_t adler[4];
        Be32(adler, m_adler);
        Chunk("IDAT", adler, sizeof adler);
        Chunk("IEND", nullptr, 0);
        Flush();
    }

private:
    static constexpr std::size_t kBlock = 65535;  // the most a stored block holds

    static std::size_t RawSize(const QImage& image)
    {
        const std::size_t channels = image.hasAlphaChannel() ? 4 : 3;
        return static_cast<std::size_t>(image.height()) * (1 + static_cast<std::size_t>(image.width()) * channels);
    }
    static void Be32(std::uint8_t* p, std::uint32_t v)
    {
        p[0] = static_cast<std::uint8_t>(v >> 24);
        p[1] = static_cast<std::uint8_t>(v >> 16);
        p[2] = static_cast<std::uint8_t>(v >> 8);
        p[3] = static_cast<std::uint8_t>(v);
    }
    void Put(const void* bytes, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        m_chunk.insert(m_chunk.end(), p, p + size);
    }
    void PutCrc(std::size_t from)
    {
        std::uint8_t crc[4];
        Be32(crc,
             static_cast<std::uint32_t>(::crc32(0, m_chunk.data() + from, static_cast<uInt>(m_chunk.size() - from))));
        Put(crc, 4);
    }
    void Flush()
    {
        m_sink(m_chunk.data(), m_chunk.size());
        m_chunk.clear();
    }
    void Chunk(const char* type, const std::uint8_t* data, std::size_t size)
    {
        std::uint8_t length[4];
        Be32(length, static_cast<std::uint32_t>(size));
        Put(length, 4);
        const std::size_t from = m_chunk.size();
        Put(type, 4);
        if (size) Put(data, size);
        PutCrc(from);
    }
    // Pixel rows into the open block, which goes out whenever it is full.
    void Raw(const std::uint8_t* bytes, std::size_t size)
    {
        m_adler = static_cast<std::uint32_t>(::adler32(m_adler, bytes, static_cast<uInt>(size)));
        while (size > 0) {
            if (!m_open) OpenBlock();
            const std::size_t n = std::min(size, kBlock - (m_chunk.size() - m_blockAt));
            Put(bytes, n);
            bytes += n;
            size -= n;
            if (m_chunk.size() - m_blockAt == kBlock) EndBlock(false);
        }
    }
    // Room for the chunk's length and type, the stream's header before the
    // first block, and the block's header: filled in when the block ends.
    void OpenBlock()
    {
        m_chunk.resize(8 + (m_first ? 2 : 0) + 5);
        m_blockAt = m_chunk.size();
        m_open = true;
    }
    void EndBlock(bool last)
    {
        if (!m_open) OpenBlock();
        const std::size_t n = m_chunk.size() - m_blockAt;
        std::uint8_t* p = m_chunk.data();
        Be32(p, static_cast<std::uint32_t>(m_chunk.size() - 8));
        std::memcpy(p + 4, "IDAT", 4);
        p += 8;
        if (m_first) {
            *p++ = 0x78;  // deflate with a 32 KiB window
            *p++ = 0x01;  // no dictionary; makes the pair a multiple of 31
            m_first = false;
        }
        *p++ = last ? 1 : 0;  // a stored block, the final one or not
        p[0] = static_cast<std::uint8_t>(n);
        p[1] = static_cast<std::uint8_t>(n >> 8);
        p[2] = static_cast<std::uint8_t>(~n);
        p[3] = static_cast<std::uint8_t>(~n >> 8);
        PutCrc(4);
        Flush();
        m_open = false;
    }

    const QImage& m_source;
    Sink m_sink;
    std::vector<std::uint8_t> m_chunk;  // the chunk being made
    std::size_t m_blockAt = 0;  // where the open block's data starts in it
    bool m_open = false;
    bool m_first = true;
    std::uint32_t m_adler = 1;
};

std::shared_ptr<DataPackageView>& ContentFake()
{
    static std::shared_ptr<DataPackageView> fake;
    return fake;
}

}  // namespace

// The picture is fetched from the clipboard when it is asked for, not when
// the view is taken: the paste handler only asks which formats there are, and
// another program's picture crosses the display connection each time it is read.
struct DataPackageView::Image {
    std::uint64_t generation = 0;  // the clipboard's change count when the view was taken
};

DataPackageView::DataPackageView(std::optional<std::u16string> text, std::vector<std::shared_ptr<StorageItem>> items,
                                 std::vector<std::uint8_t> png)
    : m_text(std::move(text)), m_hasItems(!items.empty()), m_items(std::move(items)), m_png(std::move(png))
{}

DataPackageView::~DataPackageView() = default;

bool DataPackageView::Contains(StandardDataFormat format) const
{
    switch (format) {
    case StandardDataFormat::Text: return m_text.has_value();
    case StandardDataFormat::StorageItems: return m_hasItems;
    case StandardDataFormat::Bitmap: return m_image || !m_png.empty();
    }
    return false;
}

IAsyncOperation<std::vector<std::shared_ptr<StorageItem>>> DataPackageView::GetStorageItemsAsync() const
{
    if (!m_hasItems) throw PlatformError(u"The clipboard holds no files");
    if (!m_items.empty()) co_return m_items;
    const std::vector<std::u16string> paths = m_paths;
    co_await resume_background();
    std::vector<std::shared_ptr<StorageItem>> items;
    for (const std::u16string& path : paths) {
        struct stat st {};
        if (::stat(Utf16ToUtf8(path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) items.push_back(std::make_shared<StorageFolder>(path));
        else items.push_back(std::make_shared<StorageFile>(path));
    }
    co_return items;
}

// The picture on the clipboard now, if it is still the view's: PNG bytes
// offered as such, else the image (sharing its pixels). UI thread.
struct DataPackageView::Fetched {
    QByteArray png;
    QImage image;
};

DataPackageView::Fetched DataPackageView::FetchBitmap() const
{
    if (!m_image) throw PlatformError(u"The clipboard holds no picture");
    QClipboard& clipboard = SystemClipboard(u"DataPackageView.GetBitmapAsync");
    if (CountChanges(clipboard) != m_image->generation) throw PlatformError(u"The clipboard changed");
    const QMimeData* content = clipboard.mimeData(QClipboard::Clipboard);
    if (!content) throw PlatformError(u"The clipboard holds no picture");
    Fetched fetched;
    if (content->hasFormat(QStringLiteral("image/png"))) fetched.png = content->data(QStringLiteral("image/png"));
    if (IsPng(fetched.png)) return fetched;
    fetched.png.clear();
    fetched.image = qvariant_cast<QImage>(content->imageData());
    if (fetched.image.isNull()) throw PlatformError(u"The clipboard holds no picture");
    return fetched;
}

IAsyncOperation<std::vector<std::uint8_t>> DataPackageView::GetBitmapAsync() const
{
    if (!m_png.empty()) co_return m_png;
    const Fetched fetched = FetchBitmap();
    if (!fetched.png.isEmpty()) co_return std::vector<std::uint8_t>(fetched.png.begin(), fetched.png.end());
    co_await resume_background();
    std::vector<std::uint8_t> png;
    png.reserve(StoredPng::SizeOf(fetched.image));
    StoredPng(fetched.image, [&](const std::uint8_t* bytes, std::size_t size) {
        png.insert(png.end(), bytes, bytes + size);
    }).Encode();
    co_return png;
}

IAsyncAction DataPackageView::WriteBitmapAsync(std::shared_ptr<FileRandomAccessStream> stream) const
{
    if (!m_png.empty()) {
        const std::vector<std::uint8_t>& png = m_png;
        co_await resume_background();
        stream->Write(png);
        co_return;
    }
    const Fetched fetched = FetchBitmap();
    co_await resume_background();
    if (!fetched.png.isEmpty()) {
        stream->Write(std::span(reinterpret_cast<const std::uint8_t*>(fetched.png.constData()),
                                static_cast<std::size_t>(fetched.png.size())));
        co_return;
    }
    StoredPng(fetched.image, [&](const std::uint8_t* bytes, std::size_t size) {
        stream->Write(std::span(bytes, size));
    }).Encode();
}

std::shared_ptr<DataPackageView> Clipboard::GetContent()
{
    if (ContentFake()) return ContentFake();
    QClipboard& clipboard = SystemClipboard(u"Clipboard.GetContent");
    const QMimeData* content = clipboard.mimeData(QClipboard::Clipboard);
    if (!content) return nullptr;
    auto view = std::shared_ptr<DataPackageView>(new DataPackageView());
    if (content->hasText()) view->m_text = FromQString(content->text());
    view->m_paths = LocalPaths(content);
    view->m_hasItems = !view->m_paths.empty();
    if (HasImage(content)) {
        view->m_image = std::make_shared<DataPackageView::Image>();
        view->m_image->generation = CountChanges(clipboard);
    }
    return view;
}

void Clipboard::SetContentForTesting(std::shared_ptr<DataPackageView> view)
{
    ContentFake() = std::move(view);
}

void Clipboard::SetFiles(const std::vector<std::u16string>& paths)
{
    auto* content = new QMimeData();
    QList<QUrl> urls;
    for (const std::u16string& path : paths) urls.push_back(QUrl::fromLocalFile(ToQString(path)));
    content->setUrls(urls);
    SystemClipboard(u"Clipboard.SetFiles").setMimeData(content, QClipboard::Clipboard);
}

void Clipboard::SetBitmap(const std::vector<std::uint8_t>& encoded)
{
    QImage image;
    if (!image.loadFromData(encoded.data(), static_cast<int>(encoded.size()))) throw PlatformError(u"Not a picture");
    auto* content = new QMimeData();
    content->setImageData(image);
    SystemClipboard(u"Clipboard.SetBitmap").setMimeData(content, QClipboard::Clipboard);
}

void Clipboard::SetText(const std::u16string& text)
{
    SystemClipboard(u"Clipboard.SetText").setText(ToQString(text), QClipboard::Clipboard);
}

std::optional<std::u16string> Clipboard::GetText()
{
    const QMimeData* content = Content(u"Clipboard.GetText");
    if (!content || !content->hasText()) return std::nullopt;
    return FromQString(content->text());
}

bool Clipboard::HasBitmap()
{
    return HasImage(Content(u"Clipboard.HasBitmap"));
}

std::vector<std::uint8_t> Clipboard::GetBitmapPng()
{
    const QMimeData* content = Content(u"Clipboard.GetBitmapPng");
    if (!HasImage(content)) return {};

    // PNG offered as such is passed on unchanged; anything else is re-encoded.
    QByteArray png;
    if (content->hasFormat(QStringLiteral("image/png"))) png = content->data(QStringLiteral("image/png"));
    if (!IsPng(png)) {
        png.clear();
        const QImage image = qvariant_cast<QImage>(content->imageData());
        if (image.isNull()) return {};
        // Fast, light compression: this runs on the UI thread, and uploads
        // re-encode the image anyway.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG", 90)) return {};
    }
    return std::vector<std::uint8_t>(png.begin(), png.end());
}

bool Clipboard::HasFiles()
{
    return !LocalPaths(Content(u"Clipboard.HasFiles")).empty();
}

std::vector<std::u16string> Clipboard::GetFiles()
{
    return LocalPaths(Content(u"Clipboard.GetFiles"));
}

EventToken Clipboard::ContentChanged(std::function<void()> handler)
{
    QClipboard& clipboard = SystemClipboard(u"Clipboard.ContentChanged");
    ChangeHandlers& handlers = Handlers();
    if (!handlers.connected) {
        QObject::connect(&clipboard, &QClipboard::dataChanged, &clipboard, [] { Handlers().Raise(); });
        handlers.connected = true;
    }
    EventToken token{++handlers.lastToken};
    handlers.list.emplace_back(token, std::move(handler));
    return token;
}

void Clipboard::ContentChanged(EventToken token)
{
    detail::RequireGuiThread(u"Clipboard.ContentChanged");
    std::erase_if(Handlers().list, [&](const auto& entry) { return entry.first == token; });
}

}  // namespace plat::desktop
