/*
 * Shows file dialogs by running a helper program and turning its standard output into paths. The
 * public pick methods await PickPathAsync, which copies the request into a PickAwaiter; that
 * starts a thread, calls RunHelper or the test fake there, and resumes the coroutine where it was
 * asked. A cancel and a failure look the same, an empty optional, which the pick methods turn into
 * null or an empty list. OpenDialogs, under its own mutex, counts the threads and lists the
 * helpers so that the program's end can stop them. Start folders come from XdgUserFolder, which
 * reads the user's folder settings.
 */
#include "platform/desktop/Pickers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <coroutine>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/async/ProgramEnd.h"
#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/PlatformError.h"
#include "platform/core/Text.h"

// Passed to posix_spawn so that the helper inherits this process's environment.
extern char** environ;

namespace plat::desktop {

namespace {

std::mutex g_fakeMutex;
PickerFake g_fake;

// Returns a copy, so the fake later runs without the lock held and may itself take its time or set
// another fake.
PickerFake CurrentFake()
{
    std::lock_guard lock(g_fakeMutex);
    return g_fake;
}

// The helper beside the executable (an installed client), else the one of the build tree.
std::string HelperPath()
{
    const std::string beside = Utf16ToUtf8(JoinPath(ExecutableFolder(), u"veltra-file-dialog"));
    if (::access(beside.c_str(), X_OK) == 0) return beside;
    return VELTRA_FILE_DIALOG_PATH;
}

std::vector<std::string> HelperArguments(const PickerRequest& r)
{
    // The first entry is the program's own name, argv[0], not an option.
    std::vector<std::string> args{"veltra-file-dialog"};
    args.push_back(r.kind == PickerRequest::Kind::Folder     ? "--folder"
                   : r.kind == PickerRequest::Kind::SaveFile ? "--save"
                                                             : "--open");
    // Zero means there is no owner window, and the option is left out.
    if (r.ownerWindow) args.insert(args.end(), {"--parent", std::to_string(r.ownerWindow)});
    if (!r.suggestedFileName.empty()) args.insert(args.end(), {"--file-name", Utf16ToUtf8(r.suggestedFileName)});
    if (!r.startFolder.empty()) args.insert(args.end(), {"--dir", Utf16ToUtf8(r.startFolder)});
    if (r.dark) args.push_back("--dark");
    if (r.kind == PickerRequest::Kind::OpenFiles) {
        if (r.viewMode == PickerViewMode::Thumbnail) args.push_back("--detail");
        // The filters .png and .jpg become "(*.png *.jpg)". A "*" anywhere in the list discards
        // what was gathered so far, and no --filter is passed at all.
        std::string patterns;
        for (const std::u16string& ext : r.typeFilter) {
            if (ext == u"*") {
                patterns.clear();
                break;
            }
            patterns += (patterns.empty() ? "*" : " *") + Utf16ToUtf8(ext);
        }
        if (!patterns.empty()) args.insert(args.end(), {"--filter", "(" + patterns + ")"});
    }
    for (const FileTypeChoice& choice : r.fileTypes) {
        // Qt's name filter: "JSON 备份 (*.json)".
        std::string filter = Utf16ToUtf8(choice.name) + " (";
        // The star goes before each extension, with a space from the second one on: .json and .txt
        // under the name JSON give "JSON (*.json *.txt)".
        for (std::size_t i = 0; i < choice.extensions.size(); ++i)
            filter += (i ? " *" : "*") + Utf16ToUtf8(choice.extensions[i]);
        args.insert(args.end(), {"--filter", filter + ")"});
    }
    return args;
}

// The dialogs open now. Every helper ends with the program: the end asks
// them to (SIGTERM, as a desktop's logout does), then waits for the threads
// that wait for them, so no dialog stays on screen after the window closed.
struct OpenDialogs {
    std::mutex mutex;
    std::condition_variable none;
    std::unordered_set<pid_t> helpers;  // started and not yet reaped
    int waiting = 0;  // picker threads that have not handed their answer on
    bool ending = false;
};

OpenDialogs& Dialogs()
{
    // Made once, on first use, which also registers the two steps for the program's end. It is
    // deliberately never freed, because the detached picker threads may still use the mutex while
    // the program shuts down.
    static auto* dialogs = [] {
        auto* d = new OpenDialogs;
        AtProgramEnd(
            "the file dialogs",
            [d] {
                std::lock_guard lock(d->mutex);
                // Set under the same mutex RunHelper holds while it spawns, so a helper is either
                // in the set and gets the signal or is never started.
                d->ending = true;
                for (pid_t pid : d->helpers) ::kill(pid, SIGTERM);
            },
            [d](std::chrono::steady_clock::time_point deadline) {
                std::unique_lock lock(d->mutex);
                // False when the deadline passes with picker threads still at work.
                return d->none.wait_until(lock, deadline, [d] { return d->waiting == 0; });
            });
        return d;
    }();
    return *dialogs;
}

// Runs the helper and waits for it: its standard output is the chosen path,
// empty when cancelled; any failure counts as a cancel.
std::optional<std::u16string> RunHelper(const PickerRequest& request)
{
    const std::string helper = HelperPath();
    std::vector<std::string> args = HelperArguments(request);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must therefore stay unchanged until the
    // spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // Both ends close on exec, so neither this helper nor another program started meanwhile
    // inherits them. A stray copy of the write end would hold back the end of file that the read
    // loop waits for.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output does not carry the close-on-exec flag, so it is the one end
    // the helper keeps.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    OpenDialogs& dialogs = Dialogs();
    // Starts as an error, so when the program is ending and nothing is spawned the code below
    // takes the failure path.
    int spawned = ECANCELED;
    {
        // Started and noted at once, so the end finds every helper there is.
        std::lock_guard lock(dialogs.mutex);
        if (!dialogs.ending) spawned = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
        if (spawned == 0) dialogs.helpers.insert(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string answer;
    if (spawned == 0) {
        char buf[4096];
        // Reads until end of file before waiting for the exit: a helper with more output than the
        // pipe holds would otherwise block on writing while we wait for it. Our own write end is
        // already closed, so the end of file comes once the helper's is. A read interrupted by a
        // signal is tried again.
        for (;;) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0) answer.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) break;
        }
    }
    ::close(out[0]);
    if (spawned != 0) return std::nullopt;
    // Forgotten before it is reaped: the end must never signal a pid the system gave again.
    siginfo_t ended{};
    // WNOWAIT waits for the exit but leaves the process unreaped, so its pid stays taken while it
    // is removed from the set. The waitpid below then reaps it and fetches the status.
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
    {
        std::lock_guard lock(dialogs.mutex);
        dialogs.helpers.erase(pid);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A helper ended by SIGTERM did not exit normally, so it counts as a cancel here too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    // Only the start of the answer is checked. With several files it holds one path per line, and
    // PickMultipleFilesAsync checks each of them.
    if (answer.empty() || answer.front() != '/') return std::nullopt;
    return Utf8ToUtf16(answer);
}

// Asks on a thread of its own: the dialog may stay open for minutes. The
// answer goes back to where the picker was asked, as an operation's does.
struct PickAwaiter {
    PickerRequest request;
    PickerFake fake;
    std::optional<std::u16string> result;

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        // Called on the asking thread, so the steps for the program's end are registered before
        // the picker thread exists. The count also rises first; otherwise the end could see zero
        // and not wait for a thread about to start.
        OpenDialogs& dialogs = Dialogs();
        {
            std::lock_guard lock(dialogs.mutex);
            ++dialogs.waiting;
        }
        // The thread may use `this` because the awaiter lives in the coroutine's frame, which
        // stays suspended until ResumeIn. The dispatcher queue is captured here, while still on
        // the asking thread.
        std::thread([this, &dialogs, context = DispatcherQueue::GetForCurrentThread(),
                     suspended = detail::Suspended::Of(h)] {
            try {
                result = fake ? fake(request) : RunHelper(request);
            } catch (...) {
                result.reset();  // a picker that fails counts as cancelled
            }
            (void)detail::ResumeIn(context, suspended);
            // The coroutine may have finished and freed the awaiter by now, so only `dialogs` is
            // touched from here on. The count falls after the answer is handed over, so the
            // program's end waits for that step as well.
            std::lock_guard lock(dialogs.mutex);
            if (--dialogs.waiting == 0) dialogs.none.notify_all();
        }).detach();
    }
    std::optional<std::u16string> await_resume() { return std::move(result); }
};

}  // namespace

