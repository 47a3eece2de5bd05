/*
 * Implements files, folders and open streams over POSIX calls, with the path-based operations as
 * coroutines. Each of these takes what it needs from its arguments or its object, moves to a
 * background thread, and makes the blocking system call there, reporting failure as an exception.
 * Opening a file yields a stream that owns the descriptor until it is closed or destroyed. Content
 * types are worked out from the name alone, using a table read from the system's MIME files on
 * first use.
 */
#include "platform/core/StorageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <unordered_map>

#include "platform/async/Resume.h"
#include "platform/core/File.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/core/detail/Posix.h"

namespace plat {

namespace {

std::string Native(std::u16string_view path)
{
    return Utf16ToUtf8(path);
}

void RequireAbsolute(std::u16string_view path)
{
    if (path.empty() || path.front() != u'/') throw PlatformError(u"The path is not absolute: " + std::u16string(path));
}

// "*.ext" globs of the shared MIME database, lower-cased, with the weight of
// the entry that won; loaded once.
struct MimeGlobs {
    // Keyed by the extension without its "*.", so "*.tar.gz" is stored as "tar.gz".
    std::unordered_map<std::string, std::pair<int, std::string>> byExtension;

    MimeGlobs()
    {
        // A file that cannot be opened yields no lines and is passed over.
        for (const char* file : {"/usr/share/mime/globs2", "/usr/local/share/mime/globs2"}) {
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line)) {
                if (line.empty() || line[0] == '#') continue;
                // weight:type:glob[:flags]
                const auto a = line.find(':');
                // In "50:image/png:*.png" the colons are at 2 and 12, so the type is the 9
                // characters from position 3.
                const auto b = a == std::string::npos ? a : line.find(':', a + 1);
                if (b == std::string::npos) continue;
                const int weight = std::atoi(line.substr(0, a).c_str());
                const std::string type = line.substr(a + 1, b - a - 1);
                std::string glob = line.substr(b + 1);
                if (const auto c = glob.find(':'); c != std::string::npos) glob.resize(c);
                // Only plain extensions: "*.tar.gz" yes, "*[0-9].x" or "README*" no.
                if (glob.size() < 3 || glob[0] != '*' || glob[1] != '.' ||
                    glob.find_first_of("*?[", 1) != std::string::npos)
                    continue;
                std::string ext = glob.substr(2);
                // Only ASCII letters are folded, to match the AsciiLower applied to names at
                // lookup.
                for (char& ch : ext)
                    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
                auto it = byExtension.find(ext);
                // Strictly greater, so on equal weights the entry read first stays.
                if (it == byExtension.end() || weight > it->second.first) byExtension[ext] = {weight, type};
            }
        }
    }
};

const MimeGlobs& Globs()
{
    // The language runs this initialisation once even when threads race to it; afterwards the
    // table is const and can be read without a lock.
    static const MimeGlobs globs;
    return globs;
}

}  // namespace

StorageItem::StorageItem(std::u16string path) : m_path(std::move(path))
{}

std::u16string StorageItem::Name() const
{
    const auto slash = m_path.find_last_of(u'/');
    // A path ending in '/' gives an empty name.
    return slash == std::u16string::npos ? m_path : m_path.substr(slash + 1);
}

std::u16string MimeTypeOfName(std::u16string_view name)
{
    // The longest extension known wins: "a.tar.gz" before "a.gz".
    const std::string lower = Utf16ToUtf8(AsciiLower(name));
    // Moving from the first dot to the last tries ever shorter suffixes: "tar.gz", then "gz". A
    // name without a dot skips the loop and gets the general type below.
    for (std::size_t dot = lower.find('.'); dot != std::string::npos; dot = lower.find('.', dot + 1)) {
        auto it = Globs().byExtension.find(lower.substr(dot + 1));
        if (it != Globs().byExtension.end()) return Utf8ToUtf16(it->second.second);
    }
    return u"application/octet-stream";
}

// ---- FileRandomAccessStream -------------------------------------------------

FileRandomAccessStream::~FileRandomAccessStream()
{
    Close();
}

void FileRandomAccessStream::Write(std::span<const std::uint8_t> bytes)
{
    if (m_fd < 0) throw PlatformError(u"The stream is closed");
    detail::WriteAll(m_fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "stream");
}

std::string FileRandomAccessStream::Read(std::size_t max)
{
    if (m_fd < 0) throw PlatformError(u"The stream is closed");
    std::string bytes(max, '\0');
    // The buffer is allocated at the full max first, then cut to the number of bytes read.
    bytes.resize(detail::ReadUpTo(m_fd, bytes.data(), max, "stream"));
    return bytes;
}

void FileRandomAccessStream::Flush()
{
    if (m_fd < 0) throw PlatformError(u"The stream is closed");
    if (::fsync(m_fd) != 0) detail::ThrowErrno("flush", "stream", errno);
}

