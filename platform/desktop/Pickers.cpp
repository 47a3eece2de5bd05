#include "platform/desktop/Pickers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <coroutine>
#include <mutex>
#include <thread>

#include "platform/core/Environment.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"

extern char** environ;

namespace plat::desktop {

namespace {

std::mutex g_fakeMutex;
PickerFake g_fake;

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
    std::vector<std::string> args{"veltra-file-dialog"};
    args.push_back(r.kind == PickerRequest::Kind::Folder ? "--folder" : "--save");
    if (r.ownerWindow) args.insert(args.end(), {"--parent", std::to_string(r.ownerWindow)});
    if (!r.suggestedFileName.empty()) args.insert(args.end(), {"--name", Utf16ToUtf8(r.suggestedFileName)});
    for (const FileTypeChoice& choice : r.fileTypes) {
        // Qt's name filter: "JSON 备份 (*.json)".
        std::string filter = Utf16ToUtf8(choice.name) + " (";
        for (std::size_t i = 0; i < choice.extensions.size(); ++i)
            filter += (i ? " *" : "*") + Utf16ToUtf8(choice.extensions[i]);
        args.insert(args.end(), {"--filter", filter + ")"});
    }
    return args;
}

// Runs the helper and waits for it: its standard output is the chosen path,
// empty when cancelled; any failure counts as a cancel.
std::optional<std::u16string> RunHelper(const PickerRequest& request)
{
    const std::string helper = HelperPath();
    std::vector<std::string> args = HelperArguments(request);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string answer;
    if (spawned == 0) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0) answer.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) break;
        }
    }
    ::close(out[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    if (answer.empty() || answer.front() != '/') return std::nullopt;
    return Utf8ToUtf16(answer);
}

// Asks on a thread of its own: the dialog may stay open for minutes.
struct PickAwaiter {
    PickerRequest request;
    PickerFake fake;
    std::optional<std::u16string> result;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        std::thread([this, h] {
            try {
                result = fake ? fake(request) : RunHelper(request);
            } catch (...) {
                result.reset();  // a picker that fails counts as cancelled
            }
            h.resume();
        }).detach();
    }
    std::optional<std::u16string> await_resume() { return std::move(result); }
};

}  // namespace

IAsyncOperation<std::optional<std::u16string>> PickerBase::PickPathAsync()
{
    PickAwaiter pick{m_request, CurrentFake(), std::nullopt};
    std::optional<std::u16string> path = co_await pick;
    co_return path;
}

IAsyncOperation<std::shared_ptr<StorageFolder>> FolderPicker::PickSingleFolderAsync()
{
    std::optional<std::u16string> path = co_await PickPathAsync();
    if (!path) co_return nullptr;
    co_return std::make_shared<StorageFolder>(std::move(*path));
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