IAsyncOperation<std::optional<std::u16string>> PickerBase::PickPathAsync()
{
    // The request and the fake are copied into the awaiter, so changes made while the dialog is
    // open do not affect it.
    PickAwaiter pick{m_request, CurrentFake(), std::nullopt};
    std::optional<std::u16string> path = co_await pick;
    co_return path;
}

std::u16string PickerRequest::PortalParentWindow() const
{
    if (!ownerWindow) return {};
    char text[32];
    // The window id goes out in hexadecimal without a 0x prefix: 255 gives x11:ff.
    std::snprintf(text, sizeof text, "x11:%lx", static_cast<unsigned long>(ownerWindow));
    return Utf8ToUtf16(text);
}

std::u16string XdgUserFolder(std::u16string_view name)
{
    const std::u16string home = GetEnv(u"HOME").value_or(u"/");
    // Lines like XDG_PICTURES_DIR="$HOME/Pictures".
    std::string dirs;
    try {
        dirs = ReadFileBytes(JoinPath(UserConfigFolder(), u"user-dirs.dirs"));
    } catch (const PlatformError&) {
        dirs.clear();
    }
    // The key includes the opening quote, so the value starts right after the match: PICTURES
    // looks for XDG_PICTURES_DIR=" and reads up to the next quote.
    const std::string key = "XDG_" + Utf16ToUtf8(name) + "_DIR=\"";
    std::u16string folder;
    // Runs at most once, for the first match; it is a loop only so that a missing closing quote
    // can break out.
    for (std::size_t at = dirs.find(key); at != std::string::npos; at = std::string::npos) {
        const std::size_t start = at + key.size();
        const std::size_t end = dirs.find('"', start);
        if (end == std::string::npos) break;
        std::string value = dirs.substr(start, end - start);
        // Cutting off the five characters of $HOME leaves the slash in place: with the home
        // /home/u, $HOME/Pictures becomes /home/u/Pictures. A value that starts with neither $HOME
        // nor a slash is ignored, and the default name below is used.
        if (value.rfind("$HOME", 0) == 0) folder = home + Utf8ToUtf16(value.substr(5));
        else if (!value.empty() && value.front() == '/') folder = Utf8ToUtf16(value);
    }
    if (folder.empty()) {
        // Without user-dirs.dirs the desktop's default English names.
        const std::u16string fallback = name == u"PICTURES"    ? u"Pictures"
                                        : name == u"DOCUMENTS" ? u"Documents"
                                        : name == u"DOWNLOAD"  ? u"Downloads"
                                                               : u"";
        if (!fallback.empty()) folder = JoinPath(home, fallback);
    }
    // A folder that is configured but does not exist gives the home folder, so the dialog does not
    // start in a missing place.
    return !folder.empty() && DirectoryExists(folder) ? folder : home;
}