std::uint64_t FileRandomAccessStream::Size() const
{
    struct stat st {};
    // Unlike reading or writing, this does not throw on a closed stream, so 0 does not prove that
    // the file is empty.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

void FileRandomAccessStream::Close() noexcept
{
    if (m_fd >= 0) ::close(m_fd);
    // Makes a second Close harmless, such as the destructor's after an explicit one; the number
    // may by then belong to another open file.
    m_fd = -1;
}

// ---- StorageFile ------------------------------------------------------------

StorageFile::StorageFile(std::u16string path, std::optional<std::u16string> contentType)
    : StorageItem(std::move(path)), m_contentType(std::move(contentType))
{}

IAsyncOperation<std::shared_ptr<StorageFile>> StorageFile::GetFileFromPathAsync(std::u16string path)
{
    RequireAbsolute(path);
    co_await resume_background();
    struct stat st {};
    const std::string native = Native(path);
    // stat follows links, so a link to a regular file is accepted here.
    if (::stat(native.c_str(), &st) != 0) detail::ThrowErrno("open", native, errno);
    if (!S_ISREG(st.st_mode)) throw PlatformError(u"Not a file: " + path);
    co_return std::make_shared<StorageFile>(std::move(path));
}

std::u16string StorageFile::ContentType() const
{
    // A type given at construction wins, even an empty one; otherwise it is derived from the name
    // on each call.
    return m_contentType ? *m_contentType : MimeTypeOfName(Name());
}

IAsyncOperation<BasicProperties> StorageFile::GetBasicPropertiesAsync() const
{
    // Copied before the suspension, so the coroutine does not touch this object after it resumes,
    // when the object may be gone. The other const operations below do the same.
    const std::string native = Native(Path());
    co_await resume_background();
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) detail::ThrowErrno("examine", native, errno);
    co_return BasicProperties{static_cast<std::uint64_t>(st.st_size)};
}

IAsyncOperation<std::shared_ptr<FileRandomAccessStream>> StorageFile::OpenAsync(FileAccessMode mode) const
{
    const std::string native = Native(Path());
    co_await resume_background();
    // Without O_CREAT, ReadWrite also needs an existing file. O_NOFOLLOW makes the open fail when
    // the last path component is a link.
    const int flags = (mode == FileAccessMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW;
    const int fd = ::open(native.c_str(), flags);
    if (fd < 0) detail::ThrowErrno("open", native, errno);
    // The stream takes over fd and closes it.
    co_return std::make_shared<FileRandomAccessStream>(fd);
}

IAsyncAction StorageFile::DeleteAsync() const
{
    const std::string native = Native(Path());
    co_await resume_background();
    // A file that is already gone counts as deleted.
    if (::unlink(native.c_str()) != 0 && errno != ENOENT) detail::ThrowErrno("delete", native, errno);
}

// ---- StorageFolder ----------------------------------------------------------

IAsyncOperation<std::shared_ptr<StorageFolder>> StorageFolder::GetFolderFromPathAsync(std::u16string path)
{
    RequireAbsolute(path);
    co_await resume_background();
    struct stat st {};
    const std::string native = Native(path);
    if (::stat(native.c_str(), &st) != 0) detail::ThrowErrno("open", native, errno);
    if (!S_ISDIR(st.st_mode)) throw PlatformError(u"Not a folder: " + path);
    co_return std::make_shared<StorageFolder>(std::move(path));
}

IAsyncOperation<std::shared_ptr<StorageFile>> StorageFolder::CreateFileAsync(std::u16string name,
                                                                             CreationCollisionOption option) const
{
    // A slash or a dot name could lead outside this folder, so the name must be a single plain
    // component.
    if (name.empty() || name.find(u'/') != std::u16string::npos || name == u"." || name == u"..")
        throw PlatformError(u"Not a file name: " + name);
    const std::u16string folder = Path();
    co_await resume_background();
    // "name (2).ext": the number goes before the last extension.
    const auto dot = name.find_last_of(u'.');
    // A leading dot starts no extension: ".profile" becomes ".profile (2)", while "a.tar.gz"
    // becomes "a.tar (2).gz".
    const std::u16string stem = dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
    // Equal sizes mean no extension was split off; substr with dot at npos would throw.
    const std::u16string ext = stem.size() == name.size() ? std::u16string() : name.substr(dot);
    for (int n = 1;; ++n) {
        const std::u16string candidate = n == 1 ? name : stem + u" (" + Utf8ToUtf16(std::to_string(n)) + u")" + ext;
        const std::u16string path = JoinPath(folder, candidate);
        const std::string native = Native(path);
        // O_EXCL tests and creates in one step, so two callers racing for a name cannot both get
        // it.
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // The path may carry a number, so callers must take the name from the returned file.
            co_return std::make_shared<StorageFile>(path);
        }
        // Only a taken name leads to another try, and only if the option allows it. Numbering
        // starts at 2 and gives up once " (10000)" is taken too.
        if (errno != EEXIST || option == CreationCollisionOption::FailIfExists || n >= 10000)
            detail::ThrowErrno("create", native, errno);
    }
}

}  // namespace plat
