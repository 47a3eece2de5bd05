/*
 * Reads, sets and watches the desktop's clipboard through Qt, and hands out views of what it held.
 * GetContent copies text and paths into a view at once but leaves the picture behind, keeping only
 * the change count seen then. FetchBitmap compares that count with the current one before it reads
 * the picture, and throws when they differ. The view's asynchronous reads do what needs the
 * clipboard first and then move to the thread pool for file checks, encoding and stream writes.
 * The handler list, change count and test view are function-local statics shared by all calls.
 */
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

#include <sys/stat.h>

#include "platform/async/Resume.h"
#include "platform/async/UnhandledException.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/desktop/QtBridge.h"
#include "platform/qt/QtText.h"
#include "platform/qt/StoredPng.h"

namespace plat::desktop {
namespace {

using qt::FromQString;
using qt::StoredPng;
using qt::ToQString;

QClipboard& SystemClipboard(const char16_t* what)
{
    QGuiApplication& app = detail::RequireGuiThread(what);
    return *app.clipboard();
}

// The returned object belongs to Qt and can go away once control returns to the event loop, so
// callers use it at once and never keep it.
const QMimeData* Content(const char16_t* what)
{
    return SystemClipboard(what).mimeData(QClipboard::Clipboard);
}

// The array also holds a closing zero, so the length 8 is spelled out. Exactly eight bytes, a bare
// signature, do not count as a PNG.
bool IsPng(const QByteArray& bytes)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    return bytes.size() > 8 && std::equal(signature, signature + 8, bytes.constData());
}

// Other programs may offer PNG bytes without Qt's image format.
bool HasImage(const QMimeData* content)
{
    // Null content gives false here, which lets GetBitmapPng use the pointer after this one check.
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
    // Incremented before use, so the first token is 1 and a removed handler's number is not given
    // out again.
    std::int64_t lastToken = 0;
    bool connected = false;

    // A handler removed by an earlier one during the same change still runs this once, because the
    // loop walks the copy; one added meanwhile first runs at the next change.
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

// Counting starts with the first call. The first view with a picture stores 0; the next change
// makes the count 1, so that view's fetch compares 1 with 0 and throws, while a view taken
// afterwards stores 1.
std::uint64_t CountChanges(QClipboard& clipboard)
{
    static bool connected = false;
    if (!connected) {
        QObject::connect(&clipboard, &QClipboard::dataChanged, &clipboard, [] { ++Generation(); });
        connected = true;
    }
    return Generation();
}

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

// Members are initialised in the order the class declares them. m_hasItems stands before m_items
// there, so it tests items before they are moved away; swapping the two fields would make it test
// an emptied vector.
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
    // m_image marks a picture left on the clipboard, m_png one given by hand. True means a picture
    // was offered: fetching it can still throw if the clipboard has changed or the data does not
    // decode.
    case StandardDataFormat::Bitmap: return m_image || !m_png.empty();
    }
    return false;
}

IAsyncOperation<std::vector<std::shared_ptr<StorageItem>>> DataPackageView::GetStorageItemsAsync() const
{
    if (!m_hasItems) throw PlatformError(u"The clipboard holds no files");
    if (!m_items.empty()) co_return m_items;
    // Copied into the coroutine's frame while still on the caller's thread, so the loop on the
    // pool does not depend on the view still existing.
    const std::vector<std::u16string> paths = m_paths;
    co_await resume_background();
    std::vector<std::shared_ptr<StorageItem>> items;
    for (const std::u16string& path : paths) {
        struct stat st {};
        // stat follows symbolic links: a link to a folder becomes a StorageFolder, and a dangling
        // link is skipped like a missing file.
        if (::stat(Utf16ToUtf8(path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) items.push_back(std::make_shared<StorageFolder>(path));
        else items.push_back(std::make_shared<StorageFile>(path));
    }
    co_return items;
}

// The picture on the clipboard now, if it is still the view's: PNG bytes
// offered as such, else the image (sharing its pixels). UI thread.
struct DataPackageView::Fetched {
    // After a successful fetch exactly one of the two is filled; an empty png tells the caller
    // that image has yet to be encoded.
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
    // Bytes offered as image/png without the signature are dropped, since both callers take a
    // non-empty png as finished and would pass it on as it is.
    fetched.png.clear();
    fetched.image = qvariant_cast<QImage>(content->imageData());
    if (fetched.image.isNull()) throw PlatformError(u"The clipboard holds no picture");
    return fetched;
}

IAsyncOperation<std::vector<std::uint8_t>> DataPackageView::GetBitmapAsync() const
{
    if (!m_png.empty()) co_return m_png;
    // Fetched before the switch to the pool, because the clipboard may be read only on the UI
    // thread. Ready PNG bytes need just a copy, so that path does not switch at all.
    const Fetched fetched = FetchBitmap();
    if (!fetched.png.isEmpty()) co_return std::vector<std::uint8_t>(fetched.png.begin(), fetched.png.end());
    co_await resume_background();
    co_return qt::StoredPngBytes(fetched.image);
}

IAsyncAction DataPackageView::WriteBitmapAsync(std::shared_ptr<FileRandomAccessStream> stream) const
{
    if (!m_png.empty()) {
        // A reference, not a copy: the view has to stay alive until the write has ended.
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
    // Looked up before the thread check, so a test with its own view needs no GUI application.
    if (ContentFake()) return ContentFake();
    QClipboard& clipboard = SystemClipboard(u"Clipboard.GetContent");
    const QMimeData* content = clipboard.mimeData(QClipboard::Clipboard);
    if (!content) return nullptr;
    // The default constructor is private and open to this class as a friend; make_shared could not
    // reach it.
    auto view = std::shared_ptr<DataPackageView>(new DataPackageView());
    if (content->hasText()) view->m_text = FromQString(content->text());
    view->m_paths = LocalPaths(content);
    // m_items stays empty here. Having items but an empty m_items is what sends
    // GetStorageItemsAsync to the paths.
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
    // The clipboard takes ownership of content, so it is not deleted here.
    SystemClipboard(u"Clipboard.SetFiles").setMimeData(content, QClipboard::Clipboard);
}

void Clipboard::SetBitmap(const std::vector<std::uint8_t>& encoded)
{
    QImage image;
    // The format is detected from the bytes themselves. Decoding comes before the clipboard is
    // touched, so a failure leaves its content as it was.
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
    // Also taken when no PNG was offered, as an empty array fails the test. The array is cleared
    // because the buffer below writes into it.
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
    // A clipboard with only web addresses has URLs but no local paths, and so gives false.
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
        // Connected once and kept even when the last handler is removed; Raise then walks an empty
        // list. The handler is not called for content already there.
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
    // A token that matches no entry changes nothing, so removing one twice has no further effect.
    std::erase_if(Handlers().list, [&](const auto& entry) { return entry.first == token; });
}

}  // namespace plat::desktop
