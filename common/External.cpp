/*
 * Decides whether a link or file may be handed to the desktop, hands it over, and otherwise tells
 * the user why not. ClassifyExternalTarget sorts a text into web link, file or refusal; files go
 * on to ClassifyFile, which resolves the path, checks the folder and lets JudgeFileType look at
 * mode bits, content and name. The resulting ExternalTarget carries both the verdict and the exact
 * text to launch, and Launch acts on it. OpenExternal and OpenLocalFile classify first and turn an
 * exception into a refusal, so a target without a passing verdict is not started.
 */
#include "common/External.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/AppFolder.h"
#include "common/Dialogs.h"
#include "common/Format.h"
#include "common/Urls.h"
#include "platform/core/Environment.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"
#include "platform/core/Uri.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Launcher.h"

namespace veltra {

namespace fs = std::filesystem;

namespace {

// What a file's first bytes must look like for its type to hold.
enum class Family {
    Text,
    Png,
    Jpeg,
    Gif,
    Webp,
    Bmp,
    Tiff,
    IsoMedia,
    Mp3,
    Aac,
    Wav,
    Flac,
    Ogg,
    Asf,
    Matroska,
    Avi,
    Flv,
    Mpeg,
    Pdf,
    Ole,
    Zip,
    Rtf,
    SevenZip,
    Rar,
    Gzip,
    Bzip2,
    Xz,
    Tar,
    Zstd,
};

// The extension is written in lower case without its dot, because it is compared exactly with what
// NameType returns. Several extensions share a family when their formats share a container: docx,
// epub and zip files all begin as a zip archive.
struct AllowedType {
    std::u16string_view extension;
    Family family;
};

// The types a file may be opened as: documents, pictures, audio, video and
// archives. Markup (.html, .svg), macro-enabled office files, disk images and
// anything a desktop runs or installs are left out on purpose.
constexpr AllowedType kAllowedTypes[] = {
    // Documents.
    {u"pdf", Family::Pdf},
    {u"txt", Family::Text},
    {u"md", Family::Text},
    {u"csv", Family::Text},
    {u"rtf", Family::Rtf},
    {u"doc", Family::Ole},
    {u"xls", Family::Ole},
    {u"ppt", Family::Ole},
    {u"wps", Family::Ole},
    {u"et", Family::Ole},
    {u"dps", Family::Ole},
    {u"docx", Family::Zip},
    {u"xlsx", Family::Zip},
    {u"pptx", Family::Zip},
    {u"odt", Family::Zip},
    {u"ods", Family::Zip},
    {u"odp", Family::Zip},
    {u"epub", Family::Zip},
    // Pictures.
    {u"png", Family::Png},
    {u"jpg", Family::Jpeg},
    {u"jpeg", Family::Jpeg},
    {u"gif", Family::Gif},
    {u"webp", Family::Webp},
    {u"bmp", Family::Bmp},
    {u"tif", Family::Tiff},
    {u"tiff", Family::Tiff},
    {u"heic", Family::IsoMedia},
    {u"heif", Family::IsoMedia},
    {u"avif", Family::IsoMedia},
    // Audio.
    {u"mp3", Family::Mp3},
    {u"m4a", Family::IsoMedia},
    {u"aac", Family::Aac},
    {u"wav", Family::Wav},
    {u"flac", Family::Flac},
    {u"ogg", Family::Ogg},
    {u"oga", Family::Ogg},
    {u"opus", Family::Ogg},
    {u"wma", Family::Asf},
    // Video.
    {u"mp4", Family::IsoMedia},
    {u"m4v", Family::IsoMedia},
    {u"mov", Family::IsoMedia},
    {u"3gp", Family::IsoMedia},
    {u"mkv", Family::Matroska},
    {u"webm", Family::Matroska},
    {u"avi", Family::Avi},
    {u"wmv", Family::Asf},
    {u"flv", Family::Flv},
    {u"mpg", Family::Mpeg},
    {u"mpeg", Family::Mpeg},
    // Archives.
    {u"zip", Family::Zip},
    {u"7z", Family::SevenZip},
    {u"rar", Family::Rar},
    {u"gz", Family::Gzip},
    {u"tgz", Family::Gzip},
    {u"bz2", Family::Bzip2},
    {u"tbz2", Family::Bzip2},
    {u"xz", Family::Xz},
    {u"txz", Family::Xz},
    {u"tar", Family::Tar},
    {u"zst", Family::Zstd},
};

// How much of a file its type is judged by.
constexpr std::size_t kHeadBytes = 1024;

// A head too short for the magic gives false, and the size test also keeps substr from throwing. A
// magic that contains a NUL must be passed as a string_view with its length, because a plain
// literal would be cut at the NUL.
bool At(std::string_view head, std::size_t offset, std::string_view magic)
{
    return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
}

std::string_view WithoutBom(std::string_view head)
{
    // Without this a marker or tag behind the byte order mark would not be at offset 0 and would
    // be missed.
    if (At(head, 0, "\xEF\xBB\xBF")) head.remove_prefix(3);
    return head;
}

// A script's "#!", a program, or a desktop entry (its first line that is
// neither blank nor a comment names the group): things a desktop may run.
bool LooksRunnable(std::string_view head)
{
    head = WithoutBom(head);
    if (At(head, 0, "#!") || At(head, 0, "\x7F\x45\x4C\x46")) return true;  // "#!", or ELF's magic
    while (!head.empty()) {
        // The last line may lack a newline: find then gives npos and min takes the rest. For
        // "\n[Desktop Entry]" the first pass takes an empty line and drops 1 byte; the second
        // takes all 15 remaining bytes, and the min below keeps remove_prefix from going past
        // them.
        const std::size_t end = std::min(head.find('\n'), head.size());
        std::string_view line = head.substr(0, end);
        head.remove_prefix(std::min(end + 1, head.size()));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        // The first line with content decides; a group header further down does not count.
        return line == "[Desktop Entry]";
    }
    return false;
}

// Compares the head with the signature of the family that the file's name claims. It only confirms
// a claim and does not search for the real type, so a PNG named .jpg does not fit.
bool Fits(Family family, std::string_view head)
{
    // Past the end this gives 0x100, which no real byte can be. Its low eight bits are 0, so the
    // masks below fail: a file of the single byte FF is neither Mp3 nor Aac.
    const auto byte = [&](std::size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0x100u; };
    switch (family) {
    case Family::Text: {
        // Plain text, never markup that a browser would run.
        std::string_view text = WithoutBom(head);
        while (!text.empty() &&
               (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
            text.remove_prefix(1);
        // An empty file fits as text. A NUL in the head rules text out, which also refuses UTF-16
        // text with ASCII characters in it.
        return text.find('\0') == std::string_view::npos && !At(text, 0, "<");
    }
    case Family::Png: return At(head, 0, "\x89PNG\r\n\x1A\n");
    case Family::Jpeg: return At(head, 0, "\xFF\xD8\xFF");
    case Family::Gif: return At(head, 0, "GIF87a") || At(head, 0, "GIF89a");
    case Family::Webp: return At(head, 0, "RIFF") && At(head, 8, "WEBP");
    case Family::Bmp: return At(head, 0, "BM");
    case Family::Tiff: return At(head, 0, std::string_view("II*\0", 4)) || At(head, 0, std::string_view("MM\0*", 4));
    case Family::IsoMedia:
        // A box starts with a four-byte size, so its type is at offset 4. Not all such files open
        // with ftyp, hence the other box types.
        for (std::string_view box : {"ftyp", "moov", "mdat", "wide", "free", "skip"})
            if (At(head, 4, box)) return true;
        return false;
    // Either a tag comes first, or the audio starts at once with eleven set bits: FF FB fits, as
    // FB & E0 is E0.
    case Family::Mp3: return At(head, 0, "ID3") || (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0);
    // The mask also wants two lower bits to be zero, which tells this apart from Mp3: F1 & F6 is
    // F0 and fits, FB & F6 is F2 and does not.
    case Family::Aac: return At(head, 0, "ID3") || (byte(0) == 0xFF && (byte(1) & 0xF6) == 0xF0);
    case Family::Wav: return At(head, 0, "RIFF") && At(head, 8, "WAVE");
    case Family::Flac: return At(head, 0, "fLaC");
    case Family::Ogg: return At(head, 0, "OggS");
    case Family::Asf: return At(head, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11");
    case Family::Matroska: return At(head, 0, "\x1A\x45\xDF\xA3");
    case Family::Avi: return At(head, 0, "RIFF") && At(head, 8, "AVI ");
    case Family::Flv: return At(head, 0, "FLV");
    case Family::Mpeg:
        return At(head, 0, std::string_view("\0\0\x01\xBA", 4)) || At(head, 0, std::string_view("\0\0\x01\xB3", 4));
    // Searched in the whole head, so bytes in front of the header are tolerated.
    case Family::Pdf: return head.find("%PDF-") != std::string_view::npos;
    case Family::Ole: return At(head, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    // The second signature is the end record, with which an archive without entries begins.
    case Family::Zip: return At(head, 0, "PK\x03\x04") || At(head, 0, "PK\x05\x06");
    case Family::Rtf: return At(head, 0, "{\\rtf");
    case Family::SevenZip: return At(head, 0, "7z\xBC\xAF\x27\x1C");
    case Family::Rar: return At(head, 0, "Rar!\x1A\x07");
    case Family::Gzip: return At(head, 0, "\x1F\x8B");
    case Family::Bzip2: return At(head, 0, "BZh");
    case Family::Xz:
        // The literal is split because the 7 would otherwise be read as a further digit of the hex
        // escape. The length 6 includes the NUL that belongs to the signature.
        return At(head, 0,
                  std::string_view("\xFD"
                                   "7zXZ\0",
                                   6));
    // Needs 262 bytes of head (257 + 5), so kHeadBytes must not go below that. Archives in the old
    // form without this mark do not fit.
    case Family::Tar: return At(head, 257, "ustar");
    case Family::Zstd: return At(head, 0, "\x28\xB5\x2F\xFD");
    }
    // Reached only by a value outside the enumeration, which then fits nothing.
    return false;
}

// The type a name claims: the lower-cased text after its last dot, once
// trailing dots and blanks are gone (a desktop ignores them, "x.sh." is a
// script); empty without one.
std::u16string NameType(std::u16string_view name)
{
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ' || name.back() == u'\t')) name.remove_suffix(1);
    const std::size_t dot = name.rfind(u'.');
    // A leading dot marks a hidden file, not a type: ".pdf" has none. "Report.PDF. " gives "pdf",
    // and "x.tar.gz" gives "gz".
    if (dot == std::u16string_view::npos || dot == 0) return {};
    return plat::AsciiLower(name.substr(dot + 1));
}

std::string ReadHead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(kHeadBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer sets the fail state, and gcount tells how much arrived: 300
    // bytes leave a head of 300. Without the cut the zero padding would count as content and turn
    // short texts away. A file that cannot be opened gives an empty head.
    head.resize(in ? head.size() : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

std::u16string FileNameOf(const std::u16string& path)
{
    const std::size_t slash = path.rfind(u'/');
    // A path without a slash is its own name; one that ends in a slash gives an empty name.
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Percent-escapes of a file URI's path back to text (over UTF-8 bytes).
// False for a broken escape or an escaped NUL.
bool PercentDecode(std::u16string_view text, std::u16string& out)
{
    // An escape stands for a byte, not a character: "%E4%BD%A0" is three bytes that form the one
    // character 你. So the bytes are gathered first and turned into text at the end.
    std::string bytes = plat::Utf16ToUtf8(text), decoded;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded.push_back(bytes[i]);
            continue;
        }
        // Both digits must be there: in "%4" i is 0 and the size 2, so the escape is broken.
        if (i + 2 >= bytes.size()) return false;
        const int hi = HexValue(static_cast<char16_t>(bytes[i + 1])),
                  lo = HexValue(static_cast<char16_t>(bytes[i + 2]));
        // A NUL would end the path early in C calls such as stat, so that they would see another
        // file than the one named.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        decoded.push_back(static_cast<char>(hi * 16 + lo));
        // The loop's own step passes the third character. Decoded text is not looked at again:
        // "%2541" becomes "%41", not "A".
        i += 2;
    }
    out = plat::Utf8ToUtf16(decoded);
    return true;
}

fs::path ToPath(const std::u16string& text)
{
    return fs::path(plat::Utf16ToUtf8(text));
}

// Compares whole path components rather than text, so /tmp/ab/x is not inside /tmp/a. Neither
// links nor ".." are handled here: both paths must be resolved before the call.
bool IsInside(const fs::path& file, const fs::path& folder)
{
    auto f = file.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++f) {
        if (part->empty()) continue;  // a trailing separator
        if (f == file.end() || *f != *part) return false;
    }
    // Something must remain below the folder; the folder itself is not inside itself.
    return f != file.end();
}

ExternalTarget ClassifyFile(const std::u16string& path, const std::vector<std::u16string>& savedFolders)
{
    // Carries the verdict for the check that comes next: the refusal is set before or with each
    // test, so an early return already holds the right reason.
    ExternalTarget refused{ExternalTargetKind::Refused, path, ExternalRefusal::NotOpenable, path};
    // A relative path would depend on the process's current directory.
    if (path.empty() || path.front() != u'/') return refused;
    std::error_code error;
    // Resolved before the folder test, so a link inside a saved folder is judged by the file it
    // leads to. A missing last part is no error for weakly_canonical; is_regular_file below
    // catches it.
    const fs::path resolved = fs::weakly_canonical(ToPath(path), error);
    refused.refusal = ExternalRefusal::Missing;
    if (error || !fs::is_regular_file(resolved, error)) return refused;
    refused.path = plat::Utf8ToUtf16(resolved.string());
    // The folders are resolved too, otherwise one reached through a link would not match the
    // resolved file. The test for an empty text matters: an empty path has no components, and
    // IsInside would accept any file for it. A folder that fails to resolve admits nothing.
    const bool saved = std::any_of(savedFolders.begin(), savedFolders.end(), [&](const std::u16string& folder) {
        std::error_code ignored;
        const fs::path root = fs::weakly_canonical(ToPath(folder), ignored);
        return !folder.empty() && !ignored && IsInside(resolved, root);
    });
    // Files outside the folders are turned away before their content is read.
    refused.refusal = saved ? JudgeFileType(refused.path) : ExternalRefusal::OutsideFolders;
    if (refused.refusal != ExternalRefusal::None) return refused;
    // The resolved path is what gets launched, so the file opened goes by the same path that was
    // judged.
    return {ExternalTargetKind::File, refused.path, ExternalRefusal::None, refused.path};
}

std::optional<plat::Uri> TryMakeUri(std::u16string_view target)
{
    try {
        // Only a PlatformError means "no address"; other exceptions pass on to the catch in
        // OpenExternal.
        return MakeUri(target);
    } catch (const plat::PlatformError&) {
        return std::nullopt;
    }
}

}  // namespace

void CopyTextToClipboard(const std::u16string& text)
{
    try {
        plat::desktop::Clipboard::SetText(text);
    } catch (...) {
        // Nothing to tell the user: the copy simply did not happen.
    }
}

std::vector<std::u16string> ClientSavedFolders()
{
    try {
        return {PrivateTempFolder()};
    } catch (const plat::PlatformError&) {
        return {};  // no folder of ours: no file opens
    }
}

ExternalRefusal JudgeFileType(const std::u16string& path)
{
    const std::string file = plat::Utf16ToUtf8(path);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return ExternalRefusal::Missing;
    // One execute bit for owner, group or others is enough: mode 0644 passes, 0744 does not.
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return ExternalRefusal::Runnable;
    const std::string head = ReadHead(file);
    // Comes before the name is looked at: a script called notes.txt has no NUL and no leading "<",
    // so it would otherwise pass as text.
    if (LooksRunnable(head)) return ExternalRefusal::Runnable;
    const std::u16string type = NameType(FileNameOf(path));
    const auto allowed = std::find_if(std::begin(kAllowedTypes), std::end(kAllowedTypes),
                                      [&](const AllowedType& t) { return t.extension == type; });
    // A name without a type is refused even if its content is of a known kind.
    if (type.empty() || allowed == std::end(kAllowedTypes)) return ExternalRefusal::TypeNotAllowed;
    return Fits(allowed->family, head) ? ExternalRefusal::None : ExternalRefusal::ContentMismatch;
}

ExternalTarget ClassifyExternalTarget(std::u16string_view target, const std::vector<std::u16string>& savedFolders)
{
    // The path stays empty because no file is known yet; the dialog for NotOpenable shows the
    // address instead.
    const ExternalTarget none{ExternalTargetKind::Refused, std::u16string(target), ExternalRefusal::NotOpenable, {}};
    if (target.empty()) return none;
    const std::optional<plat::Uri> parsed = TryMakeUri(target);
    if (!parsed) return none;
    const plat::Uri& uri = *parsed;
    const std::u16string& scheme = uri.SchemeName();
    if (scheme == u"http" || scheme == u"https")
        return {ExternalTargetKind::Web, uri.AbsoluteUri(), ExternalRefusal::None, {}};
    if (scheme != u"file" || !(uri.Host().empty() || uri.Host() == u"localhost") || !uri.Query().empty()) return none;
    std::u16string path;
    if (!PercentDecode(uri.Path(), path)) return none;
    return ClassifyFile(path, savedFolders);
}

std::u16string ExternalFailureText(const ExternalTarget& target, bool launchFailed)
{
    // A peer named the file and wrote the address: shown, they read as they are.
    const std::u16string where = u"\n文件位置：" + WithoutDirectionControls(target.path);
    const std::u16string name = u"“" + WithoutDirectionControls(FileNameOf(target.path)) + u"”";
    const std::u16string address = WithoutDirectionControls(target.target);
    // Tested first because an allowed target carries the refusal None, for which the switch below
    // has no words.
    if (launchFailed) {
        if (target.kind == ExternalTargetKind::Web)
            return u"打开失败：没有找到可以打开链接的应用程序。\n" + address;
        return u"打开失败：没有找到可以打开文件" + name + u"的应用程序。" + where;
    }
    // NotOpenable shows the address; the file refusals show the name and the resolved place, or
    // for a missing file the path as it was given.
    switch (target.refusal) {
    case ExternalRefusal::None: return {};
    case ExternalRefusal::NotOpenable: return u"打开失败：" + std::u16string(kRefusedAddress) + u"。\n" + address;
    case ExternalRefusal::Missing: return u"打开失败：找不到文件" + name + u"。" + where;
    case ExternalRefusal::OutsideFolders: return u"未打开文件" + name + u"：它不在本应用保存文件的文件夹中。" + where;
    case ExternalRefusal::TypeNotAllowed:
        return u"未打开文件" + name + u"：为安全起见，只直接打开文档、图片、音频、视频和压缩包，这个文件不属于其中。" +
               where;
    case ExternalRefusal::ContentMismatch:
        return u"未打开文件" + name + u"：它的内容与文件类型不符，为安全起见没有打开。" + where;
    case ExternalRefusal::Runnable:
        return u"未打开文件" + name + u"：它是可以运行的程序或脚本，为安全起见没有打开。" + where;
    }
    return {};
}

namespace {

// Launches what the policy allowed; a refusal or a launch the desktop did not
// take is told in a dialog. True when the desktop took it.
bool Launch(const ExternalTarget& target, const std::shared_ptr<plat::ui::UIElement>& windowContent)
{
    bool launched = false;
    if (target.kind != ExternalTargetKind::Refused) {
        // The Uri is built again from text and the launcher may throw; both count as a launch that
        // failed.
        try {
            launched = target.kind == ExternalTargetKind::Web
                           ? plat::desktop::Launcher::LaunchUri(plat::Uri(target.target))
                           : plat::desktop::Launcher::LaunchFile(target.target);
        } catch (...) {
            launched = false;
        }
    }
    // The second argument tells the two cases apart: a kind other than Refused means that a launch
    // was tried. The dialog is not waited for, so the function may return while it is still open.
    if (!launched)
        ShowInfoDialog(windowContent, ExternalFailureText(target, target.kind != ExternalTargetKind::Refused));
    return launched;
}

}  // namespace

void OpenExternal(std::u16string target, const std::shared_ptr<plat::ui::UIElement>& windowContent, FileOrigin origin)
{
    if (target.empty()) return;
    ExternalTarget classified;
    // An exception while classifying becomes a refusal, so the user still gets a dialog. With the
    // folder "/" the folder test passes for a picked file, but the checks of type, content and
    // mode bits still apply.
    try {
        // A file the user picked opens from where it is; anything else only from the client's own folder.
        const std::vector<std::u16string> folders =
            origin == FileOrigin::UserPicked ? std::vector<std::u16string>{u"/"} : ClientSavedFolders();
        classified = ClassifyExternalTarget(target, folders);
    } catch (...) {
        classified = ExternalTarget{ExternalTargetKind::Refused, target, ExternalRefusal::NotOpenable, {}};
    }
    Launch(classified, windowContent);
}

bool OpenLocalFile(const std::u16string& path, const std::vector<std::u16string>& folders,
                   const std::shared_ptr<plat::ui::UIElement>& windowContent)
{
    ExternalTarget classified;
    try {
        // Skips the URI step, so a percent sign in a name stays as it is: "100%25.pdf" is not
        // turned into "100%.pdf".
        classified = ClassifyFile(path, folders);
    } catch (...) {
        // Missing rather than NotOpenable, so that the dialog names the file and its place.
        classified = ExternalTarget{ExternalTargetKind::Refused, path, ExternalRefusal::Missing, path};
    }
    return Launch(classified, windowContent);
}

}  // namespace veltra