namespace {

std::u16string LocationFolder(PickerLocationId location)
{
    switch (location) {
    case PickerLocationId::PicturesLibrary:
        return XdgUserFolder(u"PICTURES");
    case PickerLocationId::Downloads:
        return XdgUserFolder(u"DOWNLOAD");
    case PickerLocationId::DocumentsLibrary:
        break;
    }
    return XdgUserFolder(u"DOCUMENTS");
}

}  // namespace

void FileOpenPicker::SuggestedStartLocation(PickerLocationId location)
{
    m_request.startFolder = LocationFolder(location);
}

void FolderPicker::SuggestedStartLocation(PickerLocationId location)
{
    m_request.startFolder = LocationFolder(location);
}

IAsyncOperation<std::vector<std::shared_ptr<StorageFile>>> FileOpenPicker::PickMultipleFilesAsync()
{
    // Copied before the wait, so nothing after it reads the picker's own members.
    const std::vector<std::u16string> filter = m_request.typeFilter;
    std::optional<std::u16string> answer = co_await PickPathAsync();
    std::vector<std::shared_ptr<StorageFile>> files;
    if (!answer) co_return files;
    const bool any = std::find(filter.begin(), filter.end(), u"*") != filter.end();
    std::size_t start = 0;
    // Setting start to end + 1 passes the size after the last line, which ends the loop even
    // without a trailing newline.
    while (start <= answer->size()) {
        std::size_t end = answer->find(u'\n', start);
        if (end == std::u16string::npos) end = answer->size();
        const std::u16string path = answer->substr(start, end - start);
        start = end + 1;
        if (path.empty() || path.front() != u'/') continue;  // local files only
        const std::u16string name = AsciiLower(StorageItem(path).Name());
        // The dialog's filter is checked again here, ignoring ASCII case. The name must be longer
        // than the extension, so a file called just .png does not pass the filter .png. An empty
        // filter list lets nothing through.
        const bool passes = any || std::any_of(filter.begin(), filter.end(), [&](const std::u16string& ext) {
                                const std::u16string e = AsciiLower(ext);
                                return name.size() > e.size() && name.ends_with(e);
                            });
        if (!passes) continue;
        struct stat st {};
        // Folders, and paths that can no longer be read with stat, are skipped without failing the
        // whole pick.
        if (::stat(Utf16ToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back(std::make_shared<StorageFile>(path));
    }
    co_return files;
}

IAsyncOperation<std::shared_ptr<StorageFolder>> FolderPicker::PickSingleFolderAsync()
{
    std::optional<std::u16string> path = co_await PickPathAsync();
    if (!path) co_return nullptr;
    co_return std::make_shared<StorageFolder>(std::move(*path));
}

FileSavePicker::FileSavePicker() : PickerBase(PickerRequest::Kind::SaveFile)
{
    // Looked up when the picker is constructed, so a later change to the user's folder settings
    // does not reach this one.
    m_request.startFolder = XdgUserFolder(u"DOWNLOAD");
}

IAsyncOperation<std::shared_ptr<StorageFile>> FileSavePicker::PickSaveFileAsync()
{
    std::optional<std::u16string> path = co_await PickPathAsync();
    if (!path) co_return nullptr;
    co_return std::make_shared<StorageFile>(std::move(*path));
}

void SetPickerFakeForTesting(PickerFake fake)
{
    std::lock_guard lock(g_fakeMutex);
    g_fake = std::move(fake);
}

}  // namespace plat::desktop
