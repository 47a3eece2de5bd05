#pragma once
// BitmapImage: a decoded picture from a file path or URI ("file:", absolute
// paths, "ms-appx:///" beside the executable), from bytes, or from http(s)
// through a loader the network layer installs. ImageOpened and ImageFailed are
// raised through the event loop, never from inside the setter; a source that
// cannot be parsed or loaded leaves the image empty and raises ImageFailed.
// A cache that bounds decoded memory can release the pixels of a picture
// loaded from a source: it keeps its size for layout and is decoded again,
// raising ImageOpened anew, when an Image next draws it.
//
// Pictures come from other people: only PNG, JPEG, GIF, WebP and BMP named by
// their first bytes are decoded, never larger than the picture itself nor
// than a bounded number of pixels, and a decode whose memory would pass a
// budget counted from the declared size is refused (ImageFailed).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Event.h"
#include "platform/ui/RoutedEvents.h"
#include "platform/ui/SharedVisualObject.h"

class QByteArray;

namespace plat::ui {

struct ExceptionRoutedEventArgs {
    std::u16string ErrorMessage;
};

class ImageSource : public SharedVisualObject {};

struct DecodedPicture;

class BitmapImage : public ImageSource {
public:
    BitmapImage();
    explicit BitmapImage(std::u16string uri);
    ~BitmapImage() override;
    std::u16string_view TypeName() const override { return u"BitmapImage"; }

    const std::u16string& UriSource() const { return m_uri; }
    void UriSource(std::u16string uri);
    // Decoded from bytes already in memory (a download, a clipboard image).
    void SetSource(const std::string& encodedBytes);

    int DecodePixelWidth() const { return m_decodeWidth; }
    void DecodePixelWidth(int v) { m_decodeWidth = v; }
    int DecodePixelHeight() const { return m_decodeHeight; }
    void DecodePixelHeight(int v) { m_decodeHeight = v; }
    // Files and downloads are read and decoded on a pool thread (set before
    // the source): the picture appears when ImageOpened is raised. On by
    // default; the program's own "ms-appx" pictures and SetSource decode at once.
    bool DecodeOffThread() const { return m_offThread; }
    void DecodeOffThread(bool v) { m_offThread = v; }
    int PixelWidth() const;
    int PixelHeight() const;
    bool IsLoaded() const;
    // The current source could not be loaded or was refused (ImageFailed is
    // raised, or on its way); a new source starts afresh.
    bool HasFailed() const { return m_hasFailed; }
    // Decodes started on the pool whose answer has not reached the UI thread yet.
    static int PendingDecodes();
    // Drops the decodes not begun, waits for those under way until the end's
    // deadline (EndDeadline) at most, and starts no more. Called as the
    // program ends, before the GUI application and exit tear down what
    // decodes use (Qt's image plugins among it): a decode still running then
    // crashed the process, so one that outlives the wait is reported to the
    // end, which then leaves the libraries as they are.
    static void EndDecodes();
    // Bytes of the decoded pixels held now (0 when none).
    std::uint64_t DecodedBytes() const;

    // Drops the decoded pixels of a picture that has a source to load again;
    // PixelWidth and PixelHeight keep their values. Pictures set from bytes
    // keep their pixels.
    void ReleasePixels();
    bool IsReleased() const { return m_released; }
    // Starts decoding a released picture again (once, from the event loop).
    void RequestDecode();

    using OpenedHandler = std::function<void(const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&)>;
    using FailedHandler =
        std::function<void(const std::shared_ptr<DependencyObject>&, const ExceptionRoutedEventArgs&)>;
    event_token ImageOpened(OpenedHandler h) { return m_opened.Add(std::move(h)); }
    void ImageOpened(event_token t) { m_opened.Remove(t); }
    event_token ImageFailed(FailedHandler h) { return m_failed.Add(std::move(h)); }
    void ImageFailed(event_token t) { m_failed.Remove(t); }

    // The loader of http(s) sources: fetch the URL, then call done exactly once
    // on the UI thread with the bytes (never null, shared, never copied: the
    // decode reads them where they are), or with ok = false. A picture drawn
    // while its download has not answered is hurried: its URL goes before
    // those that wait.
    using RemoteBytes = std::shared_ptr<const std::string>;
    using RemoteDone = std::function<void(bool ok, RemoteBytes bytes)>;
    using RemoteLoader = std::function<void(const std::u16string& url, RemoteDone done)>;
    using RemoteHurry = std::function<void(const std::u16string& url)>;
    static void SetRemoteLoader(RemoteLoader loader, RemoteHurry hurry = {});

    // An Image draws it: a download still waiting is hurried (once).
    void Shown();

    struct Pixels;
    const Pixels* Data() const { return m_pixels.get(); }

private:
    void Load();
    // `keep` holds what the bytes read point into until the decode is done.
    void DecodeInPool(std::function<std::optional<QByteArray>()> read, std::shared_ptr<const void> keep = nullptr);
    void Take(DecodedPicture decoded, const std::u16string& origin);
    void Adopt(std::unique_ptr<Pixels> pixels);
    void Fail(std::u16string message);
    void Opened();

    std::u16string m_uri;
    int m_decodeWidth = 0, m_decodeHeight = 0;
    int m_keptWidth = 0, m_keptHeight = 0;  // the size of released pixels
    bool m_released = false;
    bool m_reloadPosted = false;
    bool m_offThread = true;
    bool m_hasFailed = false;
    bool m_downloading = false;  // asked of the remote loader, not answered
    bool m_hurried = false;
    std::unique_ptr<Pixels> m_pixels;
    std::uint64_t m_request = 0;  // a newer source makes older answers stale
    std::shared_ptr<int> m_life = std::make_shared<int>(0);  // expires with the bitmap; held weakly by decodes
    Event<const std::shared_ptr<DependencyObject>&, const RoutedEventArgs&> m_opened;
    Event<const std::shared_ptr<DependencyObject>&, const ExceptionRoutedEventArgs&> m_failed;
};

}  // namespace plat::ui
