#pragma once
// StorageFile and StorageFolder: a file or folder the user chose (through a
// picker), pasted or the program made, known by its full path. A file opened
// with GetFileFromPathAsync was a regular file when it was opened; what
// happens to it later (moved, deleted, changed) shows in the operations that
// read it, which throw PlatformError then.
//
// The asynchronous operations do their file-system work on a thread-pool
// thread; the awaiting coroutine continues where it awaited.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/async/IAsyncOperation.h"

namespace plat {

class StorageItem {
public:
    explicit StorageItem(std::u16string path);
    virtual ~StorageItem() = default;
    // The full file-system path, '/'-separated.
    const std::u16string& Path() const noexcept { return m_path; }
    // The last part of the path.
    std::u16string Name() const;

private:
    std::u16string m_path;
};

struct BasicProperties {
    std::uint64_t Size = 0;
};

enum class FileAccessMode { Read, ReadWrite };

// An open file: reads and writes at a position of its own. Closing (or the
// last handle going) releases the descriptor.
class FileRandomAccessStream {
public:
    explicit FileRandomAccessStream(int fd) noexcept : m_fd(fd) {}
    ~FileRandomAccessStream();
    FileRandomAccessStream(const FileRandomAccessStream&) = delete;
    FileRandomAccessStream& operator=(const FileRandomAccessStream&) = delete;

    // Writes all the bytes at the position and moves it past them. Throws PlatformError.
    void Write(std::span<const std::uint8_t> bytes);
    // Up to max bytes from the position; empty at the end. Throws PlatformError.
    std::string Read(std::size_t max);
    // The data reaches the disk. Throws PlatformError.
    void Flush();
    std::uint64_t Size() const;
    void Close() noexcept;

private:
    int m_fd;
};

class StorageFile : public StorageItem {
public:
    // A file object for the path, without looking at the disk (pickers and
    // tests). contentType, when given, stands for what the desktop said the
    // file is (a clipboard's item); else ContentType asks the MIME database.
    explicit StorageFile(std::u16string path, std::optional<std::u16string> contentType = std::nullopt);

    // Throws PlatformError for a relative path, a missing file and anything
    // that is not a regular file (a folder, a device, a socket).
    static IAsyncOperation<std::shared_ptr<StorageFile>> GetFileFromPathAsync(std::u16string path);

    // The media type by the file's name from the desktop's MIME database
    // ("image/png" for "a.PNG"); "application/octet-stream" when the name
    // says nothing.
    std::u16string ContentType() const;
    // Throws PlatformError when the file cannot be examined (gone meanwhile).
    IAsyncOperation<BasicProperties> GetBasicPropertiesAsync() const;
    // Throws PlatformError.
    IAsyncOperation<std::shared_ptr<FileRandomAccessStream>> OpenAsync(FileAccessMode mode) const;
    // Throws PlatformError when the file cannot be removed; a file already gone counts as removed.
    IAsyncAction DeleteAsync() const;

private:
    std::optional<std::u16string> m_contentType;
};

enum class CreationCollisionOption { GenerateUniqueName, FailIfExists };

class StorageFolder : public StorageItem {
public:
    using StorageItem::StorageItem;

    // Throws PlatformError for a relative path and for anything that is not a folder.
    static IAsyncOperation<std::shared_ptr<StorageFolder>> GetFolderFromPathAsync(std::u16string path);

    // Creates a new, empty file owner-only (0600), never opening one that is
    // there already (nor following a link put at the name). With
    // GenerateUniqueName a taken "name.ext" becomes "name (2).ext", then
    // "name (3).ext", and so on. Throws PlatformError.
    IAsyncOperation<std::shared_ptr<StorageFile>> CreateFileAsync(std::u16string name,
                                                                  CreationCollisionOption option) const;
};

// The media type of a file name, as StorageFile::ContentType gives it.
std::u16string MimeTypeOfName(std::u16string_view name);

}  // namespace plat
