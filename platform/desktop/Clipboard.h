#pragma once
// The system clipboard of the desktop session. Every member must be called on
// the UI thread (the thread of the GUI application object) and throws
// PlatformError elsewhere or when no GUI application exists; callers that
// must not fail catch it. What is set stays on the clipboard only while this
// process runs (nothing is flushed to a clipboard manager).
#include "platform/async/EventToken.h"
#include "platform/async/IAsyncOperation.h"
#include "platform/core/StorageFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat::desktop {

enum class StandardDataFormat { Text, StorageItems, Bitmap };

// What the clipboard held when GetContent was called, read on the UI thread:
// its text and file names are a snapshot that later changes of the clipboard
// do not touch; its picture is fetched when GetBitmapAsync is called, and only
// while the clipboard has not changed since. Its asynchronous reads do their
// work on the thread pool.
class DataPackageView {
public:
    // A view made by hand (tests): text, storage items (files with the
    // content types they are to report, folders) and PNG bytes.
    DataPackageView(std::optional<std::u16string> text, std::vector<std::shared_ptr<StorageItem>> items,
                    std::vector<std::uint8_t> png);
    ~DataPackageView();

    bool Contains(StandardDataFormat format) const;
    std::optional<std::u16string> GetText() const { return m_text; }
    // Files as StorageFile (their ContentType from the MIME database), folders
    // as StorageFolder, in clipboard order; names of nothing that exists are
    // left out. Throws PlatformError without storage items.
    IAsyncOperation<std::vector<std::shared_ptr<StorageItem>>> GetStorageItemsAsync() const;
    // The image as PNG bytes, whatever form the clipboard held it in. Call it
    // on the UI thread. Throws PlatformError without a bitmap, when the
    // clipboard changed after the view was taken, or when it cannot be encoded.
    IAsyncOperation<std::vector<std::uint8_t>> GetBitmapAsync() const;
    // The same PNG written into the stream at its position, on the pool, a
    // piece at a time: a screen-sized picture is never held encoded whole.
    // Call it on the UI thread; it throws as GetBitmapAsync does, and
    // PlatformError when the stream fails.
    IAsyncAction WriteBitmapAsync(std::shared_ptr<FileRandomAccessStream> stream) const;

    struct Image;  // where the clipboard's picture is fetched from
    struct Fetched;

private:
    friend class Clipboard;
    DataPackageView() = default;
    Fetched FetchBitmap() const;

    std::optional<std::u16string> m_text;
    bool m_hasItems = false;
    std::vector<std::u16string> m_paths;  // from the clipboard: sorted into files and folders when read
    std::vector<std::shared_ptr<StorageItem>> m_items;  // made by hand
    std::shared_ptr<Image> m_image;
    std::vector<std::uint8_t> m_png;
};

class Clipboard {
public:
    // Replaces the clipboard's content with the text alone.
    static void SetText(const std::u16string& text);
    // The clipboard's text, or nothing when it holds none.
    static std::optional<std::u16string> GetText();

    // An image put there by another program (a screenshot, "copy image").
    static bool HasBitmap();
    // The image as PNG bytes: the clipboard's own PNG data when it offers it,
    // else the image encoded as PNG. Empty when there is no readable image.
    static std::vector<std::uint8_t> GetBitmapPng();

    // The content now; null when the clipboard holds nothing.
    static std::shared_ptr<DataPackageView> GetContent();
    // Tests: while set, GetContent gives this view (null: the real clipboard again).
    static void SetContentForTesting(std::shared_ptr<DataPackageView> view);
    // Replaces the content with these files, as a file manager's copy does.
    static void SetFiles(const std::vector<std::u16string>& paths);
    // Replaces the content with the picture in these encoded bytes (PNG,
    // JPEG, ...), as a program's "copy image" does. Throws PlatformError when
    // they are no picture.
    static void SetBitmap(const std::vector<std::uint8_t>& encoded);

    // Files copied in a file manager (text/uri-list with local file URLs).
    static bool HasFiles();
    // Their local paths, in clipboard order; URLs that name no local file are
    // left out. Folders are listed like files: callers tell them apart.
    static std::vector<std::u16string> GetFiles();

    // Raised on the UI thread whenever the clipboard's content changes (by
    // this program or another). Removing the token stops the handler.
    static EventToken ContentChanged(std::function<void()> handler);
    static void ContentChanged(EventToken token);
};

}  // namespace plat::desktop
